/*
 * Pins down how an Alarm closes in on a time of day with one repeating timer. Each check leaves
 * the interval alone, shortens it to the time left when that is under a minute, or emits activated
 * and goes back to 60000 ms. Most of the cases fetch the AlarmPrivate child and hand check() a
 * chosen time, so a whole day passes in a few calls; the last two go through enable() and depend
 * on the system clock.
 */
#include "TestMain.h"

#include "Alarm.h"
#include "AlarmPrivate.h"

#include <QSignalSpy>

// The checks are driven with chosen times of day through the private part;
// one case lets the real clock fire the alarm.
class TestAlarm : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void narrowsInAndFiresDaily();
    void checks_data();
    void checks();
    void enableChecksAtOnce();
    void firesOnTheClock();
};

// Finds the private part by its type among the alarm's QObject children. The result is null if
// there is no such child, which construction() checks before the other cases rely on it.
static Alarm::AlarmPrivate* privatePart(Alarm& alarm)
{
    return alarm.findChild<Alarm::AlarmPrivate*>();
}

void TestAlarm::construction()
{
    Alarm alarm;
    QVERIFY(alarm.time().isNull());
    QVERIFY(privatePart(alarm));
    QVERIFY(!privatePart(alarm)->timer.isActive());
    // Set by name, so the value has to pass through a declared Qt property; a mere dynamic
    // property would leave time() null.
    alarm.setProperty("time", QTime(8, 0));
    QCOMPARE(alarm.time(), QTime(8, 0));
    alarm.enable();
    QVERIFY(privatePart(alarm)->timer.isActive());
    alarm.disable();
    QVERIFY(!privatePart(alarm)->timer.isActive());
}

void TestAlarm::narrowsInAndFiresDaily()
{
    Alarm alarm;
    alarm.setTime(QTime(8, 0));
    QSignalSpy fired(&alarm, &Alarm::activated);
    Alarm::AlarmPrivate* d = privatePart(alarm);
    // Started by hand because enable() would run a check against the real clock and disturb the
    // chosen times.
    d->timer.start(60000);

    d->check(QTime(7, 59, 30));
    QCOMPARE(d->timer.interval(), 30000);
    QCOMPARE(fired.count(), 0);
    d->check(QTime(8, 0, 0));
    QCOMPARE(fired.count(), 1);
    QCOMPARE(d->timer.interval(), 60000);
    // None of these may fire or shorten the interval: 7:59:00 is exactly 60 s away, and
    // 7:58:59.900 is 60.1 s away.
    for (const QTime& now : { QTime(8, 1), QTime(12, 0), QTime(23, 59, 59), QTime(0, 0),
             QTime(7, 58, 59, 900), QTime(7, 59, 0) }) {
        d->check(now);
        QCOMPARE(d->timer.interval(), 60000);
    }
    QCOMPARE(fired.count(), 1);
    d->check(QTime(7, 59, 59, 400));
    QCOMPARE(d->timer.interval(), 600);
    // The timer may run a little late: 3 ms past the hour still counts as the alarm's time.
    d->check(QTime(8, 0, 0, 3));
    QCOMPARE(fired.count(), 2);
    QCOMPARE(d->timer.interval(), 60000);
    QVERIFY(d->timer.isActive());
    QVERIFY(!d->timer.isSingleShot());
}

void TestAlarm::checks_data()
{
    QTest::addColumn<QTime>("alarm");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("fires");
    QTest::newRow("ten seconds away") << QTime(9, 0) << QTime(8, 59, 50) << 10000 << 0;
    QTest::newRow("a minute away") << QTime(9, 0) << QTime(8, 59) << 45000 << 0;
    QTest::newRow("just past") << QTime(9, 0) << QTime(9, 0, 1) << 45000 << 0;
    QTest::newRow("null time is midnight") << QTime() << QTime(23, 59, 58) << 2000 << 0;
    QTest::newRow("midnight") << QTime() << QTime(0, 0) << 60000 << 1;
    QTest::newRow("across midnight") << QTime(0, 0, 5) << QTime(23, 59, 59) << 6000 << 0;
}

void TestAlarm::checks()
{
    QFETCH(QTime, alarm);
    QFETCH(QTime, now);
    QFETCH(int, interval);
    QFETCH(int, fires);
    Alarm subject;
    subject.setTime(alarm);
    QSignalSpy fired(&subject, &Alarm::activated);
    Alarm::AlarmPrivate* d = privatePart(subject);
    // Started at 45000, a value check() does not set in these rows, so an untouched interval can
    // be told from one reset to 60000.
    d->timer.start(45000);
    d->check(now);
    QCOMPARE(d->timer.interval(), interval);
    QCOMPARE(fired.count(), fires);
}

void TestAlarm::enableChecksAtOnce()
{
    // Enabled half a minute before its time, the alarm must not wait a
    // whole minute for its first check.
    Alarm alarm;
    alarm.setTime(QTime::currentTime().addSecs(30));
    alarm.enable();
    const int interval = privatePart(alarm)->timer.interval();
    QVERIFY2(interval > 27000 && interval <= 30000, qPrintable(QString::number(interval)));
}

void TestAlarm::firesOnTheClock()
{
    Alarm alarm;
    alarm.setTime(QTime::currentTime().addSecs(2));
    QSignalSpy fired(&alarm, &Alarm::activated);
    alarm.enable();
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, 10000);
    QCOMPARE(privatePart(alarm)->timer.interval(), 60000);
}

ORVANE_TEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
