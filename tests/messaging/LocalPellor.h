#pragma once

#include "TestNetwork.h"

#include <QJsonObject>
#include <QVariantMap>

// The player stand-in (tests/fixtures/pellor.py) on 127.0.0.1 only: no
// broadcast port, no announcements, just its JSON-RPC side and its scenario
// commands. announcement() gives what it would announce, for handing to a
// node or a node factory directly.
class LocalPellor : public OrvaneTest::StandIn
{
public:
    explicit LocalPellor(const QStringList& arguments = {})
        : StandIn(QStringList {"--silent", "--port", "0", "--rpc-host", "127.0.0.1", "--quiet"}
                  + arguments)
    {
    }

    quint16 rpcPort() const { return quint16(readyEvent().value("rpc-port").toInt()); }

    QVariantMap announcement(const QStringList& flags = {"source"}) const
    {
        return QVariantMap {
            {"uuid", uuid()},
            {"ip", "127.0.0.1"},
            {"port", rpcPort()},
            {"version", "0.5.20060"},
            {"data", QVariantMap {{"type", "pellor"}, {"flags", flags}, {"http-port", 50003}}}};
    }

    // Sends a command and waits for its acknowledgement.
    bool commandDone(const QString& line)
    {
        const int from = events().size();
        command(line);
        const QString word = line.section(' ', 0, 0);
        return !waitFor(
                    "done", [&](const QJsonObject& e) { return e.value("command") == word; }, 5000,
                    from)
                    .isEmpty();
    }

    QList<QJsonObject> rpcCalls(const QString& method)
    {
        QList<QJsonObject> calls;
        for (const QJsonObject& e : events()) {
            if (e.value("event") == "rpc" && e.value("method") == method)
                calls << e;
        }
        return calls;
    }
};
