/*
 * Clones a master's generated library into an empty replica over the test network, then applies
 * two change sets on top, checking which signals the replica's database emits and how many rows
 * its models hold. The tests share one database, client and master, and each starts from the state
 * the one before left: the track count goes from 2000 to 2500 to 7500. The clone test makes the
 * connection and records the revision from which the later tests count.
 */
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbReplicationClient.h"
#include "DbTestSupport.h"
#include "GreedyQueryModel.h"
#include "RPCNode.h"
#include "ReplicationMaster.h"
#include "ReplicationSettings.h"
#include "Settings.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using OrvaneTest::TestNetwork;

namespace {

const int LONG_WAIT = 120000;
// Sources 1..4 and 40.
const qint64 ALL_SOURCES = 0x1e | (qint64(1) << 40);

// The master stand-in serving a generated library on a host of the network.
using Master = ReplicationMaster;

// First column of the first row as an integer. A result without rows gives 0 too, because
// QJsonArray::at() out of range yields an undefined value.
int count(const QString& path, const QString& sql)
{
    return DbTest::sqlRows(path, sql).at(0).toArray().at(0).toInt();
}

}

class TestClientDbReplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs these in the order declared here, and the row counts and revisions they expect
    // depend on it.
    void cloneShutsDownAndInits();
    void changeSetOfTrackInserts();
    void slowApplyReadsTracksOnce();

private:
    void waitSynced(int revision);

    TestNetwork m_network;
    QTemporaryDir m_dir;
    std::unique_ptr<Master> m_master;
    QSharedPointer<RPCNode> m_node;
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<DbReplicationClient> m_client;
    // Revision the replica last reached. Each change set test raises it by one before waiting, so
    // a test must commit exactly once.
    int m_revision = 0;
};

void TestClientDbReplication::initTestCase()
{
    if (!m_network.isValid())
        QSKIP("needs the test network (testnet.py)");
    Settings::initWithIni(QDir::home().filePath("settings.ini"));
    Settings::setValue(Settings::SECTION_DATABASE + Settings::REPLICATION_TIMEOUT, 30000);
    Settings::setValue(Settings::SECTION_DATABASE + Settings::MAX_REQUEST_ROWS, 256);
    Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 5000);
    const QString masterPath = m_dir.filePath("master.db");
    const OrvaneTest::ProcessResult made
        = OrvaneTest::runPython("fixtures/make_library.py",
                                {masterPath, "--tracks", "2000", "--albums", "150", "--artists",
                                 "300", "--genres", "20", "--sources", "4", "--high-source", "40",
                                 "--users", "4", "--streamed", "40", "--playlists", "20"},
                                QByteArray(), 600000);
    QVERIFY2(made.exitCode == 0, made.err.constData());

    const QString replicaDir = m_dir.filePath("replica");
    QVERIFY(QDir().mkpath(replicaDir));
    // Set before the database is opened, so that the replica gets a directory of its own, apart
    // from master.db.
    setDatabaseDir(replicaDir);
    m_master = std::make_unique<Master>(m_network, "h2", masterPath);
    QVERIFY(m_master->standIn.isReady());
    m_db = std::make_unique<ClientDb>();
    QVERIFY(m_db->init());
    // Bit n stands for source n: 0x1e has bits 1 to 4 set, and bit 40 is why the mask needs 64
    // bits.
    m_db->setSourceMask(ALL_SOURCES);
    m_client = std::make_unique<DbReplicationClient>(m_db.get());
}

void TestClientDbReplication::cleanupTestCase()
{
    // The client was built on a raw pointer to the database, so it goes first.
    m_client.reset();
    m_db.reset();
    m_node.reset();
    m_master.reset();
}

void TestClientDbReplication::waitSynced(int revision)
{
    // The revision alone is not enough: the client must also be idle and the database open. On a
    // timeout the macro returns from this helper only, and the calling test runs on.
    QTRY_VERIFY_WITH_TIMEOUT(m_db->inited() && !m_client->isBusy() && !m_client->isCloning()
                                 && m_db->currentRevision() == revision,
                             LONG_WAIT);
}

// The fresh replica is replaced by the master's library: views see
// willShutdown, then didInit with new models, the old ones gone before it.
// The replica stays open while the clone downloads and is checked; it
// closes only for the checked file to take its place.
void TestClientDbReplication::cloneShutsDownAndInits()
{
    // The empty replica's model has to be loaded first, so that there is an old model whose
    // removal can be observed.
    QTRY_VERIFY_WITH_TIMEOUT(m_db->tracksModel() && m_db->tracksModel()->rowCount() == 0, 10000);
    // A QPointer turns null when its object is deleted, which shows the end of both models without
    // touching them.
    QPointer<GreedyQueryModel> before = m_db->tracksModel();
    QPointer<GreedyQueryModel> perView = m_db->createArtistsModel(Performer);
    QSignalSpy willShutdown(m_db.get(), &ClientDb::willShutdown);
    QSignalSpy didInit(m_db.get(), &ClientDb::didInit);
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    QSignalSpy changed(m_db.get(), &ClientDb::trackChanged);
    QSignalSpy inSync(m_client.get(), &DbReplicationClient::inSync);
    // -1 means didInit never came, 0 that it came too early, 1 that the order was right. The null
    // checks further down could not tell when the models went.
    int oldModelsGoneAtInit = -1;
    connect(m_db.get(), &ClientDb::didInit, this, [&] {
        oldModelsGoneAtInit = willShutdown.count() == 1 && before.isNull() && perView.isNull();
    });

    m_node = QSharedPointer<RPCNode>::create();
    QSignalSpy connected(m_node.data(), &Node::connected);
    QVERIFY(m_node->initFromBroadcast(m_master->announcement()));
    QVERIFY(connected.wait(10000));
    m_client->setMaster(m_node);
    QTRY_COMPARE_WITH_TIMEOUT(inSync.count(), 1, LONG_WAIT);

    QCOMPARE(willShutdown.count(), 1);
    QCOMPARE(didInit.count(), 1);
    QCOMPARE(oldModelsGoneAtInit, 1);
    QVERIFY(before.isNull());
    QVERIFY(perView.isNull());
    QCOMPARE(changed.count(), 0); // a clone is no row change
    QVERIFY(m_db->tracksModel());
    QCOMPARE(m_db->tracksModel()->rowCount(),
             count(dbFilePath(),
                   QString("SELECT count(*) FROM track WHERE sourceMask & %1").arg(ALL_SOURCES)));
    // The model agreeing with the replica's file does not prove the clone complete; this is the
    // number of tracks the generator was asked for.
    QCOMPARE(m_db->tracksModel()->rowCount(), 2000);
    QVERIFY(m_db->albumsModel()->rowCount() > 100);
    m_revision = m_db->currentRevision();
}

// 500 track rows in one change set: 500 trackChanged, one reload.
void TestClientDbReplication::changeSetOfTrackInserts()
{
    if (!m_db->tracksModel())
        QSKIP("needs the clone");
    // Lets a reload still due from the previous test pass before the spies start counting.
    QTest::qWait(600);
    QSignalSpy changed(m_db.get(), &ClientDb::trackChanged);
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    // The copies keep their sourceMask and so pass the filter: 2000 + 500 = 2500 rows.
    QVERIFY(m_master->run(
        "sql INSERT INTO track (title, duration, streamed, source, sourceMask, album) SELECT "
        "title || ' again', duration, streamed, source, sourceMask, album FROM track WHERE id <= "
        "500"));
    QVERIFY(m_master->run("commit"));
    waitSynced(++m_revision);
    QCOMPARE(changed.count(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 10000);
    QCOMPARE(m_db->tracksModel()->rowCount(), 2500);
    // The wait above ends at the first signal; only a further pause can show that no second reload
    // follows.
    QTest::qWait(800);
    QCOMPARE(tracks.count(), 1);
}

// Every row answer delayed: the apply of 5,000 rows lasts several minimum
// intervals, and the tracks are still read once, after the batch.
void TestClientDbReplication::slowApplyReadsTracksOnce()
{
    if (!m_db->tracksModel())
        QSKIP("needs the clone");
    QTest::qWait(600);
    QSignalSpy changed(m_db.get(), &ClientDb::trackChanged);
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    // Each tracksChanged that arrives while a batch is open adds 1, so 0 means that no read fell
    // inside the apply.
    int readWhileBatchOpen = 0;
    connect(m_db.get(), &ClientDb::tracksChanged, this,
            [&] { readWhileBatchOpen += m_db->databasePrivate()->batch != nullptr; });
    QVERIFY(m_master->run("delay getRowData 300"));
    // The new rows have sourceMask 2, the bit of source 1, so the model shows them all: 2500 +
    // 5000 = 7500.
    QVERIFY(m_master->run(
        "sql INSERT INTO track (title, duration, streamed, source, sourceMask) WITH RECURSIVE "
        "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT 'slow ' || i, "
        "1000, "
        "-1, 1, 2 FROM n"));
    QVERIFY(m_master->run("commit"));
    QElapsedTimer clock;
    clock.start();
    waitSynced(++m_revision);
    const qint64 applied = clock.elapsed();
    // Shows that the delay took effect; a fast apply could give a single reload without testing
    // anything.
    QVERIFY2(applied > 2500, qPrintable(QString::number(applied)));
    QVERIFY(m_master->run("delay getRowData 0"));
    QCOMPARE(changed.count(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 10000);
    QCOMPARE(readWhileBatchOpen, 0);
    QCOMPARE(m_db->tracksModel()->rowCount(), 7500);
    QTest::qWait(800);
    QCOMPARE(tracks.count(), 1);
}

ORVANE_TEST_MAIN(TestClientDbReplication)
#include "tst_clientdbreplication.moc"
