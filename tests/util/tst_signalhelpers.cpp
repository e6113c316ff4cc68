#include "TestMain.h"

#include "ConnectionTarget.h"
#include "NotificationCenter.h"
#include "SignalInverter.h"
#include "SignalProxy.h"
#include "SignalRateLimiter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <numeric>

#include <thread>

class BoolSink : public QObject
{
    Q_OBJECT
public:
    QList<bool> received;
public slots:
    void take(bool b) { received.append(b); }
};

class Source : public QObject
{
    Q_OBJECT
signals:
    void changed(int);
    void onlyHere(QString);
};

class Target : public QObject
{
    Q_OBJECT
signals:
    void changed(int);
};

class TestSignalHelpers : public QObject
{
    Q_OBJECT
private slots:
    void burstMergesIntoOneFiring();
    void steadyStreamFiresAfterMinimumInterval();
    void zeroMinimumIntervalWaitsForQuiet();
    void quietTimeCountsFromLastActivation();
    void zeroQuietTimeFiresEveryActivation();
    void valueSurvivesFiring();
    void inverterNegates();
    void proxyForwardsMatchingSignalsOnly();
    void connectionTargetConnects();
    void notificationCenterQueuesAcrossThreads();
};

void TestSignalHelpers::burstMergesIntoOneFiring()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(100);
    limiter.setMinimumInterval(100);
    QSignalSpy fired(&limiter, SIGNAL(fired(int)));
    QSignalSpy firedN(&limiter, SIGNAL(firedN(int, int)));
    // The activations are spaced without running the event loop, so the
    // quiet-time timer cannot fire between them however slow the machine.
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 3; ++i) {
        if (i)
            QThread::msleep(10);
        limiter.activate(5);
    }
    const bool withinInterval = burst.elapsed() <= 100;
    QElapsedTimer clock;
    clock.start();
    if (withinInterval) {
        // The limiter's own clock started after ours: it cannot have fired.
        QCOMPARE(fired.size(), 0);
        QVERIFY(fired.wait(5000));
        // About the quiet time after the last activation.
        QVERIFY(clock.elapsed() >= 60);
    } else {
        // A machine slow enough to stretch the burst past the minimum
        // interval fires at the third activation already.
        QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 5000);
    }
    QCOMPARE(fired.size(), 1);
    QCOMPARE(fired.first().first().toInt(), 5);
    QCOMPARE(firedN.size(), 1);
    QCOMPARE(firedN.first(), (QVariantList {3, 5}));
}

void TestSignalHelpers::steadyStreamFiresAfterMinimumInterval()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(250);
    limiter.setMinimumInterval(600);
    QSignalSpy firedN(&limiter, SIGNAL(firedN(int)));
    // The stream runs without the event loop, so the quiet-time timer cannot
    // fire during it: every firing in the stream comes from the minimum
    // interval, at once, inside the activate() that passed it. Each is
    // checked against our own clock, which brackets the limiter's: the
    // firing activation ends more than 600 ms after the burst's first one
    // began, every other activation of the burst starts within 600 ms of
    // the first one's end (give or take the millisecond both clocks round).
    QElapsedTimer clock;
    clock.start();
    int activations = 0;
    int inBurst = 0;
    qint64 burstBegan = 0; // before the burst's first activate()
    qint64 burstFirstDone = 0; // after it
    while (firedN.size() < 3 && clock.elapsed() < 60000) {
        if (activations)
            QThread::msleep(50);
        const qint64 before = clock.elapsed();
        const int firingsBefore = firedN.size();
        limiter.activate();
        const qint64 after = clock.elapsed();
        ++activations;
        if (inBurst == 0) {
            burstBegan = before;
            burstFirstDone = after;
        }
        ++inBurst;
        if (firedN.size() > firingsBefore) {
            QCOMPARE(firedN.size(), firingsBefore + 1);
            QCOMPARE(firedN.last().first().toInt(), inBurst);
            QVERIFY2(inBurst >= 2, "the first activation of a burst cannot pass the interval");
            QVERIFY2(after - burstBegan >= 600, qPrintable(QString::number(after - burstBegan)));
            inBurst = 0;
        } else if (inBurst > 1) {
            QVERIFY2(before - burstFirstDone <= 601,
                qPrintable(QString::number(before - burstFirstDone)));
        }
    }
    QCOMPARE(firedN.size(), 3);
    // A few more activations are left to the quiet time.
    for (int i = 0; i < 3; ++i)
        limiter.activate();
    activations += 3;
    int merged = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (merged = std::accumulate(firedN.cbegin(), firedN.cend(), 0,
             [](int sum, const QList<QVariant>& call) { return sum + call.first().toInt(); }))
            == activations,
        5000);
    QCOMPARE(firedN.size(), 4);
    QCOMPARE(merged, activations);
}

void TestSignalHelpers::zeroMinimumIntervalWaitsForQuiet()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(150);
    limiter.setMinimumInterval(0);
    QSignalSpy firedN(&limiter, SIGNAL(firedN(int)));
    // Spaced without the event loop: only a minimum-interval firing, which
    // must not happen, could fire during the stream, whatever the load.
    for (int i = 0; i < 20; ++i) {
        if (i)
            QThread::msleep(30);
        limiter.activate();
    }
    QCOMPARE(firedN.size(), 0);
    QVERIFY(firedN.wait(5000));
    QCOMPARE(firedN.first().first().toInt(), 20);
}

// With the event loop running between activations, the quiet time that
// began with a burst's first activation ends during the burst: the limiter
// must wait for the quiet time after the last one. Each firing is checked
// against the activation before it on our own clock (taken before the call,
// so it runs ahead of the limiter's by the call's duration).
void TestSignalHelpers::quietTimeCountsFromLastActivation()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(200);
    limiter.setMinimumInterval(0);
    QElapsedTimer clock;
    clock.start();
    qint64 lastActivation = 0;
    QList<qint64> gaps;
    QList<int> counts;
    connect(&limiter, qOverload<int>(&SignalRateLimiter::firedN), this, [&](int n) {
        gaps << clock.elapsed() - lastActivation;
        counts << n;
    });
    const int activations = 6;
    qint64 longestPause = 0;
    for (int i = 0; i < activations; ++i) {
        if (i)
            QTest::qWait(120);
        const qint64 now = clock.elapsed();
        if (i)
            longestPause = std::max(longestPause, now - lastActivation);
        lastActivation = now;
        limiter.activate();
    }
    QTRY_COMPARE_WITH_TIMEOUT(std::accumulate(counts.cbegin(), counts.cend(), 0), activations, 5000);
    for (const qint64 gap : qAsConst(gaps))
        QVERIFY2(gap >= 199, qPrintable(QString::number(gap)));
    // Unless the load stretched a pause to the quiet time, one firing.
    if (longestPause < 190)
        QCOMPARE(counts.size(), 1);
}

void TestSignalHelpers::zeroQuietTimeFiresEveryActivation()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(0);
    QSignalSpy fired(&limiter, SIGNAL(fired(bool)));
    QSignalSpy firedN(&limiter, SIGNAL(firedN(int, bool)));
    limiter.activate(true);
    limiter.activate(false);
    QCOMPARE(fired.size(), 2);
    QCOMPARE(firedN.at(0), (QVariantList {1, true}));
    QCOMPARE(firedN.at(1), (QVariantList {1, false}));
}

void TestSignalHelpers::valueSurvivesFiring()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(0);
    limiter.activate(QString("abc"));
    QSignalSpy fired(&limiter, SIGNAL(fired(QString)));
    QSignalSpy plain(&limiter, SIGNAL(fired()));
    limiter.activate();
    QCOMPARE(fired.size(), 1);
    QCOMPARE(fired.first().first().toString(), QString("abc"));
    QCOMPARE(plain.size(), 0);

    SignalRateLimiter untyped;
    untyped.setQuietTime(0);
    QSignalSpy untypedFired(&untyped, SIGNAL(firedN(int)));
    untyped.activate();
    QCOMPARE(untypedFired.size(), 1);
}

void TestSignalHelpers::inverterNegates()
{
    BoolSink sink;
    auto* inverter = new SignalInverter(&sink, SLOT(take(bool)));
    inverter->trigger(true);
    inverter->trigger(false);
    QCOMPARE(sink.received, (QList<bool> {false, true}));
}

void TestSignalHelpers::proxyForwardsMatchingSignalsOnly()
{
    Source source;
    Target target;
    proxySignals(&source, &target);
    QSignalSpy changed(&target, SIGNAL(changed(int)));
    QSignalSpy renamed(&target, SIGNAL(objectNameChanged(QString)));
    emit source.changed(7);
    emit source.onlyHere("x");
    source.setObjectName("renamed");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toInt(), 7);
    QCOMPARE(renamed.size(), 0);
    QCOMPARE(target.objectName(), QString());

    // Objects without common signals share only the inherited destroyed.
    auto* plainSource = new QObject;
    QObject plainTarget;
    proxySignals(plainSource, &plainTarget);
    QSignalSpy destroyed(&plainTarget, SIGNAL(destroyed(QObject*)));
    delete plainSource;
    // Both forms, destroyed(QObject*) and destroyed(), are forwarded.
    QVERIFY(!destroyed.isEmpty());
}

void TestSignalHelpers::connectionTargetConnects()
{
    BoolSink sink;
    SignalInverter inverter(&sink, SLOT(take(bool)));
    const ConnectionTarget target(&sink, SLOT(take(bool)));
    const ConnectionTarget copy = target;
    QVERIFY(::connect(&inverter, SIGNAL(passOn(bool)), copy));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such signal"));
    QVERIFY(!::connect(&inverter, SIGNAL(noSuchSignal(bool)), copy));
    inverter.trigger(true);
    QCOMPARE(sink.received, (QList<bool> {false, false}));
}

void TestSignalHelpers::notificationCenterQueuesAcrossThreads()
{
    NotificationCenter* center = NotificationCenter::instance();
    QCOMPARE(center, NotificationCenter::instance());
    QSignalSpy notified(center, SIGNAL(notified(QString, QVariantList)));

    center->notify("here", {1});
    QCOMPARE(notified.size(), 1); // same thread: delivered before returning

    Qt::HANDLE listenerThread = nullptr;
    connect(center, &NotificationCenter::notified, this,
            [&] { listenerThread = QThread::currentThreadId(); });
    std::thread other([center] { center->notify("nodeInfoChanged", {QVariantMap {{"a", 1}}}); });
    other.join();
    QCOMPARE(notified.size(), 1); // queued until the event loop runs
    QVERIFY(notified.wait(1000));
    QCOMPARE(notified.last().at(0).toString(), QString("nodeInfoChanged"));
    QCOMPARE(notified.last().at(1).toList().first().toMap().value("a").toInt(), 1);
    QCOMPARE(listenerThread, QThread::currentThreadId());
}

ORVANE_TEST_MAIN(TestSignalHelpers)
#include "tst_signalhelpers.moc"
