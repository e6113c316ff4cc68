#pragma once

#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

class Discovery;
class Node;

// The nodes the music library items call: the master and the local desktop
// source through discovery, a library's hosting source through the
// process-wide node factory. Tests install peers of their own.
class LibraryPeers
{
public:
    virtual ~LibraryPeers();

    // Null when discovery is null or knows none.
    virtual QSharedPointer<Node> master(Discovery* discovery);
    virtual QSharedPointer<Node> localSource(Discovery* discovery);
    // The process-wide node factory's node, null when it knows none.
    virtual QSharedPointer<Node> node(const QUuid& id);
    // Sends the call, without waiting, to every room discovery knows.
    virtual void callOnAllRooms(Discovery* discovery, const QString& method, const QVariantList& params);

    // The peers in use: the real ones unless others were installed (not owned).
    static LibraryPeers* instance();
    static void setInstance(LibraryPeers* peers);
};
