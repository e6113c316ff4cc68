#pragma once

#include "TestNetwork.h"

#include <QDebug>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

// The master stand-in with its database file on a host of the test network.
struct ReplicationMaster
{
    ReplicationMaster(const OrvaneTest::TestNetwork& network, const QString& host, const QString& path)
        : path(path)
        , address(network.address(host, 0))
        , standIn(network, host, {"--silent", "--quiet", "--flag", "master", "--database", path})
    {
    }

    // What the master's discovery broadcast carries.
    QVariantMap announcement() const
    {
        return QVariantMap {{"uuid", standIn.uuid()},
                            {"ip", address},
                            {"port", standIn.readyEvent().value("rpc-port").toInt()},
                            {"version", "0.5.20060"},
                            {"data",
                             QVariantMap {{"type", "pellor"},
                                          {"flags", QStringList {"master"}},
                                          {"http-port", 50003}}}};
    }

    // Sends a command and waits for its acknowledgement; an SQL statement
    // the master refuses fails the command.
    bool run(const QString& line)
    {
        const int from = standIn.events().size();
        standIn.command(line);
        const QString word = line.section(' ', 0, 0);
        const QJsonObject done = standIn.waitFor(
            "done", [&](const QJsonObject& e) { return e.value("command") == word; }, 10000, from);
        for (const QJsonObject& e : standIn.events().mid(from)) {
            if (e.value("event") == "sql-error") {
                qWarning() << "master refused:" << e;
                return false;
            }
        }
        return !done.isEmpty();
    }

    QString path;
    QString address;
    OrvaneTest::StandIn standIn;
};
