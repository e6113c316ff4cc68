#pragma once

#include "ReplicatedLibrary.h"

#include "DCController.h"
#include "Room.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

// The real library controller over a ReplicatedLibrary, with its room on
// two player stand-ins ("Kitchen" and "Hall"), all on 127.0.0.1.
struct ReplicatedRoom
{
    ReplicatedLibrary library;
    std::unique_ptr<LocalPellor> first;
    std::unique_ptr<LocalPellor> second;
    QSharedPointer<Node> firstNode;
    QSharedPointer<Node> secondNode;
    std::unique_ptr<DCController> controller;

    // The library below the folder (see ReplicatedLibrary::start), the two
    // players and the controller on the replica, its master and a room of
    // both players; false (with a warning) when a step fails.
    bool start(const QString& folder, const QStringList& libraryArguments, const char* extraRows)
    {
        if (!library.start(folder, libraryArguments, extraRows))
            return false;
        firstNode = connectToStandIn(first, {"--name", "Kitchen"});
        secondNode = connectToStandIn(second, {"--name", "Hall"});
        if (!firstNode || !secondNode) {
            qWarning() << "the player stand-ins did not start";
            return false;
        }
        controller = std::make_unique<DCController>();
        controller->setDatabase(library.db.get());
        controller->setMaster(library.master);
        controller->room()->setNodes({firstNode, secondNode});
        return true;
    }

    // The controller first, then the nodes, the stand-ins and the replica.
    void stop()
    {
        controller.reset();
        firstNode.reset();
        secondNode.reset();
        first.reset();
        second.reset();
        library.replication.reset();
        library.master.reset();
        library.masterStandIn.reset();
        library.db.reset();
    }

    // A call as "method [params]", the parameters in compact JSON.
    static QString callText(const QJsonObject& e)
    {
        return e.value("method").toString() + ' '
            + QString::fromUtf8(
                   QJsonDocument(e.value("params").toArray()).toJson(QJsonDocument::Compact));
    }

    // The calls of the methods a stand-in got since the event index, in
    // the order they came.
    static QStringList calls(LocalPellor& standIn, const QStringList& methods, int from)
    {
        QStringList texts;
        for (const QJsonObject& e : standIn.events().mid(from)) {
            if (e.value("event") == "rpc" && methods.contains(e.value("method").toString()))
                texts << callText(e);
        }
        return texts;
    }

    // Once everything sent to each player has arrived: whether both got
    // exactly these calls of the methods since their event indexes.
    bool bothPlayersGot(const QStringList& methods, const QStringList& expected, int fromFirst,
                        int fromSecond)
    {
        const struct
        {
            LocalPellor* standIn;
            const QSharedPointer<Node>& node;
            int from;
        } players[] = {{first.get(), firstNode, fromFirst}, {second.get(), secondNode, fromSecond}};
        for (const auto& player : players) {
            const bool settled = settledStandIn(*player.standIn, player.node);
            const QStringList got = calls(*player.standIn, methods, player.from);
            if (!settled || got != expected) {
                qWarning() << "player got" << got << "expected" << expected;
                return false;
            }
        }
        return true;
    }
};
