#pragma once

// A library controller whose room is two player stand-ins on 127.0.0.1,
// and a reader of the DLNA stream descriptions they are sent.
#include "../model/StandInNode.h"
#include "TestSupport.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "ItemRoles.h"
#include "Room.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>

#include <memory>

struct DlnaTestRoom
{
    std::unique_ptr<LocalPellor> players[2];
    QSharedPointer<Node> nodes[2];
    std::unique_ptr<ClientDb> db;
    std::unique_ptr<DCController> controller;

    // The players, an empty replica under folder (the albums page can
    // open) and the controller on them; false when a step fails.
    bool start(const QString& folder)
    {
        nodes[0] = connectToStandIn(players[0], {"--notify-playback", "--name", "Kitchen"});
        nodes[1] = connectToStandIn(players[1], {"--name", "Hall"});
        if (!nodes[0] || !nodes[1])
            return false;
        QDir().mkpath(folder);
        setDatabaseDir(folder);
        db = std::make_unique<ClientDb>();
        if (!db->init())
            return false;
        controller = std::make_unique<DCController>();
        controller->setDatabase(db.get());
        controller->room()->setNodes({nodes[0], nodes[1]});
        controller->widget()->resize(900, 700);
        controller->widget()->show();
        return true;
    }

    void stop()
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.reset();
        for (auto& node : nodes)
            node.reset();
        for (auto& player : players)
            player.reset();
    }

    int streamCount(int player) { return players[player]->rpcCalls("loadStreamFromJSON").size(); }

    // The descriptions the player got, in order, with their "ids" decoded
    // from the data-stream form by the stand-ins' own reader.
    QList<QJsonObject> streams(int player)
    {
        QList<QJsonObject> out;
        for (const QJsonObject& call : players[player]->rpcCalls("loadStreamFromJSON")) {
            QJsonObject description = call.value("params").toArray().at(0).toObject();
            QJsonObject data = description.value("streamData").toObject();
            const QByteArray encoded = QJsonDocument(data.value("ids").toObject()).toJson(QJsonDocument::Compact);
            const auto decoded = OrvaneTest::run(
                "python3", {OrvaneTest::testsPath("fixtures/pellor_strings.py"), QString::fromUtf8(encoded)});
            const QJsonDocument ids = QJsonDocument::fromJson(decoded.out);
            data.insert("ids", ids.isArray() ? QJsonValue(ids.array()) : QJsonValue(QJsonValue::Null));
            description.insert("streamData", data);
            out << description;
        }
        return out;
    }

    // Once both players got count descriptions: whether their last ones are
    // this description (ids already decoded) and alike.
    bool bothGot(int count, const QJsonObject& expected)
    {
        for (int player = 0; player < 2; ++player) {
            if (!QTest::qWaitFor([&] { return streamCount(player) >= count; }, 10000))
                return false;
            const QList<QJsonObject> got = streams(player);
            if (got.size() != count || got.last() != expected) {
                qWarning() << "player" << player << "got" << QJsonDocument(got.last()).toJson(QJsonDocument::Compact);
                return false;
            }
        }
        return true;
    }

    // Reports the track as the first player's current one.
    bool reportTrack(const QString& trackId)
    {
        const QJsonObject report {{"track", trackId}, {"state", 3}};
        return players[0]->commandDone("playback " + QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)))
            && players[0]->commandDone("notify playbackStateChanged []");
    }

    // The rows of the model that carry the now-playing mark.
    static QList<int> markedRows(const QAbstractItemModel* model)
    {
        QList<int> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(ItemRoles::NowPlayingRole).toBool())
                rows << row;
        }
        return rows;
    }

    static QJsonObject description(const QStringList& ids, int offset = 0)
    {
        QJsonObject data {{"ids", QJsonArray::fromStringList(ids)}};
        if (offset > 0)
            data.insert("offset", offset);
        return QJsonObject {{"type", "DLNA"}, {"streamData", data}};
    }
};
