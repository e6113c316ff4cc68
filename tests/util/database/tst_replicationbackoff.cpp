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

    // The wait after files of the master that fail their check: it doubles
    // with such files alone, and a sign that the master may have changed
    // cuts it short, once per file, the short wait doubling with each cut
    // after which the file failed all the same.
    // Steps: "unreadable" (the wait set, and what is left of it when a sign
    // cut it at once), "setback" (another setback: its wait), "sign" (what is
    // left of the wait, or "kept" when it was not cut), "download" (a
    // download begins), "over" (the wait ends: whether a clone is owed),
    // "opened" (a file that opened).
    void unreadableWait_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("unreadable files in a row")
            << QStringList {"unreadable", "unreadable", "unreadable",
                            "unreadable", "unreadable", "unreadable"}
            << QStringList {"15s", "30s", "60s", "120s", "240s", "300s"};
        QTest::newRow("other setbacks between do not count")
            << QStringList {"unreadable", "setback", "unreadable", "setback", "unreadable"}
            << QStringList {"15s", "2s", "30s", "8s", "60s"};
        QTest::newRow("a sign cuts the wait, once per file")
            << QStringList {"unreadable", "sign", "sign", "unreadable", "sign", "sign"}
            << QStringList {"15s", "1s", "kept", "30s", "2s", "kept"};
        QTest::newRow("the cut doubles while the files fail")
            << QStringList {"unreadable", "sign", "unreadable", "sign",
                            "unreadable", "sign", "unreadable", "sign"}
            << QStringList {"15s", "1s", "30s", "2s", "60s", "4s", "120s", "8s"};
        QTest::newRow("a file failing after a wait not cut leaves the cut as it was")
            << QStringList {"unreadable", "sign", "unreadable", "unreadable", "sign"}
            << QStringList {"15s", "1s", "30s", "60s", "2s"};
        QTest::newRow("a sign while the file comes cuts the wait after it")
            << QStringList {"download", "sign", "unreadable", "sign"}
            << QStringList {"", "kept", "15s, cut to 1s", "kept"};
        QTest::newRow("a sign before the download began does not")
            << QStringList {"sign", "download", "unreadable"} << QStringList {"kept", "", "15s"};
        QTest::newRow("the wait of another setback is not cut")
            << QStringList {"setback", "sign"} << QStringList {"1s", "kept"};
        QTest::newRow("a file that opens ends the series")
            << QStringList {"unreadable", "sign", "unreadable", "opened", "unreadable", "sign"}
            << QStringList {"15s", "1s", "30s", "", "15s", "1s"};
        QTest::newRow("the clone after an unreadable file's wait is owed, once")
            << QStringList {"unreadable", "over", "over", "setback", "over"}
            << QStringList {"15s", "clone owed", "", "2s", ""};
        QTest::newRow("a wait cut is owed as well")
            << QStringList {"unreadable", "sign", "over", "download", "unreadable", "over"}
            << QStringList {"15s", "1s", "clone owed", "", "30s", "clone owed"};
    }
    void unreadableWait()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        const int unreadableFirst = 15 * FIRST_MS;
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        backoff.forNetwork(NETWORK);
        // Whole seconds: the wait runs from the step.
        const auto s = [](qint64 ms) { return QString::number((ms + 500) / 1000) + 's'; };
        QStringList results;
        for (const QString& step : steps) {
            if (step == "unreadable") {
                const int wait = backoff.addUnreadable(unreadableFirst, MAX_MS, FIRST_MS);
                results << (backoff.waitCut() ? s(wait) + ", cut to " + s(backoff.remainingWait())
                                              : s(wait));
            } else if (step == "setback") {
                results << s(backoff.addSetback(FIRST_MS, MAX_MS));
            } else if (step == "sign") {
                results << (backoff.masterMayHaveChanged(FIRST_MS) ? s(backoff.remainingWait())
                                                                   : "kept");
            } else if (step == "download") {
                backoff.cloneStarted();
                results << "";
            } else if (step == "over") {
                backoff.endWait();
                results << (backoff.takeCloneOwed() ? "clone owed" : "");
            } else if (step == "opened") {
                backoff.cloned();
                results << "";
            }
        }
        QCOMPARE(results, seen);
    }

    // A revision announced is news when it is not the one last heard from
    // this master.
    void revisionHeard()
    {
        ReplicationBackoff backoff;
        backoff.forMaster(MASTER);
        QVERIFY(backoff.revisionHeard(4));
        QVERIFY(!backoff.revisionHeard(4));
        QVERIFY(backoff.revisionHeard(5));
        backoff.forNetwork(NETWORK);
        QVERIFY(!backoff.revisionHeard(5));
        backoff.forMaster(OTHER_MASTER);
        QVERIFY(backoff.revisionHeard(5));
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
