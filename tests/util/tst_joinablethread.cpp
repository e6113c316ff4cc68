#include "TestMain.h"

#include "JoinableThread.h"
#include "ThreadCount.h"

#include <QSemaphore>

#include <atomic>

namespace {

const QString NAME = QStringLiteral("JoinTestThread");

// Ends its thread's last steps slowly: its destructor runs after run() and
// after Qt's own clean-up of the thread, when QThread::wait() has returned.
struct SlowThreadExit
{
    std::atomic<bool>* ended = nullptr;
    ~SlowThreadExit()
    {
        QThread::msleep(200);
        if (ended)
            *ended = true;
    }
};

class TestThread : public JoinableThread
{
public:
    TestThread() { setObjectName(NAME); }

    QSemaphore mayEnd;
    std::atomic<bool> lastStepEnded {false};
    std::atomic<qint64> systemId {0};

protected:
    void run() override
    {
        thread_local SlowThreadExit slowExit;
        slowExit.ended = &lastStepEnded;
        systemId = currentSystemThreadId();
        mayEnd.acquire();
    }
};

}

class TestJoinableThread : public QObject
{
    Q_OBJECT

private slots:
    // join() returns once the system has ended the thread, its last steps
    // after Qt's clean-up included.
    void joinWaitsForTheSystemThread()
    {
        TestThread thread;
        thread.start();
        QTRY_VERIFY(thread.systemId != 0);
        QVERIFY(systemThreadExists(thread.systemId));
        QVERIFY(runningThreadNames().contains(NAME));
        thread.mayEnd.release();
        QVERIFY(thread.join());
        QVERIFY(thread.lastStepEnded);
        QVERIFY(!systemThreadExists(thread.systemId));
        QVERIFY(!runningThreadNames().contains(NAME));
    }

    // A thread that cannot end before the deadline: join() says so, and
    // joins it later.
    void deadlinePassesFirst()
    {
        TestThread thread;
        thread.start();
        QVERIFY(!thread.join(QDeadlineTimer(50)));
        QVERIFY(thread.isRunning());
        thread.mayEnd.release();
        QVERIFY(thread.join());
    }

    void neverStarted()
    {
        TestThread thread;
        QVERIFY(thread.join(QDeadlineTimer(0)));
    }
};

ORVANE_TEST_MAIN(TestJoinableThread)
#include "tst_joinablethread.moc"
