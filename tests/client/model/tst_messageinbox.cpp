#include "TestMain.h"

#include "StandInNode.h"

#include "LogCapture.h"

#include "ClientMessage.h"
#include "MessageInbox.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Builds one list element as JSON text; message("{A}") gives uuid {A}, subject "subject" and code
// 402. Nothing is escaped, so a quote or backslash in an argument would break the JSON.
QString message(const QString& uuid, const QString& subject = "subject")
{
    return QString("{\"uuid\":\"%1\",\"subject\":\"%2\",\"code\":402}").arg(uuid, subject);
}

}

// The inbox against a master stand-in on 127.0.0.1.
class TestMessageInbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_master = connectTo(m_masterStandIn);
        QVERIFY(m_master);
    }
    void cleanupTestCase()
    {
        m_master.reset();
        m_masterStandIn.reset();
    }

    // The first list is asked for 5 s after the master is bound.
    void firstFetchAfterFiveSeconds()
    {
        MessageInbox inbox;
        // Taken before binding, so that getMessages calls logged by earlier tests cannot match.
        const int from = m_masterStandIn->events().size();
        // The stand-in stamps its events on the same monotonic clock.
        QElapsedTimer clock;
        clock.start();
        // An absolute reading of the monotonic clock, so that it can be subtracted from the "t" of
        // an event.
        const qint64 bound = clock.msecsSinceReference();
        inbox.setMaster(m_master);
        const QJsonObject call = m_masterStandIn->waitFor("rpc", isCall("getMessages"), 9000, from);
        QVERIFY(!call.isEmpty());
        QCOMPARE(call.value("params").toArray(), QJsonArray());
        // Coarse timers may fire 5 % early; the upper bound only guards
        // against a fetch that waits for something else.
        const qint64 after = qint64(call.value("t").toDouble()) - bound;
        // Five seconds less 5 % is 4750 ms, which leaves 50 ms below it for rounding and delays
        // between the two readings.
        QVERIFY2(after >= 4700 && after <= 6500, qPrintable(QString::number(after)));
    }

    // "messagesChanged" from the master fetches the list: besides the first
    // fetch 5 s after binding, which it does not replace. Counted, not timed:
    // on a loaded machine the notification may come after the timer.
    void notificationFetches()
    {
        MessageInbox inbox;
        QSignalSpy updated(&inbox, &MessageInbox::updated);
        // Set before binding, so that {A} is in the answer whichever of the two fetches comes
        // first.
        QVERIFY(m_masterStandIn->commandDone("messages [" + message("{A}") + "]"));
        const int from = m_masterStandIn->events().size();
        inbox.setMaster(m_master);
        QVERIFY(m_masterStandIn->commandDone("notify messagesChanged []"));
        // One "updated" belongs to the timer's fetch and one to the notification's, in either
        // order.
        QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 2, 30000);
        QCOMPARE(OrvaneTest::rpcCalls(*m_masterStandIn, "getMessages", from).size(), 2);
        // Both answers name {A}, and the second must not add it again.
        QCOMPARE(inbox.messages().size(), 1);
        QCOMPARE(inbox.messages().at(0)->code(), 402);
    }

    // New messages are announced before "updated" and removed ones after it, so a listener to
    // "updated" can already look up what was added.
    void newAndDeletedInOrder()
    {
        MessageInbox inbox;
        QStringList seen;
        QVERIFY(bind(inbox));
        // Recording starts after bind(), which keeps the "updated" of the timer's fetch out of the
        // expected lists.
        record(inbox, seen);
        QVERIFY(fetch(inbox, {message("{A}"), message("{B}", "first")}));
        QCOMPARE(seen, (QStringList {"new:{A}", "new:{B}", "updated"}));
        const ClientMessagePtr b = inbox.messageWithUuid("{B}");

        seen.clear();
        QVERIFY(fetch(inbox, {message("{B}", "changed"), message("{C}")}));
        QCOMPARE(seen, (QStringList {"new:{C}", "updated", "deleted:{A}"}));
        // A uuid already held keeps its object and its first content: the subject "changed" in the
        // second list is dropped, and pointers handed out earlier stay valid.
        QCOMPARE(inbox.messageWithUuid("{B}").data(), b.data());
        QCOMPARE(b->subject(), QString("first"));
        QCOMPARE(uuids(inbox), (QStringList {"{B}", "{C}"}));
    }

    // A list that names one uuid three times: the first element stands,
    // and the others are one warning with their count.
    void repeatedUuidKeepsTheFirst()
    {
        MessageInbox inbox;
        QStringList seen;
        QVERIFY(bind(inbox));
        record(inbox, seen);
        LogCapture log;
        // An expected warning that does not come fails the test. {D} is named three times, so two
        // elements are surplus and the count in the text is 2.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("second message with uuid: \"\\{D\\}\" \\(2 times in this answer\\)$"));
        QVERIFY(fetch(inbox, {message("{D}", "one"), message("{D}", "two"), message("{D}", "three")}));
        QCOMPARE(log.warnings().filter("second message").size(), 1);
        QCOMPARE(seen, (QStringList {"new:{D}", "updated"}));
        QCOMPARE(inbox.messageWithUuid("{D}")->subject(), QString("one"));
        seen.clear();
        QVERIFY(fetch(inbox, {}));
        // One message was held for the three elements, so there is one deletion.
        QCOMPARE(seen, (QStringList {"updated", "deleted:{D}"}));
    }

    // Messages posted locally are not measured against the master's list: neither a list without
    // them nor an answer that is no list removes them. Accepting one deletes it at once.
    void localMessages()
    {
        MessageInbox inbox;
        QStringList seen;
        QVERIFY(bind(inbox));
        record(inbox, seen);
        const ClientMessagePtr local = ClientMessage::createCriticalNotice("Files", "Unreadable");
        inbox.postLocalMessage(local);
        QVERIFY(local->isLocal());
        QCOMPARE(seen, QStringList {"new:" + local->uuid()});
        QVERIFY(fetch(inbox, {message("{E}")}));
        QVERIFY(fetch(inbox, {}));
        // The answer is an object instead of a list. The inbox still sends "updated", on which
        // fetch() waits, and leaves what it holds alone.
        QVERIFY(fetch(inbox, QStringList() << "{\"not\":\"a list\"}", false));
        QCOMPARE(inbox.messages(), QList<ClientMessagePtr> {local});

        const int from = m_masterStandIn->events().size();
        seen.clear();
        inbox.accept(local->uuid(), "yes");
        QCOMPARE(seen, QStringList {"deleted:" + local->uuid()});
        QVERIFY(inbox.messages().isEmpty());
        // Nothing went to the master: the next call it sees is the probe.
        m_master->call("echo", {"probe"});
        // Heartbeats can come at any moment and are skipped, or one of them could be taken for the
        // probe.
        const QJsonObject next = m_masterStandIn->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") != "heartbeat"
                                                      && e.value("method") != "heartbeatFrom"; },
            5000, from);
        QCOMPARE(next.value("method").toString(), QString("echo"));
    }

    void acceptSendsUuidAndTag()
    {
        MessageInbox inbox;
        QVERIFY(bind(inbox));
        QVERIFY(fetch(inbox, {message("{F}")}));
        const int from = m_masterStandIn->events().size();
        inbox.accept("{F}", "no");
        const QJsonObject accepted = m_masterStandIn->waitFor("message-accept", {}, 5000, from);
        QCOMPARE(accepted.value("uuid").toString(), QString("{F}"));
        QCOMPARE(accepted.value("tag").toString(), QString("no"));
        // Accepting a message of the master does not remove it here, unlike a local one.
        QVERIFY(inbox.messageWithUuid("{F}"));

        // Two warnings for one call: the lookup reports the unknown id first, then accept() does.
        QTest::ignoreMessage(QtWarningMsg,
                             "MessageInbox::messageWithUuid: => no message with id: \"{Z}\"");
        QTest::ignoreMessage(QtWarningMsg, "MessageInbox::accept: => unknown message id \"{Z}\"");
        inbox.accept("{Z}", "yes");

        // Without a master the message is still found, so the only warning is about the missing
        // master, and the message stays.
        inbox.setMaster(QSharedPointer<Node>());
        QTest::ignoreMessage(QtWarningMsg, "MessageInbox::accept: => master is NULL: tag: \"yes\"");
        inbox.accept("{F}", "yes");
        QVERIFY(inbox.messageWithUuid("{F}"));
    }

    // Held messages outlive their master; the next master's first list
    // decides about them.
    void newMasterRemovesWhatItLacks()
    {
        MessageInbox inbox;
        QStringList seen;
        QVERIFY(bind(inbox));
        record(inbox, seen);
        QVERIFY(fetch(inbox, {message("{G}"), message("{H}")}));
        const ClientMessagePtr local = ClientMessage::createInfoNotice("Local", "kept");
        inbox.postLocalMessage(local);

        std::unique_ptr<LocalPellor> otherStandIn;
        const QSharedPointer<Node> other = connectTo(otherStandIn);
        QVERIFY(other);
        QVERIFY(otherStandIn->commandDone("messages [" + message("{H}") + "]"));
        inbox.setMaster(other);
        // Drops whatever the change of master itself may have recorded; only the effect of the new
        // list is compared.
        seen.clear();
        QVERIFY(otherStandIn->commandDone("notify messagesChanged []"));
        // {H} is in both lists and causes no signal, {G} is only in the old one, and the local
        // message is not touched.
        QTRY_COMPARE(seen, (QStringList {"updated", "deleted:{G}"}));
        // The inbox is expected in uuid order. The local uuid differs from run to run and may sort
        // before or after {H}, so the expected list is sorted too.
        QCOMPARE(uuids(inbox), uuidsSorted({"{H}", local->uuid()}));
        inbox.setMaster(QSharedPointer<Node>());
    }

    // A lost connection unbinds the master.
    void masterDisconnectUnbinds()
    {
        std::unique_ptr<LocalPellor> standIn;
        const QSharedPointer<Node> node = connectTo(standIn);
        QVERIFY(node);
        MessageInbox inbox;
        inbox.setMaster(node);
        QVERIFY(fetch(inbox, {message("{I}")}, true, standIn.get()));
        QSignalSpy gone(node.data(), &Node::disconnected);
        standIn->command("drop");
        QVERIFY(gone.wait(5000));
        QTest::ignoreMessage(QtWarningMsg, "MessageInbox::accept: => master is NULL: tag: \"yes\"");
        inbox.accept("{I}", "yes");
    }

private:
    static std::function<bool(const QJsonObject&)> isCall(const QString& method)
    {
        return [method](const QJsonObject& e) { return e.value("method") == method; };
    }

    static QSharedPointer<Node> connectTo(std::unique_ptr<LocalPellor>& standIn)
    {
        return connectToStandIn(standIn, {"--master"}, {"master"});
    }

    // Writes three signals into one list, so that their order relative to each other can be
    // compared. The list is captured by reference and must exist as long as the inbox sends
    // signals.
    static void record(MessageInbox& inbox, QStringList& seen)
    {
        connect(&inbox, &MessageInbox::newMessage, &inbox,
                [&seen](ClientMessagePtr m) { seen << "new:" + m->uuid(); });
        connect(&inbox, &MessageInbox::messageDeleted, &inbox,
                [&seen](ClientMessagePtr m) { seen << "deleted:" + m->uuid(); });
        connect(&inbox, &MessageInbox::updated, &inbox, [&seen] { seen << "updated"; });
    }

    // Binds the master and waits out the fetch that follows 5 s later, so
    // that it cannot come between a test's own fetches.
    bool bind(MessageInbox& inbox)
    {
        if (!m_masterStandIn->commandDone("messages []"))
            return false;
        QSignalSpy updated(&inbox, &MessageInbox::updated);
        inbox.setMaster(m_master);
        // Nine seconds leave room for the five of the timer; false means that no fetch was
        // completed.
        return updated.wait(9000);
    }

    // Sets the master's list and has the inbox fetch it.
    bool fetch(MessageInbox& inbox, const QStringList& elements, bool asList = true,
               LocalPellor* standIn = nullptr)
    {
        LocalPellor* master = standIn ? standIn : m_masterStandIn.get();
        // With asList false the first element is sent as it stands, which lets a test give an
        // answer that is no list.
        const QString json = asList ? "[" + elements.join(",") + "]" : elements.value(0);
        if (!master->commandDone("messages " + json))
            return false;
        // Made before the request, so that the answer cannot slip past it.
        QSignalSpy updated(&inbox, &MessageInbox::updated);
        inbox.refreshMessages();
        return updated.wait(5000);
    }

    static QStringList uuids(const MessageInbox& inbox)
    {
        QStringList list;
        for (const ClientMessagePtr& m : inbox.messages())
            list << m->uuid();
        return list;
    }
    static QStringList uuidsSorted(QStringList list)
    {
        list.sort();
        return list;
    }

    // Declared first and so destroyed last, after everything that may use the settings file in it.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    QSharedPointer<Node> m_master;
};

ORVANE_TEST_MAIN(TestMessageInbox)
#include "tst_messageinbox.moc"
