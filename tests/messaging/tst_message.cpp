/*
 * Sends Message objects over a real RPCNode connection to a LocalPellor started as master, and
 * checks both what arrives there and how the message ends. The master and the connected node are
 * set up once and shared by the tests. A test typically sends a message, fetches the master's copy
 * with posted(), then has the master accept or expire it, or cancels it. Messages delete
 * themselves when finished, so the tests hold them in a QPointer and wait for it to become null.
 */
#include "TestMain.h"

#include "LocalPellor.h"

#include "Application.h"
#include "Message.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

// System messages posted to a master stand-in.
class TestMessage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_master = new LocalPellor({"--master"});
        QVERIFY(m_master->isReady());
        // The plain pointer gives access to initFromBroadcast() during setup; m_node owns the
        // object.
        auto* node = new RPCNode;
        m_node = QSharedPointer<Node>(node);
        // The spy has to exist before the connection starts, or the signal could be missed.
        QSignalSpy connected(node, &Node::connected);
        QVERIFY(node->initFromBroadcast(m_master->announcement({"master"})));
        QVERIFY(connected.wait(5000));
    }
    void cleanupTestCase()
    {
        // Releases this reference to the node before the master it is connected to goes away.
        m_node.reset();
        delete m_master;
    }

    // The timeout given to send() against the one the master sees: -1 becomes 1800, 0 leaves the
    // entry out, 30 is passed on as it is.
    void noticeIsSentAndGone_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QVariant>("sent");
        QTest::newRow("default") << -1 << QVariant(1800);
        QTest::newRow("none") << 0 << QVariant();
        QTest::newRow("given") << 30 << QVariant(30);
    }
    void noticeIsSentAndGone()
    {
        QFETCH(int, timeout);
        QFETCH(QVariant, sent);
        QPointer<Message> message = new Message;
        message->initWithStyle(Message::STYLE_NOTICE, "Library", "Scan finished");
        message->setData("tracks", 12);
        message->setData("folders", 2);
        message->send(m_node, timeout);
        // The uuid is read before posted() starts to wait, because a notice may delete itself
        // during that wait.
        const QVariantMap data = posted(message->uuid());
        QTRY_VERIFY(message.isNull());
        // value() returns an invalid QVariant for an absent key, which is what the "none" row
        // expects.
        QCOMPARE(data.value("timeout"), sent.isValid() ? QVariant(sent.toInt()) : QVariant());
        QCOMPARE(data.value("style").toInt(), 0);
        QCOMPARE(data.value("subject").toString(), QString("Library"));
        QCOMPARE(data.value("body").toString(), QString("Scan finished"));
        QCOMPARE(data.value("origin").toString(), Application::id().toString());
        // Neither priority nor code was set, so these are the defaults: 0 and 200.
        QCOMPARE(data.value("priority").toInt(), 0);
        QCOMPARE(data.value("code").toInt(), 200);
        // The separate setData() calls arrive together in one payload map.
        QCOMPARE(data.value("payload").toMap(), (QVariantMap {{"tracks", 12}, {"folders", 2}}));
    }

    void questionWaitsForItsOwnAnswer()
    {
        QPointer<Message> message = new Message;
        message->initWithStyle(Message::STYLE_QUESTION, "Update", "Install now?");
        // Values other than the defaults, so that the checks on the posted data prove they were
        // sent: 2 for the priority, 404 for the code.
        message->setPriority(Message::PRIORITY_CRITICAL);
        message->setErrorCode(ERROR_CODE_NOT_FOUND);
        message->setUser(3);
        message->addChoice("Yes", "yes");
        // The third argument marks the default choice. It adds a "default" entry to "No", while
        // "Yes" is sent without that key.
        message->addChoice("No", "no", true);
        QSignalSpy response(message.data(), &Message::response);
        message->send(m_node, 60);
        const QVariantMap data = posted(message->uuid());
        QCOMPARE(data.value("timeout").toInt(), 60);
        QCOMPARE(data.value("priority").toInt(), 2);
        QCOMPARE(data.value("code").toInt(), 404);
        QCOMPARE(data.value("user").toInt(), 3);
        QCOMPARE(data.value("choices").toList(),
                 (QVariantList {QVariantMap {{"name", "Yes"}, {"tag", "yes"}},
                                QVariantMap {{"name", "No"}, {"tag", "no"}, {"default", true}}}));

        // Answers to other messages leave it waiting.
        const QString other = QUuid::createUuid().toString();
        QVERIFY(m_master->commandDone("accept " + other + " yes"));
        QVERIFY(m_master->commandDone("expire " + other));
        // A signal that must not come cannot be waited for, so a fixed pause gives a wrong
        // reaction time to show.
        QTest::qWait(200);
        QVERIFY(message);
        QCOMPARE(response.count(), 0);

        QVERIFY(m_master->commandDone("accept " + message->uuid().toString() + " no"));
        QTRY_COMPARE(response.count(), 1);
        // The signal carries the tag of the choice, not its label "No".
        QCOMPARE(response.at(0).at(0).toString(), QString("no"));
        QTRY_VERIFY(message.isNull());
    }

    void questionTimedOutByTheMaster()
    {
        QPointer<Message> message = new Message;
        message->initWithStyle(Message::STYLE_QUESTION, "Update", "Install now?");
        QSignalSpy timedOut(message.data(), &Message::timeout);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^message timed out"));
        // The stand-in times it out by itself after one second.
        message->send(m_node, 1);
        // Called just to wait until the master has the message; the returned data is not needed.
        posted(message->uuid());
        QTRY_COMPARE_WITH_TIMEOUT(timedOut.count(), 1, 5000);
        QTRY_VERIFY(message.isNull());
    }

    void cancelled()
    {
        QPointer<Message> message = new Message;
        message->initWithStyle(Message::STYLE_QUESTION, "Update", "Install now?");
        message->send(m_node, 60);
        // Copied because the message may be gone by the time the filter below compares it.
        const QString uuid = message->uuid().toString();
        posted(message->uuid());
        message->cancel();
        QVERIFY(!m_master
                     ->waitFor("message-cancelled",
                               [&](const QJsonObject& e) { return e.value("uuid") == uuid; })
                     .isEmpty());
        QTRY_VERIFY(message.isNull());

        // Cancelling after the answer sends nothing.
        message = new Message;
        message->initWithStyle(Message::STYLE_QUESTION, "Update", "Install now?");
        message->send(m_node, 60);
        posted(message->uuid());
        QVERIFY(m_master->commandDone("accept " + message->uuid().toString() + " yes"));
        // Once answered, the message may be deleted already or still exist as done; both are fine
        // here.
        QTRY_VERIFY(message.isNull() || message->isDone());
        // The cancellation above is already among the recorded calls, so the count is compared
        // with itself later and not with zero.
        const int cancels = m_master->rpcCalls("cancelMessage").size();
        if (message)
            message->cancel();
        QTest::qWait(200);
        QCOMPARE(m_master->rpcCalls("cancelMessage").size(), cancels);
    }

    void withoutMasterItTimesOut()
    {
        QPointer<Message> message = new Message;
        message->initWithStyle(Message::STYLE_QUESTION, "Update", "Install now?");
        QSignalSpy timedOut(message.data(), &Message::timeout);
        QTest::ignoreMessage(QtWarningMsg, "message::send; master is NULL, discarding");
        message->send(QSharedPointer<Node>(), 60);
        // Checked without waiting: with a null master, timeout is emitted before send() returns.
        // The deletion may follow later.
        QCOMPARE(timedOut.count(), 1);
        QTRY_VERIFY(message.isNull());
    }

private:
    // The message as the master received it.
    QVariantMap posted(const QUuid& uuid)
    {
        // The master serves all tests of this class, so the uuid picks out the right message. If
        // the event holds no message, the result is an empty map and the callers' comparisons
        // fail.
        const QJsonObject event = m_master->waitFor("message-posted", [&](const QJsonObject& e) {
            return e.value("message").toObject().value("uuid") == uuid.toString();
        });
        return event.value("message").toObject().toVariantMap();
    }

    QTemporaryDir m_dir;
    // Owned by the test; created in initTestCase() and deleted in cleanupTestCase().
    LocalPellor* m_master = nullptr;
    QSharedPointer<Node> m_node;
};

ORVANE_TEST_MAIN(TestMessage)
#include "tst_message.moc"
