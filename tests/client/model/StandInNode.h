#pragma once

#include "../../messaging/LocalPellor.h"

#include "Node.h"
#include "RPCNode.h"

#include <QSharedPointer>
#include <QSignalSpy>

#include <memory>

// Starts a player stand-in on 127.0.0.1 with the given options and connects
// a node to it as if it had announced itself with these flags. Null when the
// stand-in does not start or the node does not connect.
inline QSharedPointer<Node> connectToStandIn(std::unique_ptr<LocalPellor>& standIn,
                                             const QStringList& arguments,
                                             const QStringList& flags = {"source"})
{
    standIn.reset(new LocalPellor(arguments));
    if (!standIn->isReady())
        return {};
    auto* node = new RPCNode;
    QSharedPointer<Node> shared(node);
    QSignalSpy connected(node, &Node::connected);
    if (!node->initFromBroadcast(standIn->announcement(flags)) || !connected.wait(10000))
        return {};
    return shared;
}

// A round trip on the node's connection to the stand-in: once it returns
// true, nothing sent on that connection before is still on its way.
inline bool settledStandIn(LocalPellor& standIn, const QSharedPointer<Node>& node)
{
    const int from = standIn.events().size();
    node->call("echo", {"settled"});
    return !standIn
                .waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "echo"; }, 10000,
                         from)
                .isEmpty();
}
