#include "RunTests.h"

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QtTest/QtTest>

namespace OrvaneTest {

namespace {

QtMessageHandler testLibHandler = nullptr;

void oneAtATime(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Recursive: a handler further on may log again on the same thread.
    static QRecursiveMutex mutex;
    QMutexLocker lock(&mutex);
    testLibHandler(type, context, message);
}

} // namespace

int runTests(QObject* testObject, int argc, char** argv)
{
    QTest::qInit(testObject, argc, argv); // installs QtTest's handler
    testLibHandler = qInstallMessageHandler(oneAtATime);
    const int failures = QTest::qRun();
    QTest::qCleanup(); // puts back the handler from before qInit
    return failures;
}

} // namespace OrvaneTest
