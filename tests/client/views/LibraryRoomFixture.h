#pragma once

#include "ProxyTestRows.h"
#include "ReplicatedLibrary.h"

#include "DCController.h"
#include "NodeFactory.h"
#include "Room.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// What the tests of the library pages that play to a room share: the master
// stand-in with a generated library on 127.0.0.1, the client's replica
// following it, two player stand-ins and the real library controller. A
// test class derives from it and takes these steps in its own
// initTestCase() and cleanupTestCase(), starting the players its own way.
class LibraryRoomFixture : public QObject
{
protected:
    QTemporaryDir m_dir;
    ReplicatedLibrary m_library;
    QString m_masterPath;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    std::unique_ptr<LocalPellor> m_first;
    std::unique_ptr<LocalPellor> m_second;
    QSharedPointer<Node> m_master;
    QSharedPointer<Node> m_firstNode;
    QSharedPointer<Node> m_secondNode;
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<DbReplicationClient> m_replication;
    std::unique_ptr<DCController> m_controller;

    QString query(const QString& sql, const QStringList& arguments = {})
    {
        return sqliteColumn(m_masterPath, sql, arguments);
    }

    // The settings of a library test and the library (see
    // ReplicatedLibrary::start) below the test's folder; false when a step
    // fails.
    bool startLibrary(const QStringList& libraryArguments, const char* extraRows)
    {
        isolateLibrarySettings(m_dir.path());
        if (!m_library.start(m_dir.path(), libraryArguments, extraRows))
            return false;
        m_masterPath = m_library.masterPath;
        m_master = std::move(m_library.master);
        m_masterStandIn = std::move(m_library.masterStandIn);
        m_db = std::move(m_library.db);
        m_replication = std::move(m_library.replication);
        return true;
    }

    // The controller on the replica and its master, with a room of both
    // players. User 1 is chosen, and stays chosen when the user list is
    // read again.
    void startController()
    {
        Settings::setValue<int>(Settings::SECTION_DESKTOP + Settings::LAST_SELECTED_USER, 1);
        m_controller = std::make_unique<DCController>();
        m_controller->setDatabase(m_db.get());
        m_controller->setMaster(m_master);
        m_controller->switchUser(1);
        m_controller->room()->setNodes({m_firstNode, m_secondNode});
    }

    // The first request of the whole run with parameters the master or a
    // player refused, as JSON; empty when there was none.
    QString refusedRequest() const
    {
        for (LocalPellor* standIn : {m_masterStandIn.get(), m_first.get(), m_second.get()}) {
            if (!standIn)
                continue;
            for (const QJsonObject& e : standIn->events()) {
                if (e.value("event") == "bad-params")
                    return QString::fromUtf8(QJsonDocument(e).toJson());
            }
        }
        return QString();
    }

    // The controller first, then the nodes, the stand-ins and the replica.
    // Players the node registry found are disconnected there (it holds
    // none that a test connected to directly).
    void stop()
    {
        m_controller.reset();
        m_replication.reset();
        for (LocalPellor* standIn : {m_first.get(), m_second.get()}) {
            if (standIn)
                NodeFactory::instance()->disconnectFromNode(QUuid(standIn->uuid()));
        }
        m_firstNode.reset();
        m_secondNode.reset();
        m_master.reset();
        m_first.reset();
        m_second.reset();
        m_masterStandIn.reset();
        m_db.reset();
    }
};
