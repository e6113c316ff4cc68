#pragma once

// What the streaming page tests share: a replica written by python3's
// sqlite3 with the users 3 (Ann) and 5 (Bo), and for 5 an account "carol"
// with a password under a service's key ("we7", "deezer"); a master
// stand-in; and the shell controller on both.

#include "../model/StandInNode.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "TestSupport.h"

#include <memory>

namespace StreamingTest {

class Shell
{
public:
    // Empty when all is up, else what failed.
    QString start(const QString& folder, const QString& serviceKey, const QString& password)
    {
        setDatabaseDir(folder);
        db = std::make_unique<ClientDb>();
        if (!db->init())
            return QStringLiteral("no replica");
        static const char* const script = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (3, 'Ann', 0)")
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (5, 'Bo', 0)")
db.execute("INSERT INTO user_data (user_id, key, json) VALUES (5, ?, ?)",
           (sys.argv[2], '{"credentialsValid": false, "password": "%s", "username": "carol"}' % sys.argv[3]))
db.commit()
)py";
        const OrvaneTest::ProcessResult written
            = OrvaneTest::run("python3", {"-c", script, dbFilePath(), serviceKey, password});
        if (written.exitCode != 0)
            return QString::fromUtf8(written.err);
        master = connectToStandIn(masterStandIn, {"--master"});
        if (!master || !masterStandIn->commandDone("answer sourceMaskForUser 14"))
            return QStringLiteral("no master stand-in");
        controller = std::make_unique<DCController>();
        controller->setDatabase(db.get());
        controller->setMaster(master);
        return QString();
    }

    void stop()
    {
        controller.reset();
        master.clear();
        masterStandIn.reset();
        db.reset();
    }

    std::unique_ptr<LocalPellor> masterStandIn;
    QSharedPointer<Node> master;
    std::unique_ptr<ClientDb> db;
    std::unique_ptr<DCController> controller;
};

}
