#pragma once

#include "DCMainWindow.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class ClientDb;
class MessageInbox;
class SSDPListener;

typedef QList<QUuid> IdList;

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

    Discovery* discovery = nullptr;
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
    void onHousekeepingOnQuit();

private:
    void restoreGeometry();
    void initWidgets();
};
