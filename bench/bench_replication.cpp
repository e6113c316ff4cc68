// Replication against the master stand-in (tests/fixtures/pellor.py) on this
// namespace's loopback; port 50003 is fixed, so run it inside a test network:
//   python3 tests/network/testnet.py run --host h1=0 -- build-bench/bench/bench_replication
// 1. 100,000 track inserts in one revision, from the master's
//    "databaseChanged" until the replica is in sync, against python3's
//    sqlite3 inserting the same rows in one transaction into a copy of the
//    replica's file. The stand-in's own commit before it notifies is no
//    work of the replica's; the time from the "commit" command is printed
//    too.
// 2. A clone of a 40 MB master file (download, MD5, open), against
//    `curl -o` plus `md5sum` of the same file from the same stand-in.
// The replica is the client's (ClientDb); the bench also prints how often it
// read its tracks model during the apply of 1.

#include "BenchStandIn.h"
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DbReplicationClient.h"
#include "DbReplicationListener.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");
const int TRACKS = 100000;
using Bench::waitUntil;

// The stand-in as the master of one database file.
class Master : public Bench::StandIn
{
public:
    explicit Master(const QString& path)
        : StandIn({"--flag", "master", "--database", path})
    {
    }
    QVariantMap announcement() const { return StandIn::announcement({"master"}); }
};

double seconds(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e9;
}

// python3's sqlite3: the seconds it takes to insert the master's track rows
// into a copy of the replica before them, in one transaction.
double pythonInsert(const QString& master, const QString& copy)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(PYTHON, {"-c",
                          "import sqlite3, sys, time\n"
                          "src = sqlite3.connect(sys.argv[1])\n"
                          "rows = src.execute('SELECT * FROM track').fetchall()\n"
                          "db = sqlite3.connect(sys.argv[2], isolation_level=None)\n"
                          "marks = ','.join('?' * len(rows[0]))\n"
                          "start = time.perf_counter()\n"
                          "db.execute('BEGIN')\n"
                          "db.executemany('INSERT INTO track VALUES (%s)' % marks, rows)\n"
                          "db.execute('COMMIT')\n"
                          "print(time.perf_counter() - start)\n",
                          master, copy});
    python.waitForFinished(600000);
    return python.readAllStandardOutput().trimmed().toDouble();
}

double curlAndMd5(const QString& target)
{
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", {"-s", "-o", target, "http://127.0.0.1:50003/database"});
    curl.waitForFinished(600000);
    QProcess md5;
    md5.start("md5sum", {target});
    md5.waitForFinished(600000);
    if (curl.exitCode() != 0 || md5.exitCode() != 0)
        return -1;
    return seconds(clock);
}

struct Replica
{
    ClientDb db;
    DbReplicationClient client {&db};
    QSharedPointer<RPCNode> node = QSharedPointer<RPCNode>::create();
    int synced = 0;

    bool follow(const Master& master)
    {
        QObject::connect(&client, &DbReplicationClient::inSync, [this] { ++synced; });
        QSignalSpy connected(node.data(), &Node::connected);
        if (!node->initFromBroadcast(master.announcement()) || !connected.wait(10000))
            return false;
        client.setMaster(node);
        return waitUntil([this] { return synced > 0; }, 600000);
    }
};

}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString insertSql = QString(
        "sql INSERT INTO track (title, duration, url, info, streamed, source, sourceId, album, "
        "performer, position) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
        "i<%1) SELECT 'Track ' || i, 180 + i % 200, 'http://host/t/' || i, 'info ' || i, 0, 1, i, "
        "i / 12, i / 10, i % 12 FROM n").arg(TRACKS);

    // 1. Inserts in one revision.
    double ours = 0;
    double fromCommit = 0;
    double reference = 0;
    int tracksReads = 0;
    {
        QDir().mkpath(dir.filePath("r1"));
        setDatabaseDir(dir.filePath("r1"));
        Master master(dir.filePath("master1.db"));
        Replica replica;
        if (!master.ok() || !replica.follow(master)) {
            fprintf(stderr, "no replica\n");
            return 1;
        }
        replica.db.shutdown();
        QFile::copy(dbFilePath(), dir.filePath("reference.db"));
        replica.db.init();
        master.run(insertSql);
        QObject::connect(&replica.db, &ClientDb::tracksChanged, [&tracksReads] { ++tracksReads; });
        const int before = replica.synced;
        QElapsedTimer notified;
        DbReplicationListener heard;
        QObject::connect(&heard, &DbReplicationListener::changed, [&notified] {
            if (!notified.isValid())
                notified.start();
        });
        replica.node->addSubscriber(&heard);
        QElapsedTimer clock;
        clock.start();
        master.run("commit");
        waitUntil([&] { return replica.synced > before && replica.db.currentRevision() == 1; }, 600000);
        fromCommit = seconds(clock);
        ours = notified.isValid() ? seconds(notified) : fromCommit;
        replica.node->removeSubscriber(&heard);
        // The reload that follows the batch, and any limiter firing after it.
        waitUntil([] { return false; }, 1000);
        reference = pythonInsert(dir.filePath("master1.db"), dir.filePath("reference.db"));
    }
    printf("%d track inserts in one revision: replication %.3f s (%.3f s from the master's "
           "commit), python3 sqlite3 %.3f s\n",
           TRACKS, ours, fromCommit, reference);
    printf("tracks model reads during the apply (ClientDb): %d\n", tracksReads);

    // 2. A 40 MB clone.
    double clone = 0;
    double curl = 0;
    qint64 size = 0;
    {
        Master master(dir.filePath("master2.db"));
        master.run(insertSql);
        master.run("commit");
        // Made up to 40 MB by one large row.
        const qint64 pad = 40 * 1000 * 1000 - QFileInfo(dir.filePath("master2.db")).size();
        master.run(QString("sql INSERT INTO user_data (user_id, key, json) SELECT 1, 'pad', "
                           "randomblob(%1)").arg(std::max<qint64>(pad, 1)));
        master.run("commit");
        size = QFileInfo(dir.filePath("master2.db")).size();
        QDir().mkpath(dir.filePath("r2"));
        setDatabaseDir(dir.filePath("r2"));
        curl = curlAndMd5(dir.filePath("curl.db"));
        Replica replica;
        QElapsedTimer clock;
        QObject::connect(&replica.client, &DbReplicationClient::willCloneDatabase,
                         [&clock] { clock.start(); });
        double cloned = 0;
        QObject::connect(&replica.client, &DbReplicationClient::didCloneDatabase,
                         [&] { cloned = seconds(clock); });
        if (!replica.follow(master) || cloned <= 0) {
            fprintf(stderr, "no clone\n");
            return 1;
        }
        clone = cloned;
    }
    printf("clone of a %.1f MB file: replication %.3f s, curl -o + md5sum %.3f s\n", size / 1e6,
           clone, curl);

    printf("RATIO replication_inserts %.3f\n", reference / ours);
    printf("RATIO replication_clone %.3f\n", curl / clone);
    return 0;
}
