#include "TestMain.h"

#include "DatagramWarnings.h"

#include <QHostAddress>

namespace {

const QHostAddress FIRST("10.213.0.2");
const QHostAddress SECOND("10.213.0.3");

}

// Warnings about unusable datagrams: once a minute per sender and kind,
// with the count held back since, on an injected monotonic clock.
class TestDatagramWarnings : public QObject
{
    Q_OBJECT

    qint64 now = 5000000;

private slots:
    void init() { now = 5000000; }

    // Steps of (milliseconds later, sender, kind) and what each gives:
    // -1 held back, else logged with that many held back before it.
    void oncePerMinute_data()
    {
        QTest::addColumn<QList<int>>("later");
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("first logged, the rest of the minute held")
            << QList<int> {0, 1, 50, 59948} << QStringList {"A", "A", "A", "A"}
            << QStringList {"x", "x", "x", "x"} << QList<int> {0, -1, -1, -1};
        QTest::newRow("after a minute, with the count")
            << QList<int> {0, 50, 50, 59900, 50, 50} << QStringList {"A", "A", "A", "A", "A", "A"}
            << QStringList {"x", "x", "x", "x", "x", "x"} << QList<int> {0, -1, -1, 2, -1, -1};
        QTest::newRow("the minute runs from the one logged")
            << QList<int> {0, 59999, 1, 59999, 1} << QStringList {"A", "A", "A", "A", "A"}
            << QStringList {"x", "x", "x", "x", "x"} << QList<int> {0, -1, 1, -1, 1};
        QTest::newRow("senders apart")
            << QList<int> {0, 0, 10, 10} << QStringList {"A", "B", "A", "B"}
            << QStringList {"x", "x", "x", "x"} << QList<int> {0, 0, -1, -1};
        QTest::newRow("kinds apart")
            << QList<int> {0, 0, 10, 10} << QStringList {"A", "A", "A", "A"}
            << QStringList {"x", "y", "x", "y"} << QList<int> {0, 0, -1, -1};
    }

    void oncePerMinute()
    {
        QFETCH(QList<int>, later);
        QFETCH(QStringList, senders);
        QFETCH(QStringList, kinds);
        QFETCH(QList<int>, expected);
        DatagramWarnings warnings([this] { return now; });
        for (int i = 0; i < later.size(); ++i) {
            now += later.at(i);
            int dropped = -7;
            const QByteArray kind = kinds.at(i).toLatin1();
            const bool logged = warnings.admit(senders.at(i) == "A" ? FIRST : SECOND,
                                               kind.constData(), &dropped);
            QCOMPARE(logged ? dropped : -1, expected.at(i));
        }
    }

    void note()
    {
        QCOMPARE(DatagramWarnings::droppedNote(0), QString());
        QCOMPARE(DatagramWarnings::droppedNote(12), QStringLiteral("(12 more not logged since the last)"));
        QString written;
        QDebug(&written) << "text" << DatagramWarnings::Dropped {0};
        QCOMPARE(written, QStringLiteral("text "));
        written.clear();
        QDebug(&written) << "text" << DatagramWarnings::Dropped {2};
        QCOMPARE(written, QStringLiteral("text (2 more not logged since the last) "));
    }

    // Forged addresses by the thousand: the records stay bounded, the
    // senders past the bound share one record (one warning a minute for
    // all of them), and a minute later the old records make room again.
    void boundedRecords()
    {
        DatagramWarnings warnings([this] { return now; });
        auto forged = [](int i) { return QHostAddress(quint32(0x0A000000 + i)); };
        for (int i = 0; i < DatagramWarnings::MAX_RECORDS; ++i)
            QVERIFY(warnings.admit(forged(i), "x"));
        QCOMPARE(warnings.recordCount(), DatagramWarnings::MAX_RECORDS);
        int dropped = -1;
        QVERIFY(warnings.admit(forged(100000), "x", &dropped));
        QCOMPARE(dropped, 0);
        for (int i = 1; i < 5000; ++i)
            QVERIFY(!warnings.admit(forged(100000 + i), "x"));
        QCOMPARE(warnings.recordCount(), DatagramWarnings::MAX_RECORDS + 1);
        // Old senders keep their own record meanwhile.
        QVERIFY(!warnings.admit(forged(5), "x"));

        now += DatagramWarnings::INTERVAL_MS;
        QVERIFY(warnings.admit(forged(200000), "x", &dropped));
        QCOMPARE(dropped, 0);
        QVERIFY(warnings.recordCount() <= DatagramWarnings::MAX_RECORDS + 1);
    }
};

ORVANE_TEST_MAIN(TestDatagramWarnings)
#include "tst_datagramwarnings.moc"
