#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbReplicationClient.h"
#include "DbTestSupport.h"
#include "RPCNode.h"
#include "ReplicatedDb.h"
#include "ReplicationBackoff.h"
#include "ReplicationMaster.h"
#include "ReplicationSettings.h"
#include "Settings.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

#include <sched.h>
#include <sys/mount.h>

using DbTest::WarningLog;
using OrvaneTest::TestNetwork;

namespace {

const int LONG_WAIT = 60000;
const char* const INSERT_TRACK = "sql INSERT INTO track (title, duration, streamed, source, sourceId, "
                                 "album, info) ";

// The master stand-in, with what the replication tests read of its events.
struct Master : ReplicationMaster
{
    using ReplicationMaster::ReplicationMaster;

    int count(const QString& event, const QString& method = QString())
    {
        int n = 0;
        for (const QJsonObject& e : standIn.events())
            n += e.value("event") == event && (method.isEmpty() || e.value("method") == method);
        return n;
    }

    QList<QJsonArray> rowRequests()
    {
        QList<QJsonArray> found;
        for (const QJsonObject& e : standIn.events()) {
            if (e.value("event") == "rpc" && e.value("method") == "getRowData")
                found << e.value("params").toArray();
        }
        return found;
    }
};

// The differences sqldiff finds between the master's file and the replica,
// AUTOINCREMENT counters left out: they travel in no change set.
QStringList sqldiff(const QString& master, const QString& replica)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run("sqldiff", {master, replica});
    if (result.exitCode != 0)
        return {"sqldiff failed: " + QString::fromUtf8(result.err)};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
        if (!line.contains("sqlite_sequence"))
            lines << line;
    }
    return lines;
}

// What the replica's own connection sees, open batch included.
qint64 engineCount(const QString& table)
{
    QSqlQuery query(QSqlDatabase::database("default"));
    if (!query.exec("SELECT count(*) FROM " + table) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// The wait, in ms, of a log line "... trying again in N ms".
int waitOf(const QString& line)
{
    return line.section(QStringLiteral("trying again in "), 1).section(' ', 0, 0).toInt();
}

// What the replication tests note in the log beside the client's lines.
const QString DOWNLOAD_NOTE = QStringLiteral("(test) a download of the master's file begins");
const QString CONNECTED_NOTE = QStringLiteral("(test) connected to the master anew");

// A download of the master's file and what the log holds between it and the
// download before: the wait after the file that failed in between, the cut
// of that wait, the new connections to the master, and whether the master
// gave no network id after the wait. Times in ms on the log's clock.
struct DownloadLogged
{
    qint64 at = 0;
    int waits = 0; // waits after a file that failed its check
    int wait = 0;
    qint64 waitAt = -1;
    int cuts = 0; // cuts logged, of that wait or of none
    int cut = 0; // ms left as the wait was cut
    qint64 cutAt = -1;
    QList<qint64> connectedAt;
    bool noNetworkId = false;

    bool wasCut() const { return cutAt >= 0; }
    // When the wait that the log tells ran out: its cut, or the wait itself.
    qint64 waitEnd() const { return wasCut() ? cutAt + cut : waitAt + wait; }
    QString text() const
    {
        QString said = QStringLiteral("at %1").arg(at);
        if (waitAt >= 0)
            said += QStringLiteral(", after the wait of %1 ms logged at %2").arg(wait).arg(waitAt);
        if (wasCut())
            said += QStringLiteral(", cut to %1 ms at %2").arg(cut).arg(cutAt);
        if (cuts != (wasCut() ? 1 : 0))
            said += QStringLiteral(", %1 cuts").arg(cuts);
        if (!connectedAt.isEmpty()) {
            QStringList times;
            for (qint64 t : connectedAt)
                times << QString::number(t);
            said += QStringLiteral(", connected at ") + times.join(QLatin1Char(' '));
        }
        if (noNetworkId)
            said += QStringLiteral(", no network id on the way");
        return said;
    }
};

// Pairs each download noted in the log with the wait logged before it.
QList<DownloadLogged> downloadsLogged(const QList<DbTest::TimedLine>& lines)
{
    QList<DownloadLogged> downloads;
    DownloadLogged next;
    for (const DbTest::TimedLine& line : lines) {
        if (line.text == DOWNLOAD_NOTE) {
            next.at = line.ms;
            downloads << next;
            next = DownloadLogged();
        } else if (line.text.contains(
                       QStringLiteral("database file is corrupted\" - trying again in"))) {
            ++next.waits;
            next.wait = waitOf(line.text);
            next.waitAt = line.ms;
            next.cutAt = -1;
        } else if (line.text.contains(QStringLiteral("it may have changed since"))) {
            ++next.cuts;
            if (next.waitAt >= 0) {
                next.cut = waitOf(line.text);
                next.cutAt = line.ms;
            }
        } else if (line.text == CONNECTED_NOTE) {
            next.connectedAt << line.ms;
        } else if (line.text.contains(QStringLiteral("the master gave no network id"))
                   && next.waitAt >= 0) {
            next.noNetworkId = true;
        }
    }
    return downloads;
}

QStringList cloneLeftovers(const QString& dir)
{
    return QDir(dir).entryList({"*.clone-*"}, QDir::Files);
}

}

class TestDbReplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshReplicaClonesAndFollows();
    void inSyncWithoutClone();
    void clonesWhen_data();
    void clonesWhen();
    void changeSetsApplyWhole();
    void rowsDeletedBeforeInserted();
    void quickChangesDuringChangeSet();
    void quickChangesKeptWhenAbandoned();
    void faultsRollBack_data();
    void faultsRollBack();
    void faultsReclone_data();
    void faultsReclone();
    void masterSwappedMidBatch();
    void quitMidBatch();
    void commitRefusedKeepsRevision();
    void fullDiskKeepsChangeSet();
    void silentMaster_data();
    void silentMaster();
    void unreadableRevision_data();
    void unreadableRevision();
    void cloneFailures_data();
    void cloneFailures();
    void replicaKeptUntilCloneInPlace();
    void corruptCloneKeepsReplica_data();
    void corruptCloneKeepsReplica();
    void unreadableWaitGrows_data();
    void unreadableWaitGrows();
    void unreadableWaitEnds_data();
    void unreadableWaitEnds();
    void runningCloneAbandoned();
    void unwritableFolder();
    void waitBelongsToMaster_data();
    void waitBelongsToMaster();
    void cloneFromConnectedPeer();
    void masterAtOtherAddress();
    void downloadsFailingAtOtherAddress();

private:
    // A replica in folder "replica" following the master on h2.
    void start(const QStringList& masterSetup = {});
    void follow();
    // The master holding one track, the replica following it and in sync,
    // failed steps tried again after retryDelayMs.
    void followOneTrack(int retryDelayMs);
    // The master's announcement as the host on h3 sends it: its address,
    // its port, the master's id.
    QVariantMap announcementOnH3(const OrvaneTest::StandIn& other);
    // The replica as its own connection sees it whenever a change set is
    // given up: revision and row counts right after the rollback.
    void recordAbandons();
    // Returns once the client has heard everything the master sent so far
    // and the master has logged every request the client made since.
    void settle(Master& master);
    void waitSynced(Master& master, int revision);
    int masterRevision(Master& master);

    TestNetwork m_network;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Master> m_master;
    QSharedPointer<RPCNode> m_node;
    std::unique_ptr<ReplicatedDb> m_db;
    std::unique_ptr<DbReplicationClient> m_client;
    QString m_replicaDir;
    QList<QVariantMap> m_abandons;
};

void TestDbReplication::initTestCase()
{
    if (!m_network.isValid())
        QSKIP("needs the test network (testnet.py)");
    Settings::initWithIni(QDir::home().filePath("settings.ini"));
}

void TestDbReplication::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_replicaDir = m_dir->filePath("replica");
    QVERIFY(QDir().mkpath(m_replicaDir));
    setDatabaseDir(m_replicaDir);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 30000);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::MAX_CLONE_SIZE, 1024 * 1024 * 1024);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::MAX_REQUEST_ROWS, 256);
    Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 2000);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_RETRY_DELAY, 1000);
}

void TestDbReplication::cleanup()
{
    m_client.reset();
    m_db.reset();
    m_node.reset();
    m_master.reset();
    m_dir.reset();
}

void TestDbReplication::start(const QStringList& masterSetup)
{
    m_master = std::make_unique<Master>(m_network, "h2", m_dir->filePath("master.db"));
    QVERIFY(m_master->standIn.isReady());
    for (const QString& line : masterSetup)
        QVERIFY2(m_master->run(line), qPrintable(line));
    m_db = std::make_unique<ReplicatedDb>();
    m_client = std::make_unique<DbReplicationClient>(m_db.get());
}

void TestDbReplication::follow()
{
    m_node = QSharedPointer<RPCNode>::create();
    QSignalSpy connected(m_node.data(), &Node::connected);
    QVERIFY(m_node->initFromBroadcast(m_master->announcement()));
    QVERIFY(connected.wait(10000));
    // A lost connection comes back as the next announcement would bring it.
    const QVariantMap announcement = m_master->announcement();
    RPCNode* node = m_node.data();
    connect(node, &Node::disconnected, node, [node, announcement] {
        QTimer::singleShot(200, node, [node, announcement] { node->heardBroadcast(announcement); });
    });
    m_client->setMaster(m_node);
}

void TestDbReplication::followOneTrack(int retryDelayMs)
{
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_RETRY_DELAY, retryDelayMs);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
}

QVariantMap TestDbReplication::announcementOnH3(const OrvaneTest::StandIn& other)
{
    QVariantMap announcement = m_master->announcement();
    announcement.insert("ip", m_network.address("h3", 0));
    announcement.insert("port", other.readyEvent().value("rpc-port").toInt());
    return announcement;
}

void TestDbReplication::recordAbandons()
{
    m_abandons.clear();
    connect(m_client.get(), &DbReplicationClient::changesAbandoned, this, [this](QString reason) {
        m_abandons << QVariantMap {{"reason", reason},
                                   {"revision", m_db->currentRevision()},
                                   {"track", engineCount("track")},
                                   {"genre", engineCount("genre")}};
    });
}

void TestDbReplication::settle(Master& master)
{
    m_node->synchronousCall("echo", {1});
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const int from = master.standIn.events().size();
    m_node->synchronousCall("echo", {2});
    QVERIFY(!master.standIn
                 .waitFor("rpc",
                          [](const QJsonObject& e) {
                              return e.value("method") == "echo" && e.value("params") == QJsonArray {2};
                          },
                          10000, from)
                 .isEmpty());
}

int TestDbReplication::masterRevision(Master& master)
{
    const QJsonArray rows = DbTest::sqlRows(master.path, "SELECT value FROM properties WHERE key='revision'");
    return rows.isEmpty() ? 0 : rows.at(0).toArray().at(0).toVariant().toInt();
}

void TestDbReplication::waitSynced(Master& master, int revision)
{
    QTRY_VERIFY_WITH_TIMEOUT(m_db->inited() && !m_client->isBusy() && !m_client->isCloning()
                                 && m_db->currentRevision() == revision,
                             LONG_WAIT);
    QCOMPARE(sqldiff(master.path, dbFilePath()), QStringList());
}

// A fresh replica (no file) clones the master at revision 0 and stores the
// master's network id, the only row the master's file lacks; then it follows
// each revision.
void TestDbReplication::freshReplicaClonesAndFollows()
{
    start();
    // A clone file of an earlier run goes when the clone begins.
    QFile stale(dbFilePath() + ".clone-Old123");
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("partial") == 7);
    stale.close();
    QSignalSpy willClone(m_client.get(), &DbReplicationClient::willCloneDatabase);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    QSignalSpy inSync(m_client.get(), &DbReplicationClient::inSync);
    follow();
    QTRY_COMPARE_WITH_TIMEOUT(inSync.count(), 1, LONG_WAIT);
    QCOMPARE(willClone.count(), 1);
    QCOMPARE(didClone.count(), 1);
    QCOMPARE(cloneLeftovers(m_replicaDir), QStringList());
    QTRY_COMPARE(m_master->count("http-get"), 1);
    const QString networkId = m_db->networkId();
    QVERIFY(!networkId.isEmpty());
    const QStringList diff = sqldiff(m_master->path, dbFilePath());
    QCOMPARE(diff.size(), 1);
    QVERIFY2(diff.at(0).startsWith("INSERT INTO properties") && diff.at(0).contains("'network'")
                 && diff.at(0).contains(networkId),
             qPrintable(diff.join('\n')));

    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('one', 10, 0, 1, 1, 1, 'x')"));
    QVERIFY(m_master->run("sql INSERT INTO user (name, sourceMask) VALUES ('ann', 6)"));
    QVERIFY(m_master->run("sql INSERT INTO user_data (user_id, key, json) VALUES (1, 'avatar', x'0001ff80')"));
    QVERIFY(m_master->run("commit"));
    waitSynced(*m_master, 1);
    QVERIFY(m_master->run("sql UPDATE track SET title='uno', info=NULL WHERE id=1"));
    QVERIFY(m_master->run("sql INSERT INTO source (id, name, uuid, state, stamp) VALUES (3, 'lib', 'u-1', 2, 7.5)"));
    QVERIFY(m_master->run("commit"));
    waitSynced(*m_master, 2);
    QCOMPARE(m_master->count("http-get"), 1);
}

// A replica at the master's network id and revision is in sync at once:
// no clone, no change set; the same master again changes nothing.
void TestDbReplication::inSyncWithoutClone()
{
    start({QString(INSERT_TRACK) + "VALUES ('one', 10, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    m_client.reset();

    m_client = std::make_unique<DbReplicationClient>(m_db.get());
    QSignalSpy willClone(m_client.get(), &DbReplicationClient::willCloneDatabase);
    QSignalSpy inSync(m_client.get(), &DbReplicationClient::inSync);
    const int networkIds = m_master->count("rpc", "networkId");
    m_client->setMaster(m_node);
    QCOMPARE(inSync.count(), 1);
    m_client->setMaster(m_node);
    QCOMPARE(inSync.count(), 1);
    settle(*m_master);
    QCOMPARE(m_master->count("rpc", "networkId"), networkIds + 1);
    QCOMPARE(willClone.count(), 0);
    QCOMPARE(m_master->count("http-get"), 1);
    QCOMPARE(m_master->count("rpc", "getChangesForRevisions"), 0);
}

void TestDbReplication::clonesWhen_data()
{
    QTest::addColumn<QString>("networkId");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("fault");
    QTest::newRow("other network id") << "{other}" << -1 << "";
    QTest::newRow("replica ahead of the master") << "" << 5 << "";
    QTest::newRow("valid false") << "" << -1 << "fault invalid 1";
    QTest::newRow("wrong lower revision") << "" << -1 << "fault wrong-lower 1";
}

// Each of these makes the client clone again; it ends equal to the master.
void TestDbReplication::clonesWhen()
{
    QFETCH(QString, networkId);
    QFETCH(int, revision);
    QFETCH(QString, fault);
    start({QString(INSERT_TRACK) + "VALUES ('one', 10, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    m_client.reset();
    if (!networkId.isEmpty())
        m_db->EVIL_setNetworkId(networkId);
    if (revision >= 0)
        m_db->setRevision(revision);

    m_client = std::make_unique<DbReplicationClient>(m_db.get());
    QSignalSpy willClone(m_client.get(), &DbReplicationClient::willCloneDatabase);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    m_client->setMaster(m_node);
    if (!fault.isEmpty()) {
        waitSynced(*m_master, 1);
        QCOMPARE(willClone.count(), 0);
        QVERIFY(m_master->run(fault));
        QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('two', 10, 0, 1, 2, 1, NULL)"));
        QVERIFY(m_master->run("commit"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
    QCOMPARE(willClone.count(), 1);
    QCOMPARE(m_master->count("http-get"), 2);
    waitSynced(*m_master, fault.isEmpty() ? 1 : 2);
}

// 600 inserts go in requests of 256, 256 and 88 row ids; two tables, all
// three opcodes, tables in ascending id; nothing is visible to others
// before the whole change set is committed.
void TestDbReplication::changeSetsApplyWhole()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)",
           QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)",
           "sql INSERT INTO album (title) VALUES ('x')", "commit"});
    follow();
    waitSynced(*m_master, 1);
    const int trackTable = m_db->databasePrivate()->idForTable("track");
    const int albumTable = m_db->databasePrivate()->idForTable("album");
    QVERIFY(albumTable < trackTable);

    QVERIFY(m_master->run(QString(INSERT_TRACK)
                          + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<600) "
                            "SELECT 't' || i, i, 0, 2, i, 1, NULL FROM n"));
    QVERIFY(m_master->run("sql UPDATE track SET title='b2' WHERE sourceId=2 AND source=1"));
    QVERIFY(m_master->run("sql DELETE FROM track WHERE title='a'"));
    QVERIFY(m_master->run("sql INSERT INTO album (title) VALUES ('y')"));
    QVERIFY(m_master->run("sql UPDATE album SET year='1999' WHERE title='x'"));
    QVERIFY(m_master->run("sql DELETE FROM album WHERE title='y'"));
    QVERIFY(m_master->run("sql INSERT INTO album (title) VALUES ('z')"));
    const int before = m_master->rowRequests().size();
    QVERIFY(m_master->run("commit"));
    waitSynced(*m_master, 2);
    settle(*m_master);

    const QList<QJsonArray> requests = m_master->rowRequests().mid(before);
    QStringList shape;
    for (const QJsonArray& request : requests)
        shape << QString("%1:%2").arg(request.at(0).toInt()).arg(request.at(1).toArray().size());
    // Album: inserts ('z'; 'y' is gone and comes back without values), then
    // the update; track: 600 inserts in three requests, then the update.
    const QStringList expected {QString("%1:2").arg(albumTable), QString("%1:1").arg(albumTable),
                                QString("%1:256").arg(trackTable), QString("%1:256").arg(trackTable),
                                QString("%1:88").arg(trackTable), QString("%1:1").arg(trackTable)};
    QCOMPARE(shape, expected);
}

// Deletes go first within a table: a rowid deleted and inserted again (a
// table without AUTOINCREMENT reuses it) and a (source, sourceId) taken over
// by a new row arrive intact, without a clone.
void TestDbReplication::rowsDeletedBeforeInserted()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 70, 1, NULL)",
           "sql INSERT INTO source (id, name, uuid) VALUES (1, 'one', 'u1')",
           "sql INSERT INTO source (id, name, uuid) VALUES (2, 'two', 'u2')", "commit"});
    follow();
    waitSynced(*m_master, 1);
    QVERIFY(m_master->run("sql DELETE FROM source WHERE rowid=2"));
    QVERIFY(m_master->run("sql INSERT INTO source (rowid, id, name, uuid) VALUES (2, 9, 'nine', 'u9')"));
    QVERIFY(m_master->run("sql DELETE FROM track WHERE sourceId=70"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('a again', 1, 0, 1, 70, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    waitSynced(*m_master, 2);
    QCOMPARE(m_master->count("http-get"), 1);
}

// Quick changes heard while a change set is applied wait for it, then go in
// a batch of their own that leaves the revision alone.
void TestDbReplication::quickChangesDuringChangeSet()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);

    QVERIFY(m_master->run("delay getRowData 3000"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    const int requests = m_master->count("rpc", "getRowData");
    QVERIFY(m_master->run("commit"));
    QTRY_COMPARE_WITH_TIMEOUT(m_master->count("rpc", "getRowData"), requests + 1, LONG_WAIT);
    QVERIFY(m_client->isBusy());
    QVERIFY(m_master->run("sql UPDATE track SET title='a quick' WHERE sourceId=1"));
    QVERIFY(m_master->run("sql INSERT INTO genre (name) VALUES ('quick')"));
    QVERIFY(m_master->run("quick"));
    QVERIFY(m_master->run("delay getRowData 0"));

    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isBusy() && m_db->currentRevision() == 2
                                 && sqldiff(m_master->path, dbFilePath()).isEmpty(),
                             LONG_WAIT);
    QCOMPARE(masterRevision(*m_master), 2);
    // The next revision carries the quick rows again; applied twice they
    // stay the same.
    QVERIFY(m_master->run("commit"));
    waitSynced(*m_master, 3);
    QCOMPARE(m_master->count("http-get"), 1);
}

// Quick changes whose rows do not come are given up with their batch and
// return to the pending ones; applied later, they still leave the revision.
void TestDbReplication::quickChangesKeptWhenAbandoned()
{
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 3000);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    recordAbandons();
    QVERIFY(m_master->run("mute getRowData"));
    QVERIFY(m_master->run("sql UPDATE track SET title='a quick' WHERE sourceId=1"));
    QVERIFY(m_master->run("quick"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_abandons.isEmpty(), LONG_WAIT);
    QCOMPARE(m_abandons.first().value("reason").toString(),
             QString("no answer to getRowData within 3000 ms"));
    QVERIFY(m_master->run("answer getRowData"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isBusy()
                                 && sqldiff(m_master->path, dbFilePath()).isEmpty(),
                             LONG_WAIT);
    QCOMPARE(m_db->currentRevision(), 1);
    QCOMPARE(m_master->count("http-get"), 1);
}

void TestDbReplication::faultsRollBack_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("heal");
    QTest::addColumn<QString>("warning");
    QTest::newRow("connection dropped during getRowData")
        << "fault drop-rows 1" << "" << "lost the connection to the master";
    QTest::newRow("error answer") << "fail getRowData" << "answer getRowData"
                                  << "the master answered getRowData with an error";
    QTest::newRow("no answer") << "mute getRowData" << "answer getRowData"
                               << "no answer to getRowData within 3000 ms";
    QTest::newRow("error answer to the change set")
        << "fail getChangesForRevisions" << "answer getChangesForRevisions"
        << "the master answered getChangesForRevisions with an error";
    QTest::newRow("rows of another table") << "fault wrong-table 1" << ""
                                           << "row answer for table";
    QTest::newRow("rows missing, then given") << "fault missing-rows 2" << ""
                                              << "the master left out 1 rows";
    QTest::newRow("unrequested rows") << "fault extra-rows 1" << ""
                                      << "that was not asked for";
}

// Faults while fetching or applying: the replica's own connection is back
// at the state before the change set (nothing half-applied), then the
// client fetches again and ends equal to the master without a clone.
void TestDbReplication::faultsRollBack()
{
    QFETCH(QString, fault);
    QFETCH(QString, heal);
    QFETCH(QString, warning);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 3000);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);

    WarningLog log;
    recordAbandons();
    QVERIFY(m_master->run(fault));
    // Deletes and the first rows are written before the fault hits.
    QVERIFY(m_master->run("sql DELETE FROM track WHERE sourceId=1"));
    QVERIFY(m_master->run("sql INSERT INTO genre (name) VALUES ('g')"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('c', 1, 0, 1, 3, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(warning), LONG_WAIT);
    if (!warning.contains("left out") && !warning.contains("not asked")) {
        QVERIFY(!m_abandons.isEmpty());
        const QVariantMap first = m_abandons.first();
        QVERIFY2(first.value("reason").toString().contains(warning), qPrintable(first.value("reason").toString()));
        QCOMPARE(first.value("revision").toInt(), 1);
        QCOMPARE(first.value("track").toInt(), 1);
        QCOMPARE(first.value("genre").toInt(), 0);
    } else {
        QVERIFY(m_abandons.isEmpty());
    }
    if (!heal.isEmpty())
        QVERIFY(m_master->run(heal));
    waitSynced(*m_master, 2);
    QCOMPARE(m_master->count("http-get"), 1);
}

void TestDbReplication::faultsReclone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("rows left out four times") << "fault missing-rows";
    QTest::newRow("wrong value count") << "fault short-values 1";
    QTest::newRow("UNIQUE conflict") << "sql UPDATE track SET sourceId=2 WHERE sourceId=1";
}

// A row write that fails aborts the change set and clones the master's file.
void TestDbReplication::faultsReclone()
{
    QFETCH(QString, fault);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    if (fault.startsWith("sql")) {
        // The replica holds a row the master's log never told it of, and that
        // the next insert collides with.
        QVERIFY(m_db->insertTableRow(m_db->databasePrivate()->idForTable("track"), 900,
                                     {"stray", 1, QVariant(), QVariant(), QVariant(), 0, 1,
                                      QVariant(), 2, 1, QVariant(), QVariant(), QVariant(),
                                      QVariant(), QVariant()}));
    } else {
        QVERIFY(m_master->run(fault));
    }
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
    QVERIFY(m_master->run("fault missing-rows off"));
    waitSynced(*m_master, 2);
    if (fault == "fault missing-rows") {
        int asked = 0;
        for (const QJsonArray& request : m_master->rowRequests())
            asked += request.at(1).toArray().contains(QJsonValue(2));
        QCOMPARE(asked, 1 + DbReplicationClient::MAX_ROW_REQUESTS);
    }
}

// Another master while a change set is half applied: the batch is rolled
// back, the old master's notifications no longer reach the client, and the
// new master (another network) is cloned.
void TestDbReplication::masterSwappedMidBatch()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    Master other(m_network, "h3", m_dir->filePath("other.db"));
    QVERIFY(other.run(QString(INSERT_TRACK) + "VALUES ('other', 1, 0, 1, 1, 1, NULL)"));
    QVERIFY(other.run("commit"));

    QVERIFY(m_master->run("mute getRowData"));
    QVERIFY(m_master->run("sql DELETE FROM track"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_VERIFY_WITH_TIMEOUT(m_master->count("rpc", "getRowData") > 0, LONG_WAIT);
    QCOMPARE(engineCount("track"), 0);

    auto otherNode = QSharedPointer<RPCNode>::create();
    QSignalSpy connected(otherNode.data(), &Node::connected);
    QVERIFY(otherNode->initFromBroadcast(other.announcement()));
    QVERIFY(connected.wait(10000));
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    m_client->setMaster(otherNode);
    QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isBusy() && m_db->currentRevision() == 1, LONG_WAIT);
    QCOMPARE(sqldiff(other.path, dbFilePath()), QStringList());

    auto requests = [](Master& master) {
        int n = 0;
        for (const QJsonObject& e : master.standIn.events())
            n += e.value("event") == "rpc" && !e.value("method").toString().startsWith("heartbeat");
        return n;
    };
    const int heardBefore = requests(*m_master);
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('c', 1, 0, 1, 3, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QVERIFY(m_master->run("notify databaseQuickChanges [{\"2817\": [1]}]"));
    QVERIFY(other.run("sql UPDATE track SET title='still other'"));
    QVERIFY(other.run("commit"));
    waitSynced(other, 2);
    QCOMPARE(requests(*m_master), heardBefore);
    m_client.reset();
}

// The application quits while a change set is half applied: the engine goes
// first (as the ordered shutdown does it), then the client; the file keeps
// the revision and rows from before.
void TestDbReplication::quitMidBatch()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    const QString replica = dbFilePath();
    QFile::copy(replica, m_dir->filePath("before.db"));

    QVERIFY(m_master->run("mute getRowData"));
    QVERIFY(m_master->run("sql DELETE FROM track"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_VERIFY_WITH_TIMEOUT(m_master->count("rpc", "getRowData") > 0, LONG_WAIT);
    QVERIFY(m_client->isBusy());
    m_db.reset();
    m_client.reset();
    QCOMPARE(sqldiff(m_dir->filePath("before.db"), replica), QStringList());
}

// A second connection holding a read transaction makes the commit fail: the
// batch is rolled back, the revision kept, and the change set fetched again
// once the reader is gone.
void TestDbReplication::commitRefusedKeepsRevision()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);

    // A second connection of its own to the file, as another program's.
    QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
    reader.setDatabaseName(dbFilePath());
    QVERIFY(reader.open());
    QSqlQuery reading(reader);
    QVERIFY(reading.exec("BEGIN"));
    QVERIFY(reading.exec("SELECT count(*) FROM track") && reading.next());
    QCOMPARE(reading.value(0).toInt(), 1);

    recordAbandons();
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_abandons.isEmpty(), LONG_WAIT);
    QCOMPARE(m_abandons.first().value("reason").toString(),
             QString("the replica refused to commit the change set; still at revision 1"));
    QCOMPARE(m_abandons.first().value("revision").toInt(), 1);
    QCOMPARE(m_abandons.first().value("track").toInt(), 1);
    reading.finish();
    QVERIFY(reading.exec("COMMIT"));
    reading = QSqlQuery();
    reader.close();
    reader = QSqlDatabase();
    QSqlDatabase::removeDatabase("reader");
    waitSynced(*m_master, 2);
}

// A change set that the replica's disk cannot take (SQLite's "full", here
// the page limit of the replica's connection) is rolled back and fetched
// again after a wait, each time told with its cause, never turned into a
// clone nor blamed on the master; it is taken once there is room.
void TestDbReplication::fullDiskKeepsChangeSet()
{
    followOneTrack(200);
    QSignalSpy refused(m_client.get(), &DbReplicationClient::localWriteFailed);
    QSignalSpy unreadable(m_client.get(), &DbReplicationClient::masterUnreadable);
    WarningLog log;
    QSqlQuery pragma(QSqlDatabase::database("default"));
    QVERIFY(pragma.exec("PRAGMA page_count") && pragma.next());
    QVERIFY(pragma.exec(QString("PRAGMA max_page_count=%1").arg(pragma.value(0).toInt())));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b' || hex(zeroblob(50000)), 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_VERIFY_WITH_TIMEOUT(refused.count() >= 3, LONG_WAIT);
    QCOMPARE(refused.at(0).at(0).toString(), QString("database or disk is full"));
    QCOMPARE(refused.at(0).at(1).toBool(), true);
    QCOMPARE(m_db->currentRevision(), 1);
    QCOMPARE(engineCount("track"), 1);
    QCOMPARE(unreadable.count(), 0);
    // SQLite ended the transaction itself: the rollback after it is no error.
    QCOMPARE(log.lines().filter("cannot rollback").size(), 0);
    // The tries follow a schedule of their own, not the master's setbacks.
    QCOMPARE(m_client->setbacks(), 0);
    QVERIFY(pragma.exec("PRAGMA max_page_count=1073741823"));
    waitSynced(*m_master, 2);
    QCOMPARE(m_master->count("http-get"), 1);
}

void TestDbReplication::silentMaster_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("heal");
    QTest::newRow("networkId, for good") << "networkId" << false;
    QTest::newRow("currentDbRevision, then back") << "currentDbRevision" << true;
}

// A synchronous call that times out is "master unavailable": no clone, no
// inSync, a bounded number of attempts.
void TestDbReplication::silentMaster()
{
    QFETCH(QString, method);
    QFETCH(bool, heal);
    Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 500);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    m_client.reset();

    QVERIFY(m_master->run("mute " + method));
    m_client = std::make_unique<DbReplicationClient>(m_db.get());
    QSignalSpy willClone(m_client.get(), &DbReplicationClient::willCloneDatabase);
    QSignalSpy inSync(m_client.get(), &DbReplicationClient::inSync);
    QSignalSpy stalled(m_client.get(), &DbReplicationClient::replicationStalled);
    m_client->setMaster(m_node);
    if (heal) {
        QTRY_VERIFY_WITH_TIMEOUT(m_master->count("rpc", method) >= 3, LONG_WAIT);
        QVERIFY(m_master->run("answer " + method));
        QTRY_COMPARE_WITH_TIMEOUT(inSync.count(), 1, LONG_WAIT);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(stalled.count(), 1, LONG_WAIT);
        settle(*m_master);
        QCOMPARE(m_master->count("rpc", method), 1 + DbReplicationClient::MAX_RETRIES + 1);
        QCOMPARE(inSync.count(), 0);
    }
    QCOMPARE(willClone.count(), 0);
    QCOMPARE(m_master->count("http-get"), 1);
    QCOMPARE(m_db->currentRevision(), 1);
    QVERIFY(m_db->inited());
}

void TestDbReplication::cloneFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("cut short") << "fault cut-body 1" << "download failed:";
    QTest::newRow("stalled body") << "fault stall-body 1"
                                  << "download failed:no data from the master for 3000 ms";
    QTest::newRow("MD5 wrong") << "fault bad-md5 1" << "unable to verify database";
    QTest::newRow("MD5 missing") << "fault no-md5 1" << "unable to verify database";
    QTest::newRow("oversize") << "max-clone-size 8192"
                              << "download failed:the master's database is larger than 8192 bytes";
    QTest::newRow("not a database of ours") << "sql UPDATE version SET version='9.1.1'"
                                            << "database file is corrupted";
}

// A clone that cannot be verified never takes the database's place; the
// client reports it, leaves no file, and tries again after a wait while the
// master stays: a fault of one download heals, one of the file fails again.
void TestDbReplication::cloneFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 3000);
    if (setup.startsWith("max-clone-size"))
        Settings::setValue(Settings::SECTION_DATABASE + Settings::MAX_CLONE_SIZE,
                           setup.section(' ', 1).toInt());
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    if (setup.startsWith("sql")) {
        QVERIFY(m_master->run(setup));
        QVERIFY(m_master->run("commit"));
    } else if (setup.startsWith("fault")) {
        QVERIFY(m_master->run(setup));
    }
    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    follow();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LONG_WAIT);
    const QString text = failed.at(0).at(0).toString();
    QVERIFY2(text.startsWith(message), qPrintable(text));
    QCOMPARE(didClone.count(), 0);
    QVERIFY(m_client->hasFailed());
    QVERIFY(!m_db->inited());
    QVERIFY(!QFile::exists(dbFilePath()));
    QCOMPARE(cloneLeftovers(m_replicaDir), QStringList());

    QCOMPARE(m_master->count("http-get"), 1);

    if (setup.startsWith("fault")) {
        QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
        waitSynced(*m_master, 1);
        QCOMPARE(failed.count(), 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, LONG_WAIT);
        QVERIFY(failed.at(1).at(0).toString().startsWith(message));
        QVERIFY(!m_db->inited());
    }
    const QList<qint64> at = eventTimesOf(m_master->standIn, QStringLiteral("http-get"));
    QCOMPARE(at.size(), 2);
    QVERIFY2(at.at(1) - at.at(0) >= 1000, qPrintable(QString::number(at.at(1) - at.at(0))));
}

// The replica a clone is to replace stays open, its rows readable, while
// the master's file downloads; a download that fails leaves it open and in
// place, and the next one takes its place.
void TestDbReplication::replicaKeptUntilCloneInPlace()
{
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 3000);
    start({QString(INSERT_TRACK) + "VALUES ('one', 10, 0, 1, 1, 1, NULL)", "commit"});
    follow();
    waitSynced(*m_master, 1);
    const QString networkId = m_db->networkId();
    m_client.reset();
    m_db->EVIL_setNetworkId("{other}");
    QVERIFY(m_master->run("fault stall-body 1"));

    m_client = std::make_unique<DbReplicationClient>(m_db.get());
    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    m_client->setMaster(m_node);
    QVERIFY(m_client->isCloning());
    QVERIFY(m_db->inited());
    QCOMPARE(engineCount("track"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LONG_WAIT);
    QVERIFY(m_db->inited());
    QCOMPARE(m_db->networkId(), QString("{other}"));
    QCOMPARE(engineCount("track"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
    waitSynced(*m_master, 1);
    QCOMPARE(m_db->networkId(), networkId);
    QCOMPARE(cloneLeftovers(m_replicaDir), QStringList());
}

void TestDbReplication::corruptCloneKeepsReplica_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a page of zeros") << "zero-page";
    QTest::newRow("cut short") << "short-file";
}

// The master's own file is corrupt, its digest right: the clone fails the
// integrity check beside the replica, which stays open with its rows, never
// closed; the master's database is told unreadable at once; the next
// download waits longer than after a failed download. A sound file then
// takes the replica's place.
void TestDbReplication::corruptCloneKeepsReplica()
{
    QFETCH(QString, fault);
    followOneTrack(100);
    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    QSignalSpy unreadable(m_client.get(), &DbReplicationClient::masterUnreadable);
    QSignalSpy downloadFailed(m_client.get(), &DbReplicationClient::downloadFailed);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    bool closed = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { closed = closed || !m_db->inited(); });
    watch.start(1);
    WarningLog log;
    QVERIFY(m_master->run("fault " + fault));
    QVERIFY(m_master->run("fault invalid"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LONG_WAIT);
    QCOMPARE(failed.at(0).at(0).toString(), QString("database file is corrupted"));
    QCOMPARE(unreadable.count(), 1);
    QCOMPARE(downloadFailed.count(), 0);
    QVERIFY(log.contains("failed its integrity check; keeping the replica"));
    QVERIFY(!log.contains("abandoning init"));
    QVERIFY(m_db->inited());
    QVERIFY(!closed);
    QCOMPARE(m_db->currentRevision(), 1);
    QCOMPARE(engineCount("track"), 1);
    QCOMPARE(cloneLeftovers(m_replicaDir), QStringList());

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, LONG_WAIT);
    const QList<qint64> at = eventTimesOf(m_master->standIn, QStringLiteral("http-get"));
    QCOMPARE(at.size(), 3);
    const int wait = 100 * DbReplicationClient::UNREADABLE_WAIT_FACTOR;
    QVERIFY2(at.at(2) - at.at(1) >= wait, qPrintable(QString::number(at.at(2) - at.at(1))));
    QVERIFY(m_db->inited());
    QVERIFY(!closed);
    QCOMPARE(engineCount("track"), 1);

    QVERIFY(m_master->run("fault " + fault + " off"));
    QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
    waitSynced(*m_master, 2);
    QCOMPARE(cloneLeftovers(m_replicaDir), QStringList());
}

void TestDbReplication::unreadableWaitGrows_data()
{
    QTest::addColumn<QString>("master");
    QTest::newRow("nothing changes") << "steady";
    QTest::newRow("connection dropped every second") << "dropping";
    QTest::newRow("dropped from the second file on") << "dropping late";
    QTest::newRow("no network id after each file") << "no network id";
}

// The master's file fails its check again and again, its answers calling
// for a clone ("valid" false) after each wait. With no sign of change the
// wait before the next download doubles with each such file, the answers
// between adding nothing to it, and the download follows each wait at once.
// A master that gives no network id at the attempt after the wait is asked
// again; the wait is served all the same. A master whose connection drops
// every second may have changed each time it is connected anew: that cuts
// the wait, once per file, and the cut doubles with each file that failed
// after one, so that the reconnections do not bring a download each; a
// wait that no reconnection cut counts for none.
// Each download is read with the wait logged before it, and the cut of
// that wait if one was logged.
void TestDbReplication::unreadableWaitGrows()
{
    QFETCH(QString, master);
    const bool dropping = master.startsWith("dropping");
    followOneTrack(100);
    const int unreadableFirst = 100 * DbReplicationClient::UNREADABLE_WAIT_FACTOR;
    const int firstCut = 100;
    // Room for the moment between a wait's start and its log line.
    const int slack = 500;
    const int files = dropping ? 6 : 4;
    QStringList lines;
    QList<DownloadLogged> downloads;
    {
        WarningLog log;
        QObject watch;
        int begun = 0;
        connect(m_client.get(), &DbReplicationClient::willCloneDatabase, &watch, [&] {
            ++begun;
            log.note(DOWNLOAD_NOTE);
        });
        connect(m_node.data(), &Node::connected, &watch, [&] { log.note(CONNECTED_NOTE); });
        if (master == "no network id")
            QVERIFY(m_master->run("fault no-network-id"));
        QVERIFY(m_master->run("fault zero-page"));
        QVERIFY(m_master->run("fault invalid"));
        QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
        QVERIFY(m_master->run("commit"));
        if (master == "dropping late")
            QTRY_VERIFY_WITH_TIMEOUT(begun >= 2, LONG_WAIT);
        if (dropping)
            QVERIFY(m_master->run("drop-every 1"));
        QTRY_VERIFY_WITH_TIMEOUT(begun >= files, LONG_WAIT);
        lines = log.lines();
        downloads = downloadsLogged(log.timedLines());
    }
    for (int i = 0; i < downloads.size(); ++i)
        qInfo().noquote() << "download" << i + 1 << downloads.at(i).text();
    QVERIFY(m_db->inited());
    QCOMPARE(m_db->currentRevision(), 1);
    QVERIFY(downloads.size() >= files);
    QCOMPARE(downloads.at(0).waits, 0);
    if (master == "dropping late")
        QVERIFY(!downloads.at(1).wasCut());
    int cuts = 0;
    for (int i = 1; i < files; ++i) {
        const DownloadLogged& download = downloads.at(i);
        const QByteArray which
            = "download " + QByteArray::number(i + 1) + ": " + download.text().toUtf8();
        // One file failed since the download before: its wait, and at most
        // one cut of it, came before this download, which waited them out.
        QVERIFY2(download.waits == 1, which);
        QVERIFY2(download.wait == (unreadableFirst << (i - 1)), which);
        QVERIFY2(download.cuts == (download.wasCut() ? 1 : 0), which);
        QVERIFY2(download.at >= download.waitEnd() - 2, which);
        if (master == "no network id")
            QVERIFY2(download.noNetworkId, which);
        if (!dropping) {
            QVERIFY2(!download.wasCut(), which);
            continue;
        }
        if (download.wasCut()) {
            // Each cut twice the one before; less only when less of the
            // wait was left.
            const int cut = firstCut << cuts++;
            QVERIFY2(download.cut <= cut, which);
            if (download.cutAt < download.waitAt + download.wait - cut - slack)
                QVERIFY2(download.cut > cut / 2, which);
        } else {
            // A new connection while the file came or during its wait
            // would have cut it.
            for (qint64 at : download.connectedAt)
                QVERIFY2(at >= download.waitAt + download.wait - slack, which);
        }
    }
    if (dropping)
        QVERIFY(cuts > 0);
    if (master == "steady") {
        // Nothing but the waits after the files between them.
        const int first
            = lines.indexOf(QRegularExpression(".*database file is corrupted\" - trying.*"));
        QVERIFY(first >= 0);
        QCOMPARE(lines.mid(first).filter("trying again in").size(),
                 lines.mid(first).filter("database file is corrupted\" - trying again in").size());
    }
}

void TestDbReplication::unreadableWaitEnds_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<bool>("ends");
    QTest::newRow("a new revision announced") << "revision" << true;
    QTest::newRow("found again") << "found" << true;
    QTest::newRow("connected anew") << "reconnected" << true;
    QTest::newRow("the same revision announced again") << "same revision" << false;
}

// The master's file fails its check and is fixed during the long wait after
// it. A sign that the master may have changed (a new revision announced; a
// new connection to it, by a client made for the master found again or by
// the node's own) ends the wait: the file comes within a short wait. The
// revision heard before, announced again, is no such sign.
void TestDbReplication::unreadableWaitEnds()
{
    QFETCH(QString, sign);
    QFETCH(bool, ends);
    followOneTrack(2000);
    const int unreadableWait = 2000 * DbReplicationClient::UNREADABLE_WAIT_FACTOR;
    const auto backoff = QSharedPointer<ReplicationBackoff>::create();
    m_client = std::make_unique<DbReplicationClient>(m_db.get(), backoff);
    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    m_client->setMaster(m_node);
    QVERIFY(m_master->run("fault zero-page"));
    QVERIFY(m_master->run("fault invalid"));
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LONG_WAIT);
    QCOMPARE(failed.at(0).at(0).toString(), QString("database file is corrupted"));
    QVERIFY(backoff->remainingWait() > unreadableWait - 10000);
    const int downloads = m_master->count("http-get");

    QVERIFY(m_master->run("fault zero-page off"));
    QElapsedTimer since;
    since.start();
    int revision = 2;
    if (sign == "revision") {
        QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('c', 1, 0, 1, 3, 1, NULL)"));
        QVERIFY(m_master->run("commit"));
        revision = 3;
    } else if (sign == "found") {
        m_client = std::make_unique<DbReplicationClient>(m_db.get(), backoff);
        m_client->setMaster(m_node);
    } else if (sign == "reconnected") {
        QSignalSpy connected(m_node.data(), &Node::connected);
        const int from = m_master->standIn.events().size();
        QVERIFY(m_master->run("drop-every 0.2"));
        QVERIFY(!m_master->standIn.waitFor("dropped", {}, 10000, from).isEmpty());
        QVERIFY(m_master->run("drop-every off"));
        QVERIFY(connected.wait(10000));
    } else {
        QVERIFY(m_master->run("notify databaseChanged [2]"));
    }
    if (!ends) {
        settle(*m_master);
        QVERIFY2(backoff->remainingWait() > unreadableWait - 20000,
                 qPrintable(QString::number(backoff->remainingWait())));
        QCOMPARE(m_master->count("http-get"), downloads);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_master->count("http-get") > downloads && m_db->inited()
                                 && m_db->currentRevision() == revision && !m_client->isCloning(),
                             LONG_WAIT);
    const qint64 taken = since.elapsed();
    qInfo() << sign << ": the fixed file taken" << taken << "ms after the fix, of a wait of"
            << unreadableWait << "ms";
    QVERIFY2(taken < unreadableWait / 2, qPrintable(QString::number(taken)));
    waitSynced(*m_master, revision);
    QCOMPARE(m_master->count("http-get"), downloads + 1);
}

void TestDbReplication::unreadableRevision_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("2^70") << "1180591620717411303424";
    QTest::newRow("1e308") << "1e308";
    QTest::newRow("2^31") << "2147483648";
    QTest::newRow("negative") << "-5";
    QTest::newRow("fraction") << "1.5";
    QTest::newRow("no number") << "[1]";
}

// A revision no replica holds is no revision: the client keeps its replica,
// clones nothing, asks again after waits that grow, says after a few that
// the master's database cannot be read, and follows once the master heals.
// Such a stamp in a notification changes nothing.
void TestDbReplication::unreadableRevision()
{
    QFETCH(QString, answer);
    followOneTrack(50);
    m_client.reset();
    // The first client may or may not have looked after its clone: the
    // replica holds the revision as soon as the clone is in place.
    settle(*m_master);
    const int looksBefore = m_master->count("rpc", "currentDbRevision");

    QVERIFY(m_master->run("revision-answer " + answer));
    m_client = std::make_unique<DbReplicationClient>(m_db.get());
    QSignalSpy willClone(m_client.get(), &DbReplicationClient::willCloneDatabase);
    QSignalSpy inSync(m_client.get(), &DbReplicationClient::inSync);
    QSignalSpy unreadable(m_client.get(), &DbReplicationClient::masterUnreadable);
    m_client->setMaster(m_node);
    QTRY_COMPARE_WITH_TIMEOUT(unreadable.count(), 1, LONG_WAIT);
    QCOMPARE(m_client->setbacks(), DbReplicationClient::SETBACKS_BEFORE_NOTICE);
    settle(*m_master);
    // One look per setback.
    QCOMPARE(m_master->count("rpc", "currentDbRevision"), looksBefore + m_client->setbacks());
    QCOMPARE(inSync.count(), 0);

    QVERIFY(m_master->run("revision-answer off"));
    QTRY_COMPARE_WITH_TIMEOUT(inSync.count(), 1, LONG_WAIT);
    {
        WarningLog log;
        QVERIFY(m_master->run("notify databaseChanged [" + answer + "]"));
        QTRY_VERIFY(log.contains("DbReplicationClient: databaseChanged: not a revision:"));
    }
    QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
    QVERIFY(m_master->run("commit"));
    waitSynced(*m_master, 2);
    QCOMPARE(willClone.count(), 0);
    QCOMPARE(m_master->count("http-get"), 1);
}

// No master any more while a clone downloads: the download ends, its file
// goes, nothing is reported as failed; the master again clones anew, after
// a wait.
void TestDbReplication::runningCloneAbandoned()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit",
           "fault stall-body 1"});
    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    QSignalSpy didClone(m_client.get(), &DbReplicationClient::didCloneDatabase);
    follow();
    QVERIFY(m_client->isCloning());
    QTRY_COMPARE_WITH_TIMEOUT(m_master->count("http-get"), 1, LONG_WAIT);
    m_client->setMaster(QSharedPointer<Node>());
    QVERIFY(!m_client->isCloning());
    QCOMPARE(cloneLeftovers(m_replicaDir), QStringList());
    QVERIFY(!QFile::exists(dbFilePath()));
    // The download given up is an attempt: the next one waits a while.
    m_client->setMaster(m_node);
    QVERIFY(!m_client->isCloning());
    QCOMPARE(m_client->setbacks(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(didClone.count(), 1, LONG_WAIT);
    waitSynced(*m_master, 1);
    QCOMPARE(failed.count(), 0);
}

// The database folder is read-only (root ignores modes: a read-only bind
// mount in a mount namespace of this thread's own).
void TestDbReplication::unwritableFolder()
{
    start();
    QVERIFY(unshare(CLONE_NEWNS) == 0);
    QVERIFY(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
    const QByteArray dir = QFile::encodeName(m_replicaDir);
    QVERIFY(mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr) == 0);
    QVERIFY(mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    follow();
    const bool unmounted = umount2(dir.constData(), MNT_DETACH) == 0;
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QString("couldn't write to user data directory"));
    QVERIFY(unmounted);
    QCOMPARE(m_master->count("http-get"), 0);
}

void TestDbReplication::waitBelongsToMaster_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same master") << "" << true;
    QTest::newRow("the same master, its wait run out") << "wait out" << true;
    QTest::newRow("another network id") << "network-answer {3f2a8b1c-5d6e-4f70-8a9b-0c1d2e3f4a5b}"
                                        << false;
    QTest::newRow("a change set taken") << "changes" << false;
    QTest::newRow("another master") << "master" << false;
}

// A master whose "networkId" answer differs from the network id of its file
// is cloned again each time it is found. The replication client is made anew
// each time, and the wait before the next clone is the master's: found
// again, even during the wait, the clone waits the rest of it and the next
// wait is longer; found after a wait that ran out with no client there, the
// clone comes at once. Another network id, a change set taken or another
// master start it over: the clone comes at once.
void TestDbReplication::waitBelongsToMaster()
{
    QFETCH(QString, between);
    QFETCH(bool, kept);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit",
           "network-answer {9e8d7c6b-5a49-4838-9271-6a5b4c3d2e1f}"});
    const auto backoff = QSharedPointer<ReplicationBackoff>::create();
    const auto foundAgain = [&](const QSharedPointer<Node>& node) {
        m_client = std::make_unique<DbReplicationClient>(m_db.get(), backoff);
        m_client->setMaster(node);
    };
    const auto cloneAt = [&](int n) {
        return eventTimesOf(m_master->standIn, QStringLiteral("http-get")).at(n - 1);
    };
    m_client = std::make_unique<DbReplicationClient>(m_db.get(), backoff);
    follow();
    waitSynced(*m_master, 1);

    qint64 foundAt = m_master->standIn.elapsed();
    foundAgain(m_node);
    QVERIFY(!m_client->isCloning());
    QCOMPARE(backoff->setbacks(), 1);
    foundAgain(m_node);
    QVERIFY(!m_client->isCloning());
    QCOMPARE(backoff->setbacks(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_master->count("http-get"), 2, LONG_WAIT);
    qint64 waited = cloneAt(2) - foundAt;
    QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
    waitSynced(*m_master, 1);

    QSharedPointer<Node> node = m_node;
    if (between == "changes") {
        QVERIFY(m_master->run(QString(INSERT_TRACK) + "VALUES ('b', 1, 0, 1, 2, 1, NULL)"));
        QVERIFY(m_master->run("commit"));
        QTRY_COMPARE_WITH_TIMEOUT(m_db->currentRevision(), 2, LONG_WAIT);
    } else if (between == "master") {
        // Another node, the same peer behind it.
        QVariantMap announcement = m_master->announcement();
        announcement.insert("uuid", QUuid::createUuid().toString());
        auto other = QSharedPointer<RPCNode>::create();
        QSignalSpy connected(other.data(), &Node::connected);
        QVERIFY(other->initFromBroadcast(announcement));
        QVERIFY(connected.wait(10000));
        node = other;
    } else if (between == "wait out") {
        foundAgain(node);
        QCOMPARE(backoff->setbacks(), 2);
        m_client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(backoff->waitOver(), LONG_WAIT);
    } else if (!between.isEmpty()) {
        QVERIFY(m_master->run(between));
    }
    const bool waits = kept && between != "wait out";
    foundAt = m_master->standIn.elapsed();
    foundAgain(node);
    QCOMPARE(m_client->isCloning(), !waits);
    QCOMPARE(backoff->setbacks(), kept ? 2 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_master->count("http-get"), 3, LONG_WAIT);
    waited = cloneAt(3) - foundAt;
    if (waits)
        QVERIFY2(waited >= 2000, qPrintable(QString::number(waited)));
    QTRY_VERIFY_WITH_TIMEOUT(m_db->inited() && !m_client->isCloning(), LONG_WAIT);
}

// Another host announcing the master's id while the client talks to the
// master: the clone still comes from the master, whose address the node
// keeps; nothing listens on the other host.
void TestDbReplication::cloneFromConnectedPeer()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    m_node = QSharedPointer<RPCNode>::create();
    QSignalSpy connected(m_node.data(), &Node::connected);
    QVERIFY(m_node->initFromBroadcast(m_master->announcement()));
    QVERIFY(connected.wait(10000));
    QVariantMap elsewhere = m_master->announcement();
    elsewhere.insert("ip", m_network.address("h3", 0));
    QVERIFY(m_node->heardBroadcast(elsewhere));
    QCOMPARE(m_node->address(), QHostAddress(m_master->address));

    QSignalSpy failed(m_client.get(), &DbReplicationClient::cloneFailed);
    m_client->setMaster(m_node);
    waitSynced(*m_master, 1);
    QCOMPARE(failed.count(), 0);
    const QList<QJsonObject> gets = m_master->standIn.events();
    int fromClient = 0;
    for (const QJsonObject& e : gets)
        fromClient += e.value("event") == "http-get" && e.value("peer") == m_network.address("h1", 0);
    QCOMPARE(fromClient, 1);
}

// The node reached a host on h3 that announces the master's id but is no
// master ("networkId" is a method it does not know); the master on h2
// announced the same id meanwhile. After its attempts with the first, the
// client moves the node to the master and follows it, without stalling.
void TestDbReplication::masterAtOtherAddress()
{
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    OrvaneTest::StandIn other(m_network, "h3",
        {"--silent", "--quiet", "--flag", "master", "--uuid", m_master->standIn.uuid()});
    QVERIFY(other.isReady());
    const QVariantMap otherAnnouncement = announcementOnH3(other);

    m_node = QSharedPointer<RPCNode>::create();
    QSignalSpy connected(m_node.data(), &Node::connected);
    QSignalSpy gone(m_node.data(), &Node::disconnected);
    QVERIFY(m_node->initFromBroadcast(otherAnnouncement));
    QVERIFY(connected.wait(10000));
    QVERIFY(m_node->heardBroadcast(m_master->announcement()));
    QCOMPARE(m_node->address(), QHostAddress(m_network.address("h3", 0)));

    QSignalSpy stalled(m_client.get(), &DbReplicationClient::replicationStalled);
    m_client->setMaster(m_node);
    waitSynced(*m_master, 1);
    QCOMPARE(m_node->address(), QHostAddress(m_master->address));
    QCOMPARE(stalled.count(), 0);
    QCOMPARE(gone.count(), 0);
    QCOMPARE(connected.count(), 2);
    QCOMPARE(OrvaneTest::rpcCalls(other, "networkId").size(), 1 + DbReplicationClient::MAX_RETRIES);
    QCOMPARE(m_master->count("http-get"), 1);
    QVERIFY(m_db->inited());
    QCOMPARE(m_db->currentRevision(), 1);
}

// A host on h3 announces the master's id, answers "networkId" as the
// master and cuts every download short; the node reached it first, and
// the master on h2 announced the same id meanwhile. After a few failed
// downloads the client moves the node to the master and clones from it.
void TestDbReplication::downloadsFailingAtOtherAddress()
{
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_RETRY_DELAY, 100);
    start({QString(INSERT_TRACK) + "VALUES ('a', 1, 0, 1, 1, 1, NULL)", "commit"});
    const QJsonArray network = DbTest::sqlRows(m_master->path, "SELECT value FROM properties WHERE key='network'");
    QVERIFY(!network.isEmpty());
    OrvaneTest::StandIn other(m_network, "h3",
        {"--silent", "--quiet", "--flag", "master", "--uuid", m_master->standIn.uuid(), "--database",
         m_dir->filePath("other.db"), "--network-id", network.at(0).toArray().at(0).toString(),
         "--fault", "cut-body"});
    QVERIFY(other.isReady());
    const QVariantMap otherAnnouncement = announcementOnH3(other);

    m_node = QSharedPointer<RPCNode>::create();
    QSignalSpy connected(m_node.data(), &Node::connected);
    QVERIFY(m_node->initFromBroadcast(otherAnnouncement));
    QVERIFY(connected.wait(10000));
    QVERIFY(m_node->heardBroadcast(m_master->announcement()));

    QSignalSpy downloadFailed(m_client.get(), &DbReplicationClient::downloadFailed);
    m_client->setMaster(m_node);
    waitSynced(*m_master, 1);
    QCOMPARE(m_node->address(), QHostAddress(m_master->address));
    QCOMPARE(OrvaneTest::eventTimesOf(other, "http-get").size(),
             DbReplicationClient::DOWNLOADS_BEFORE_OTHER_ADDRESS);
    QCOMPARE(downloadFailed.count(), DbReplicationClient::DOWNLOADS_BEFORE_OTHER_ADDRESS);
    QCOMPARE(m_master->count("http-get"), 1);
    QCOMPARE(m_db->currentRevision(), 1);
}

ORVANE_TEST_MAIN(TestDbReplication)
#include "tst_dbreplication.moc"
