#include "TestMain.h"

#include "HTTPServerIdleWindow.h"

// How many pool threads went unused for a whole idle time-out, on scripted
// timelines: no clock, so the one time-out is exact.
class TestHTTPServerIdleWindow : public QObject
{
    Q_OBJECT
private slots:
    void timelines_data();
    void timelines();
};

void TestHTTPServerIdleWindow::timelines_data()
{
    // Steps, at milliseconds of one clock: "t=n" the pool has n idle threads
    // from t on; "?t=n" n threads were unused all through the time-out
    // before t; "end=n" n of them were ended; "next=t" when the count may
    // next grow (-1: never without a new step).
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("script");
    QTest::newRow("a burst's threads end one time-out after they came back")
        << 60000 << "0=2 5000=0 5000=12 5000=0 6000=14 next=66000 ?65999=0 ?66000=14";
    QTest::newRow("threads a growth made count from the growth")
        << 60000 << "0=2 500=1 1000=0 1000=4 1000=3 ?60999=0 ?61000=3";
    QTest::newRow("a pool in use keeps the fewest idle of the time-out")
        << 60000 << "0=10 1000=7 2000=10 30000=8 31000=10 ?61000=7 ?62000=8 ?90999=8 ?91000=10";
    QTest::newRow("ended threads are not counted again")
        << 1000 << "0=0 10=12 ?1010=12 end=12 ?1010=0 next=-1 2000=3 next=3000 ?2999=0 ?3000=3";
    QTest::newRow("nothing before the record reaches back a whole time-out")
        << 60000 << "0=5 next=60000 ?59999=0 ?60000=5";
    QTest::newRow("a pool never idle") << 200 << "0=0 next=-1 ?100000=0";
}

void TestHTTPServerIdleWindow::timelines()
{
    QFETCH(int, timeout);
    QFETCH(QString, script);
    HTTPServerIdleWindow window(timeout);
    for (const QString& step : script.split(' ')) {
        const QStringList parts = step.split('=');
        QCOMPARE(parts.size(), 2);
        const qint64 value = parts.at(1).toLongLong();
        if (parts.at(0) == "end") {
            window.threadsEnded(int(value));
        } else if (parts.at(0) == "next") {
            QVERIFY2(window.nextChange() == value, qPrintable(step));
        } else if (parts.at(0).startsWith('?')) {
            const qint64 at = parts.at(0).mid(1).toLongLong();
            QVERIFY2(window.unusedThroughout(at) == value,
                     qPrintable(step + " gave " + QString::number(window.unusedThroughout(at))));
        } else {
            window.record(parts.at(0).toLongLong(), int(value));
        }
    }
}

ORVANE_TEST_MAIN(TestHTTPServerIdleWindow)
#include "tst_httpserveridlewindow.moc"
