#include "TestMain.h"

#include "BoundedMemo.h"

#include <QHash>

// The memory of what was logged or asked for each track: bounded, and a
// peer cycling through no more keys than it holds finds every one of them
// remembered after the first round, whatever other keys filled it before.
class TestBoundedMemo : public QObject
{
    Q_OBJECT
private slots:
    // Keys asked in turn, round after round: how often one is not found
    // (and would be logged again) after the first round.
    void cyclingKeys_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("othersBefore");
        QTest::addColumn<double>("mostMissed");
        QTest::newRow("fewer than the bound") << 4000 << 0 << 0.0;
        QTest::newRow("the bound") << 4096 << 0 << 0.0;
        QTest::newRow("the bound, once full of other keys") << 4096 << 4096 << 0.0;
        QTest::newRow("half the bound, once full of other keys") << 2048 << 4096 << 0.0;
        // More keys than it holds are told again each round: the bound holds.
        QTest::newRow("twice the bound") << 8192 << 0 << 1.0;
    }
    void cyclingKeys()
    {
        QFETCH(int, keys);
        QFETCH(int, othersBefore);
        QFETCH(double, mostMissed);
        BoundedMemo<int, int> memo(4096);
        for (int other = 0; other < othersBefore; ++other)
            memo.insert(-1 - other, other);
        QCOMPARE(memo.size(), othersBefore);
        const int rounds = 10;
        int missed = 0;
        for (int round = 0; round < rounds; ++round) {
            for (int key = 0; key < keys; ++key) {
                if (memo.find(key))
                    continue;
                if (round > 0)
                    ++missed;
                memo.insert(key, key * 2);
                QVERIFY(memo.size() <= 4096);
            }
        }
        const double share = double(missed) / (double(keys) * (rounds - 1));
        qInfo("%d keys: %.3f of the requests after the first round not remembered", keys, share);
        QVERIFY2(share <= mostMissed, qPrintable(QString::number(share)));
    }

    // The key that goes is the one neither put nor found for longest.
    void leastRecentGoes()
    {
        BoundedMemo<QString, int> memo(3);
        memo.insert("a", 1);
        memo.insert("b", 2);
        memo.insert("c", 3);
        QVERIFY(memo.find("a"));
        memo.insert("d", 4);
        QVERIFY(!memo.find("b"));
        memo.insert("c", 30);
        memo.insert("e", 5);
        QVERIFY(!memo.find("a"));
        QCOMPARE(*memo.find("c"), 30);
        QCOMPARE(*memo.find("d"), 4);
        QCOMPARE(*memo.find("e"), 5);
        QCOMPARE(memo.size(), 3);
    }

    // Whatever the order of inserts, replacements and removals, a key
    // found holds the value last put for it, and the memo never grows past
    // its bound.
    void valuesStayTheirKeys()
    {
        BoundedMemo<QString, int> memo(50);
        QHash<QString, int> last;
        QRandomGenerator random(7);
        for (int step = 0; step < 20000; ++step) {
            const QString key = QString::number(random.bounded(120));
            if (random.bounded(4) == 0) {
                memo.remove(key);
                last.remove(key);
            } else {
                memo.insert(key, step);
                last.insert(key, step);
            }
            QVERIFY(memo.size() <= 50);
        }
        int found = 0;
        for (int k = 0; k < 120; ++k) {
            const QString key = QString::number(k);
            if (const int* value = memo.find(key)) {
                ++found;
                QCOMPARE(*value, last.value(key));
            }
        }
        QCOMPARE(found, memo.size());
        memo.remove("no such key");
        QCOMPARE(found, memo.size());
    }
};

ORVANE_TEST_MAIN(TestBoundedMemo)
#include "tst_boundedmemo.moc"
