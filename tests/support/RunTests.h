#pragma once

class QObject;

namespace OrvaneTest {

// QTest::qExec with one difference: messages are handed to QtTest's
// handler one at a time. Its list of expected messages
// (QTest::ignoreMessage) is not guarded, so warnings logged at once by the
// threads of many connections could unlink an entry under another thread's
// feet and crash the test program.
int runTests(QObject* testObject, int argc, char** argv);

} // namespace OrvaneTest
