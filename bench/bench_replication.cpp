// Replication against the master stand-in (tests/fixtures/pellor.py) on this
// namespace's loopback; port 50003 is fixed, so run it inside a test network:
//   python3 tests/network/testnet.py run --host h1=0 -- build-bench/bench/bench_replication
// 1. 100,000 track inserts in one revision, from the change set's arrival
//    until the replica is in sync, against python3's sqlite3 inserting the
//    same rows in one transaction into a copy of the replica's file.
// 2. A clone of a 40 MB master file, from the first byte of the body to the
//    new file open (download, MD5, open), against `curl -o` from its first
//    byte to its end plus `md5sum` of the same file from the same stand-in.
// The stand-in serves answers and file prepared in memory ("prepare on"),
// made in an untimed first run, so that its own work stays out of the
// timed spans; each ratio is the median of five runs, the two sides in turn.
// The replica is the client's (ClientDb); the bench also prints how often it
// read its tracks model during the apply of 1.
// To profile one timed span: ORVANE_BENCH_PERF_SPAN=inserts (or clone) and
// ORVANE_BENCH_PERF_CTL=<fifo of `perf record --delay=-1 --control=fifo:...`>;
// the bench enables the events as each of that span's runs starts and
// disables them as it ends.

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
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");
const int TRACKS = 100000;
// Timed runs of each comparison; their ratios' median is the figure.
const int RUNS = 5;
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

bool replaceFile(const QString& from, const QString& to);

// Switches a waiting `perf record` on and off around the span named by
// ORVANE_BENCH_PERF_SPAN; nothing when no such span or control is given.
class PerfSpan
{
public:
    explicit PerfSpan(const char* span)
    {
        const QByteArray path = qgetenv("ORVANE_BENCH_PERF_CTL");
        if (!path.isEmpty() && qgetenv("ORVANE_BENCH_PERF_SPAN") == span)
            m_fd = ::open(path.constData(), O_WRONLY);
    }
    ~PerfSpan()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PerfSpan(const PerfSpan&) = delete;
    PerfSpan& operator=(const PerfSpan&) = delete;
    void enable() { send("enable\n"); }
    void disable() { send("disable\n"); }

private:
    void send(const char* command)
    {
        if (m_fd >= 0 && ::write(m_fd, command, strlen(command)) < 0)
            perror("perf control");
    }
    int m_fd = -1;
};

double seconds(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e9;
}

// python3's sqlite3: the seconds it takes to insert the master's track rows
// into a fresh copy of the replica before them, in one transaction.
double pythonInsert(const QString& master, const QString& base, const QString& copy)
{
    replaceFile(base, copy);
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

// curl's time from the first byte of the body to its end, plus md5sum of
// the file: the part of curl -o + md5sum that is the client's own work.
double curlAndMd5(const QString& target)
{
    QFile::remove(target);
    QProcess curl;
    curl.start("curl", {"-s", "-o", target, "-w", "%{time_starttransfer} %{time_total}",
                        "http://127.0.0.1:50003/database"});
    curl.waitForFinished(600000);
    const QList<QByteArray> times = curl.readAllStandardOutput().trimmed().split(' ');
    QElapsedTimer clock;
    clock.start();
    QProcess md5;
    md5.start("md5sum", {target});
    md5.waitForFinished(600000);
    if (curl.exitCode() != 0 || md5.exitCode() != 0 || times.size() != 2)
        return -1;
    return times[1].toDouble() - times[0].toDouble() + seconds(clock);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QString joined(const QList<double>& values)
{
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 3);
    return texts.join(", ");
}

// A file copied over whatever was there, with its journal gone.
bool replaceFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::remove(to + "-journal");
    QFile::remove(to + "-wal");
    QFile::remove(to + "-shm");
    return QFile::copy(from, to);
}

struct Replica
{
    ClientDb db;
    DbReplicationClient client {&db};
    QSharedPointer<RPCNode> node = QSharedPointer<RPCNode>::create();
    int synced = 0;

    // Until in sync (at `revision`, unless it is -1).
    bool follow(const Master& master, int revision = -1)
    {
        QObject::connect(&client, &DbReplicationClient::inSync, [this] { ++synced; });
        QSignalSpy connected(node.data(), &Node::connected);
        if (!node->initFromBroadcast(master.announcement()) || !connected.wait(10000))
            return false;
        client.setMaster(node);
        return waitUntil(
            [&] { return synced > 0 && (revision < 0 || db.currentRevision() == revision); },
            600000);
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

    // 1. Inserts in one revision: a replica at revision 0 (the same file
    // each run) follows the master at revision 1.
    QList<double> ours, references, insertRatios;
    int tracksReads = 0;
    {
        QDir().mkpath(dir.filePath("r1"));
        setDatabaseDir(dir.filePath("r1"));
        Master master(dir.filePath("master1.db"));
        {
            Replica first;
            if (!master.ok() || !first.follow(master)) {
                fprintf(stderr, "no replica\n");
                return 1;
            }
            first.db.shutdown();
        }
        const QString base = dir.filePath("base.db");
        QFile::copy(dbFilePath(), base);
        master.run(insertSql);
        master.run("commit");
        master.run("prepare on");
        PerfSpan insertSpan("inserts");
        // Run 0 has the stand-in make its answers, kept for the runs after.
        for (int run = 0; run <= RUNS; ++run) {
            const double reference = pythonInsert(dir.filePath("master1.db"), base,
                                                  dir.filePath("reference.db"));
            if (!replaceFile(base, dbFilePath())) {
                fprintf(stderr, "no replica file\n");
                return 1;
            }
            Replica replica;
            if (!replica.db.init()) {
                fprintf(stderr, "the replica file does not open\n");
                return 1;
            }
            QElapsedTimer clock;
            QObject::connect(&replica.client, &DbReplicationClient::changesReceived,
                             [&clock, &insertSpan, run] {
                                 if (clock.isValid())
                                     return;
                                 clock.start();
                                 if (run > 0)
                                     insertSpan.enable();
                             });
            QObject::connect(&replica.client, &DbReplicationClient::inSync, [&clock, &insertSpan] {
                if (clock.isValid())
                    insertSpan.disable();
            });
            int reads = 0;
            QObject::connect(&replica.db, &ClientDb::tracksChanged, [&reads] { ++reads; });
            if (!replica.follow(master, 1) || !clock.isValid()) {
                fprintf(stderr, "the replica did not sync\n");
                return 1;
            }
            const double time = seconds(clock);
            // The reload that follows the batch, and any limiter firing after it.
            waitUntil([] { return false; }, 1000);
            tracksReads = reads;
            if (run == 0)
                continue;
            ours << time;
            references << reference;
            insertRatios << reference / time;
        }
    }
    printf("%d track inserts in one revision, from the change set's arrival to the replica "
           "in sync: %s s; python3 sqlite3 from BEGIN to COMMIT: %s s; ratios %s\n",
           TRACKS, qPrintable(joined(ours)), qPrintable(joined(references)),
           qPrintable(joined(insertRatios)));
    printf("tracks model reads during the apply (ClientDb, last run): %d\n", tracksReads);

    // 2. A 40 MB clone, from the first byte of the body to the new file open.
    QList<double> clones, bodies, curls, cloneRatios;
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
        master.run("prepare on");
        size = QFileInfo(dir.filePath("master2.db")).size();
        PerfSpan cloneSpan("clone");
        for (int run = 0; run <= RUNS; ++run) {
            const double curl = curlAndMd5(dir.filePath("curl.db"));
            const QString folder = dir.filePath(QString("r2-%1").arg(run));
            QDir().mkpath(folder);
            setDatabaseDir(folder);
            Replica replica;
            QElapsedTimer clock;
            double body = 0;
            QObject::connect(&replica.client, &DbReplicationClient::cloneProgress,
                             [&clock, &body, &cloneSpan, run](qint64 received, qint64 total) {
                                 if (received > 0 && !clock.isValid()) {
                                     clock.start();
                                     if (run > 0)
                                         cloneSpan.enable();
                                 }
                                 if (received == total && clock.isValid())
                                     body = seconds(clock);
                             });
            double cloned = 0;
            QObject::connect(&replica.client, &DbReplicationClient::didCloneDatabase,
                             [&] {
                                 cloned = seconds(clock);
                                 cloneSpan.disable();
                             });
            if (!replica.follow(master, -1) || cloned <= 0 || curl <= 0) {
                fprintf(stderr, "no clone\n");
                return 1;
            }
            if (run == 0)
                continue;
            bodies << body;
            clones << cloned;
            curls << curl;
            cloneRatios << curl / cloned;
        }
    }
    printf("clone of a %.1f MB file, from the first byte to the file open: %s s; curl -o "
           "(first byte to end) + md5sum: %s s; ratios %s\n",
           size / 1e6, qPrintable(joined(clones)), qPrintable(joined(curls)),
           qPrintable(joined(cloneRatios)));

    printf("  of which the body (to its last byte written): %s s\n", qPrintable(joined(bodies)));
    printf("RATIO replication_inserts %.3f\n", median(insertRatios));
    printf("RATIO replication_clone %.3f\n", median(cloneRatios));
    return 0;
}
