#pragma once

// Stand-in players handed to the node factory as the firmware update tests
// need them: each waited for until its node reports the player's version
// (null when it never does).

#include "LocalPellor.h"
#include "TestNetwork.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"

#include <QSharedPointer>
#include <QtTest>

namespace UpdateTestPlayers {

inline QSharedPointer<Node> waitForVersion(const QUuid& id, const QString& version,
                                           int timeoutMs = 20000)
{
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    // The version comes with the player's "nodeInfo"; null when it never does.
    if (!node || !QTest::qWaitFor([&] { return node->softwareVersion() == version; }, timeoutMs))
        return QSharedPointer<Node>();
    return node;
}

// A player on 127.0.0.1.
inline QSharedPointer<Node> registered(LocalPellor& pellor, const QString& version)
{
    QVariantMap announcement = pellor.announcement({});
    announcement["version"] = version;
    NodeFactory::instance()->receivedNode(announcement);
    return waitForVersion(QUuid(pellor.uuid()), version);
}

// A player on a host of the test network, reached on its address on its
// LAN (h3 is on LAN 1, every other host on LAN 0).
inline QSharedPointer<Node> registered(const OrvaneTest::TestNetwork& net,
                                       OrvaneTest::StandIn& pellor, const QString& host,
                                       const QString& version)
{
    NodeFactory::instance()->receivedNode(
        QVariantMap {{"uuid", pellor.uuid()},
                     {"ip", net.address(host, host == "h3" ? 1 : 0)},
                     {"port", pellor.readyEvent().value("rpc-port").toInt()},
                     {"data", QVariantMap {{"type", "pellor"}}}});
    return waitForVersion(QUuid(pellor.uuid()), version);
}

}
