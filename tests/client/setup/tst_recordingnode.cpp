/*
 * Checks how a scripted node hands its answers back, to queued callbacks, to a test that releases
 * held answers itself, and to blocking calls. Each test builds its own node around a local call
 * log and a running clock, scripts an answer with applyScript or hold, makes the call, then
 * compares what came back with what the log recorded. The time-out set once in initTestCase
 * decides which late answers still reach a synchronous call.
 */
#include "TestMain.h"

#include "RecordingNode.h"
#include "Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Takes callbacks as the pages do: with user data, or with the result alone.
class RecordingNodeReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList got;
    Q_INVOKABLE void onPair(QVariant userData, QVariant result)
    {
        // Both halves go through toString, so user data 3 with the result 42 is kept as "3=42".
        got << userData.toString() + "=" + result.toString();
    }
    Q_INVOKABLE void onResult(QVariant result) { got << result.toString(); }
};

}

// The node double the setup tests share: calls recorded with their user
// data, answers as scripted.
class TestRecordingNode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // Lies between the two delays applyScript uses: a synchronous call still gets the answer
        // that comes after 100, and gives up on the one after 1000.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 400);
    }

    void callbacks_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QVariant>("userData");
        QTest::addColumn<QStringList>("got");
        QTest::addColumn<int>("errors");
        QTest::newRow("value, user data") << "value" << "onPair" << QVariant("row") << QStringList {"row=42"} << 0;
        QTest::newRow("value alone") << "value" << "onResult" << QVariant() << QStringList {"42"} << 0;
        QTest::newRow("late") << "late" << "onPair" << QVariant(3) << QStringList {"3=42"} << 0;
        QTest::newRow("error") << "error" << "onResult" << QVariant() << QStringList() << 1;
        QTest::newRow("none") << "none" << "onResult" << QVariant() << QStringList() << 0;
    }

    void callbacks()
    {
        QFETCH(QString, script);
        QFETCH(QString, slot);
        QFETCH(QVariant, userData);
        QFETCH(QStringList, got);
        QFETCH(int, errors);
        QList<RecordingNode::Call> log;
        QElapsedTimer clock;
        clock.start();
        RecordingNode node("player", &log, &clock);
        applyScript(node, script);
        QSignalSpy failed(&node, &Node::error);
        RecordingNodeReceiver receiver;
        node.callWithCallback("getThing", {1}, &receiver, slot.toLatin1().constData(), userData);
        QVERIFY(receiver.got.isEmpty()); // never before the event loop runs
        // An expected answer can be polled for, but a missing one can only be waited out. 150 ms
        // is longer than the 100 ms of the "late" script, so a stray answer would have arrived by
        // then.
        if (!got.isEmpty())
            QTRY_COMPARE(receiver.got, got);
        else
            QTest::qWait(150);
        QCOMPARE(receiver.got, got);
        QCOMPARE(failed.count(), errors);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.at(0).method, QString("getThing"));
        QCOMPARE(log.at(0).params, QVariantList {1});
        QCOMPARE(log.at(0).userData, userData);
    }

    // Held answers wait for the test, which picks their order; each keeps
    // the value held when its call was made.
    void heldAnswers()
    {
        QList<RecordingNode::Call> log;
        QElapsedTimer clock;
        clock.start();
        RecordingNode node("player", &log, &clock);
        RecordingNodeReceiver receiver;
        node.hold("getThing", "a");
        node.callWithCallback("getThing", {}, &receiver, "onPair", 1);
        node.hold("getThing", "b");
        node.callWithCallback("getThing", {}, &receiver, "onPair", 2);
        node.callWithCallback("getThing", {}, &receiver, "onPair", 3);
        // Gives a wrongly queued delivery the chance to run; without it the empty list below would
        // prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(receiver.got.isEmpty());
        // true releases the newest held call and false the oldest. Of the calls 1, 2 and 3 that
        // gives 3 first, then 1, and leaves 2 for the last release.
        QVERIFY(node.deliverHeld(true));
        QVERIFY(node.deliverHeld(false));
        QCOMPARE(receiver.got, (QStringList {"3=b", "1=a"}));
        QVERIFY(node.deliverHeld());
        QCOMPARE(receiver.got, (QStringList {"3=b", "1=a", "2=b"}));
        QVERIFY(!node.deliverHeld());
        QCOMPARE(log.size(), 3);
    }

    void synchronous_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("value") << "value" << QVariant(42);
        QTest::newRow("late, within the time-out") << "late" << QVariant(42);
        QTest::newRow("late, past the time-out") << "too late" << QVariant();
        QTest::newRow("error") << "error" << QVariant();
        QTest::newRow("none") << "none" << QVariant();
    }

    void synchronous()
    {
        QFETCH(QString, script);
        QFETCH(QVariant, result);
        QList<RecordingNode::Call> log;
        QElapsedTimer clock;
        clock.start();
        RecordingNode node("player", &log, &clock);
        applyScript(node, script);
        QCOMPARE(node.synchronousCall("getThing", {}), result);
        QCOMPARE(log.size(), 1);
    }

private:
    // A name outside this chain, such as "none", scripts nothing, and the call then stays
    // unanswered. A mistyped name in a data row would therefore behave like "none".
    static void applyScript(RecordingNode& node, const QString& how)
    {
        if (how == "value")
            node.answer("getThing", 42);
        else if (how == "late")
            node.answerLate("getThing", 42, 100);
        else if (how == "too late")
            node.answerLate("getThing", 42, 1000);
        else if (how == "error")
            node.fail("getThing", JSONRPC::SERVER_ERROR);
    }

    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestRecordingNode)
#include "tst_recordingnode.moc"
