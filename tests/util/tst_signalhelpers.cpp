#include "TestMain.h"

#include "ConnectionTarget.h"
#include "NotificationCenter.h"
#include "SignalInverter.h"
#include "SignalProxy.h"
#include "SignalRateLimiter.h"

#include <QSignalSpy>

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
    QElapsedTimer clock;
    for (int i = 0; i < 3; ++i) {
        limiter.activate(5);
        QTest::qWait(10);
    }
    clock.start();
    QVERIFY(fired.wait(1000));
    // About the quiet time after the last activation (generous tolerance).
    QVERIFY(clock.elapsed() >= 60);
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
    QElapsedTimer clock;
    clock.start();
    int activations = 0;
    while (clock.elapsed() < 2000) {
        limiter.activate();
        ++activations;
        QTest::qWait(50);
    }
    // Steady activations 50 ms apart never leave a quiet time of 250 ms, so
    // the firings during the stream come from the minimum interval: each
    // merges at most the activations of a little more than 600 ms.
    QVERIFY2(firedN.size() >= 2, qPrintable(QString::number(firedN.size())));
    for (const QList<QVariant>& call : firedN) {
        const int n = call.first().toInt();
        QVERIFY2(n >= 2 && n <= 14, qPrintable(QString::number(n)));
    }
    QVERIFY(firedN.wait(1000)); // the rest fires after the quiet time
    int merged = 0;
    for (const QList<QVariant>& call : firedN)
        merged += call.first().toInt();
    QCOMPARE(merged, activations);
}

void TestSignalHelpers::zeroMinimumIntervalWaitsForQuiet()
{
    SignalRateLimiter limiter;
    limiter.setQuietTime(150);
    limiter.setMinimumInterval(0);
    QSignalSpy firedN(&limiter, SIGNAL(firedN(int)));
    for (int i = 0; i < 20; ++i) {
        limiter.activate();
        QTest::qWait(30);
    }
    QCOMPARE(firedN.size(), 0);
    QVERIFY(firedN.wait(1000));
    QCOMPARE(firedN.first().first().toInt(), 20);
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
