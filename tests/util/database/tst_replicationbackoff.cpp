#include "ReplicationBackoff.h"
#include "TestMain.h"

#include <QtTest>

namespace {

const QUuid MASTER {QStringLiteral("{1b4e28ba-2fa1-41d2-883f-0016d3cca427}")};
const QUuid OTHER_MASTER {QStringLiteral("{6fa459ea-ee8a-4ca4-894e-db77e160355e}")};
const QString NETWORK = QStringLiteral("{8d1c52f0-3b7e-4c19-a2d4-6f0e9b13c5a7}");
const QString OTHER_NETWORK = QStringLiteral("{0c3e2a51-77d4-4e0b-9a6f-5b2d8e1f4c90}");
const int FIRST_MS = 1000;
const int MAX_MS = 300000;

// A record with two setbacks and a clone behind it, for NETWORK of MASTER.
ReplicationBackoff withSetbacks()
{
    ReplicationBackoff backoff;
    backoff.forMaster(MASTER);
    backoff.forNetwork(NETWORK);
    backoff.cloned();
    backoff.addSetback(FIRST_MS, MAX_MS);
    backoff.addSetback(FIRST_MS, MAX_MS);
    return backoff;
}

}

// The record of setbacks with one master: the wait it sets grows with each
// setback in a row and outlasts a master found again; only another master,
// another network id, a change set taken or the first clone after one ends
// it.
class TestReplicationBackoff : public QObject
{
    Q_OBJECT

private slots:
    void waitGrowsAndIsBounded()
    {
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        QCOMPARE(backoff.remainingWait(), qint64(0));
        QList<int> waits;
        for (int i = 0; i < 12; ++i)
            waits << backoff.addSetback(FIRST_MS, MAX_MS);
        QCOMPARE(waits.mid(0, 5), (QList<int> {1000, 2000, 4000, 8000, 16000}));
        QCOMPARE(waits.last(), MAX_MS);
        QCOMPARE(backoff.setbacks(), 12);
        // The wait runs from the last setback.
        QVERIFY(backoff.remainingWait() > MAX_MS - 60000);
        QVERIFY(backoff.remainingWait() <= MAX_MS);
        backoff.endWait();
        QCOMPARE(backoff.remainingWait(), qint64(0));
        QCOMPARE(backoff.setbacks(), 12);
    }

    // A wait that ran out with nobody to take the attempt after it stays
    // owed until the attempt is made.
    void waitRunsOut()
    {
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        QVERIFY(!backoff.waitOver());
        backoff.addSetback(1, MAX_MS);
        QTRY_VERIFY(backoff.waitOver());
        QCOMPARE(backoff.remainingWait(), qint64(0));
        backoff.endWait();
        QVERIFY(!backoff.waitOver());
        backoff.addSetback(FIRST_MS, MAX_MS);
        QVERIFY(!backoff.waitOver());
        QVERIFY(backoff.remainingWait() > 0);
    }

    // A download begun and never ended was given up with the master: it
    // stays owed, as a setback would, until a download ends.
    void abandonedClone()
    {
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        backoff.cloneStarted();
        backoff.forMaster(MASTER);
        QVERIFY(backoff.cloneAbandoned());
        backoff.cloneEnded();
        QVERIFY(!backoff.cloneAbandoned());
        backoff.cloneStarted();
        backoff.forMaster(OTHER_MASTER);
        QVERIFY(!backoff.cloneAbandoned());
    }

    void wait_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the same master found again") << "same master" << true;
        QTest::newRow("the same network id answered again") << "same network" << true;
        QTest::newRow("a clone after a clone") << "clone" << true;
        QTest::newRow("another master") << "other master" << false;
        QTest::newRow("another network id") << "other network" << false;
        QTest::newRow("a change set taken") << "changes" << false;
    }
    void wait()
    {
        QFETCH(QString, event);
        QFETCH(bool, kept);
        ReplicationBackoff backoff = withSetbacks();
        backoff.setBehind(true);
        if (event == "same master")
            backoff.forMaster(MASTER);
        else if (event == "same network")
            backoff.forNetwork(NETWORK);
        else if (event == "clone")
            backoff.cloned();
        else if (event == "other master")
            backoff.forMaster(OTHER_MASTER);
        else if (event == "other network")
            backoff.forNetwork(OTHER_NETWORK);
        else if (event == "changes")
            backoff.followedChanges();
        QCOMPARE(backoff.setbacks(), kept ? 2 : 0);
        QCOMPARE(backoff.remainingWait() > 0, kept);
        QCOMPARE(backoff.clonedSinceChanges(), kept);
        QCOMPARE(backoff.behind(), kept);
        // The next setback carries on where the record stands.
        QCOMPARE(backoff.addSetback(FIRST_MS, MAX_MS), kept ? 4000 : 1000);
    }

    // Failed clones before a good one are over once it is taken; a clone
    // after a clone, without a change set between, is no fresh start.
    void firstCloneEndsFailures()
    {
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        backoff.forNetwork(NETWORK);
        backoff.addSetback(FIRST_MS, MAX_MS);
        backoff.addSetback(FIRST_MS, MAX_MS);
        backoff.cloned();
        QCOMPARE(backoff.setbacks(), 0);
        QVERIFY(backoff.clonedSinceChanges());
        QCOMPARE(backoff.addSetback(FIRST_MS, MAX_MS), 1000);
        backoff.cloned();
        QCOMPARE(backoff.setbacks(), 1);
        QCOMPARE(backoff.addSetback(FIRST_MS, MAX_MS), 2000);
    }

    // The first network id a master answers is its own: it ends nothing.
    void firstNetworkIdKeepsRecord()
    {
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        backoff.addSetback(FIRST_MS, MAX_MS);
        backoff.forNetwork(NETWORK);
        QCOMPARE(backoff.setbacks(), 1);
        // Another master starts over, and its first network id too is its own.
        backoff.forMaster(OTHER_MASTER);
        backoff.addSetback(FIRST_MS, MAX_MS);
        backoff.forNetwork(NETWORK);
        QCOMPARE(backoff.setbacks(), 1);
    }
};

ORVANE_TEST_MAIN(TestReplicationBackoff)
#include "tst_replicationbackoff.moc"
