#pragma once

#include "../model/StandInNode.h"

#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DbReplicationClient.h"
#include "ReplicationSettings.h"
#include "Settings.h"
#include "TestSupport.h"
#include "services/ServiceSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <memory>

// The service clients' hosts point at a closed port on this machine: the
// descriptions of streamed tracks ask nothing outside it.
inline void keepServicesLocal()
{
    for (const Settings::Key& host :
         {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST, Settings::DEEZER_HOST,
          Settings::WE7_HOST, Settings::WE7_SECURE_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host, "127.0.0.1:1");
}

// The settings of a test of the library pages, in a settings file of the
// folder: long RPC and replication timeouts for a loaded machine, and
// every streaming service's host on a closed local port.
inline void isolateLibrarySettings(const QString& folder)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Settings::initWithIni(QDir(folder).filePath("settings.ini"));
    Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 10000);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 30000);
    keepServicesLocal();
}

// Writes a library file with tests/fixtures/make_library.py and the
// arguments, then runs the python3 script on it (its first argument the
// file). What went wrong, empty when nothing did.
inline QByteArray makeTestLibrary(const QString& path, const QStringList& libraryArguments,
                                  const char* rowsScript)
{
    OrvaneTest::ProcessResult made = OrvaneTest::runPython(
        "fixtures/make_library.py", QStringList {path} + libraryArguments, QByteArray(), 120000);
    if (made.exitCode != 0)
        return "make_library.py: " + made.err;
    made = OrvaneTest::run("python3", {"-c", QString::fromUtf8(rowsScript), path}, QByteArray(),
                           120000);
    if (made.exitCode != 0)
        return "rows: exit " + QByteArray::number(made.exitCode) + " " + made.err;
    return QByteArray();
}

// Makes the folder the database folder and writes a replica there (see
// makeTestLibrary). What went wrong, empty when nothing did.
inline QByteArray writeTestReplica(const QString& folder, const QStringList& libraryArguments,
                                   const char* rowsScript)
{
    if (!QDir().mkpath(folder))
        return "cannot make " + folder.toUtf8();
    setDatabaseDir(folder);
    return makeTestLibrary(dbFilePath(), libraryArguments, rowsScript);
}

// A generated library (tests/fixtures/make_library.py) with the test's own
// rows, held by the master stand-in on 127.0.0.1 (its users' source mask
// 6) and followed by the client's replica, which starts as a copy of the
// master's first revision and so follows it by change sets alone.
struct ReplicatedLibrary
{
    QString masterPath;
    std::unique_ptr<LocalPellor> masterStandIn;
    QSharedPointer<Node> master;
    std::unique_ptr<ClientDb> db;
    std::unique_ptr<DbReplicationClient> replication;

    // Everything below the folder; false (with a warning) when a step fails.
    bool start(const QString& folder, const QStringList& libraryArguments, const char* extraRows)
    {
        masterPath = QDir(folder).filePath("master.db");
        const QByteArray failed = makeTestLibrary(masterPath, libraryArguments, extraRows);
        if (!failed.isEmpty()) {
            qWarning() << "the library was not made:" << failed;
            return false;
        }
        master = connectToStandIn(masterStandIn, {"--master", "--database", masterPath, "--http-port", "0"},
                                  {"master"});
        if (!master || !masterStandIn->commandDone("answer sourceMaskForUser 6")
            || !masterStandIn->commandDone("commit")) {
            qWarning() << "the master stand-in did not start";
            return false;
        }
        const QString replicaFolder = QDir(folder).filePath("replica");
        if (!QDir().mkpath(replicaFolder))
            return false;
        setDatabaseDir(replicaFolder);
        if (!QFile::copy(masterPath, dbFilePath()))
            return false;
        db = std::make_unique<ClientDb>();
        if (!db->init())
            return false;
        replication = std::make_unique<DbReplicationClient>(db.get());
        QSignalSpy synced(replication.get(), &DbReplicationClient::inSync);
        QSignalSpy cloning(replication.get(), &DbReplicationClient::willCloneDatabase);
        replication->setMaster(master);
        if (!(synced.count() > 0 || synced.wait(30000)) || cloning.count() != 0) {
            qWarning() << "the replica did not follow the master by change sets";
            return false;
        }
        return true;
    }
};
