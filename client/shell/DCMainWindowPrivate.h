#pragma once

#include "DCMainWindow.h"
#include "IdList.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class ClientDb;
class MessageInbox;
class PlaybackControls;
class RoomSelectionManager;
class SSDPListener;

// The main window's state and behaviour; the window's central widget.
class DCMainWindow::DCMainWindowPrivate : public QWidget
{
    Q_OBJECT
public:
    explicit DCMainWindowPrivate(DCMainWindow* window);
    ~DCMainWindowPrivate() override;

    // The node of the controller's room, null without one.
    QSharedPointer<Node> roomNode() const;
    void onRoomChanged();
    void initClientDb();
    // Selects the room of the first enabled entry of the room selection.
    void selectDefaultRoom();

    Discovery* discovery = nullptr;
    RoomSelectionManager* roomSelection = nullptr;
    // The transport strip, once the window's layout places one.
    PlaybackControls* playbackControls = nullptr;
    SSDPListener* ssdpListener = nullptr;
    // The shutdown list deletes the database when the application quits.
    QPointer<ClientDb> clientDb;
    DCMainWindow* window;
    DCController* controller = nullptr;
    MessageInbox* messageInbox = nullptr;

signals:
    void roomChanged(const QUuid& id);
    void roomChanged(const IdList& ids);

public slots:
    void selectRoom(const QUuid& id);
    void selectRooms(const IdList& ids);
    void doStartSourceIfRequired();
    // Selects a room when the last one did not come back.
    void onNoLastRoomNode();
    void onHousekeepingOnQuit();

private:
    void restoreGeometry();
    void initWidgets();
};
