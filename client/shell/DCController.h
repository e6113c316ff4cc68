#pragma once

#include <QObject>

class Discovery;
class Room;

// The library area's controller. It owns the client's one room object, which
// lives as long as the client runs; choosing a room changes the room's
// players, never the object.
class DCController : public QObject
{
    Q_OBJECT
public:
    explicit DCController(QObject* parent = nullptr);
    ~DCController() override;

    void setDiscovery(Discovery* discovery);
    Discovery* discovery() const;
    Room* room() const;

private:
    Discovery* m_discovery = nullptr;
    Room* m_room;
};
