#pragma once

#include "ToplevelWidget.h"

#include <QSharedPointer>

class DCController;
class Discovery;
class Node;

// The client's one main window and the owner of its long-lived objects
// (discovery, the library controller and its room, the message inbox, the
// client database). Built by the first instance() call, shown at the end of
// its construction, deleted by the client's start-up after the event loop.
// Closing it asks whether to quit; it never closes by itself.
class DCMainWindow : public ToplevelWidget
{
    Q_OBJECT
public:
    class DCMainWindowPrivate;

    // The window, built on the first call.
    static DCMainWindow* instance();
    // The window when one exists, else null; builds nothing.
    static DCMainWindow* existingInstance();
    ~DCMainWindow() override;

    Discovery* discovery() const;
    DCController* controller() const;
    QSharedPointer<Node> master() const;
    QSharedPointer<Node> localSourceNode() const;
    DCMainWindowPrivate* privatePart() const;

    // Shows the current room: the title and what follows the room.
    void roomChanged();
    // Saves the window's state and the room, asks whether to quit, and on Yes
    // stops the local desktop source and quits.
    void maybeQuit();
    // Quits once the replica's clone has completed: at once when it has.
    void quitOnClone();

signals:
    void gotMaster();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DCMainWindow();

    DCMainWindowPrivate* d;
};
