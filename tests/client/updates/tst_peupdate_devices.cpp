/*
 * Runs an update restored from a saved record against three local players and checks both the
 * object's state and what the players say they received. addDevice fills a map from device id to
 * state, begin offers the files through the HTTP server and starts the poll timer, and the answers
 * move each state on until commit or abort. The players and the server live for the whole class,
 * while each test restores its own update from the shared record. init clears the players'
 * prepared states and events, so a test must set its states before it calls begin.
 */
#include "TestMain.h"

#include "LocalPellor.h"
#include "PEUpdateTestSupport.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PEUpdate.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "upnp/HTTPServer.h"
#include "util/Platform.h"
#include "util/Settings.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

// A firmware update walked through with stand-in players of its revision on
// 127.0.0.1: which devices take part, "beginUpdate" as the players read it,
// the "updateStatus" polls, commit, abort and answers that must change
// nothing.
class TestPEUpdateDevices : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Different letters and lengths make swapped or cut files show up in the check of what the
    // players were offered.
    QByteArray m_kernel = QByteArray(70001, 'k');
    QByteArray m_rootfs = QByteArray(120003, 'r');
    QByteArray m_record;
    std::unique_ptr<HTTPServer> m_server;
    // Two players older than the update and one already at its version.
    std::unique_ptr<LocalPellor> m_older1;
    std::unique_ptr<LocalPellor> m_older2;
    std::unique_ptr<LocalPellor> m_current;

    // The files stay on disk when an update is destroyed, so one record can serve test after test.
    std::unique_ptr<PEUpdate> restoredUpdate() { return PEUpdateTest::restore(m_record); }
    static QUuid idOf(const LocalPellor& pellor) { return QUuid(pellor.uuid()); }
    static int countOf(LocalPellor& pellor, const QString& event)
    {
        int n = 0;
        for (const QJsonObject& e : pellor.events())
            n += e.value("event") == event ? 1 : 0;
        return n;
    }
    static void answer(PEUpdate& update, const QVariant& userData, const QVariant& v)
    {
        // Called by name through the meta-object, so the slot need not be public. In the same
        // thread the call is direct, and its effect can be checked as soon as this returns. A
        // failed check leaves only this helper; the calling test runs on but is marked as failed.
        QVERIFY(QMetaObject::invokeMethod(&update, "onGotUpdateStatus", Q_ARG(QVariant, userData),
                                          Q_ARG(QVariant, v)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 5000);
        m_record = PEUpdateTest::downloadedRecord(m_kernel, m_rootfs);
        // Stops early if the record cannot be restored, before any player is started.
        QVERIFY(restoredUpdate());

        // Port 0 lets the system pick a free port, so the real number has to be asked for after
        // the start.
        m_server.reset(new HTTPServer(QHostAddress(QHostAddress::LocalHost), 0));
        m_server->start();
        QVERIFY(m_server->port() > 0);

        const QStringList revision {"--hardware-version", "R"};
        // 1.9.100 and 1.9.9 sort differently as text and as numbers, but both must count as older
        // than 2.0.
        m_older1.reset(new LocalPellor(revision + QStringList {"--software-version", "1.9.100"}));
        m_older2.reset(new LocalPellor(revision + QStringList {"--software-version", "1.9.9"}));
        m_current.reset(new LocalPellor(revision + QStringList {"--software-version", "2.0.0"}));
        for (LocalPellor* p : {m_older1.get(), m_older2.get(), m_current.get()})
            QVERIFY(p->isReady());
        // The update is 2.0: 1.9.100 and 1.9.9 are older, 2.0.0 is not.
        QVERIFY(UpdateTestPlayers::registered(*m_older1, "1.9.100"));
        QVERIFY(UpdateTestPlayers::registered(*m_older2, "1.9.9"));
        QVERIFY(UpdateTestPlayers::registered(*m_current, "2.0.0"));
    }

    void cleanupTestCase()
    {
        m_older1.reset();
        m_older2.reset();
        m_current.reset();
        m_server.reset();
    }

    void init()
    {
        for (LocalPellor* p : {m_older1.get(), m_older2.get(), m_current.get()}) {
            // The states are emptied first and the events cleared last, so nothing recorded by the
            // command is left for the test.
            QVERIFY(p->commandDone("update-states []"));
            p->clear();
        }
    }

    void beginPollCommit()
    {
        std::unique_ptr<PEUpdate> update = restoredUpdate();
        QVERIFY(update);
        for (const QUuid& id : {idOf(*m_older1), idOf(*m_older2), idOf(*m_current)})
            update->addDevice(NodeFactory::instance()->getNode(id));
        // All three were added, but the player already at 2.0.0 is left out. The others start at
        // state 0.
        QCOMPARE(update->devices.keys().toSet(), (QSet<QUuid> {idOf(*m_older1), idOf(*m_older2)}));
        QCOMPARE(update->devices.value(idOf(*m_older1)), 0);
        QCOMPARE(update->devices.value(idOf(*m_older2)), 0);

        // This player needs two polls to reach 100, which gives the timing check below at least
        // one interval to measure. The other fails with its first answer.
        QVERIFY(m_older1->commandDone(R"(update-states [[2, "", 40], [100, "", 100]])"));
        QVERIFY(m_older2->commandDone(R"(update-states [[-11, "flash failed", 0]])"));
        // A device gone before the start gets nothing and leaves at the next poll.
        const QUuid gone = QUuid::createUuid();
        // Put straight into the map, because there is no node that could be handed to addDevice.
        update->devices.insert(gone, 0);
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable("beginUpdateNode: unknown device \"" + gone.toString() + "\""));
        update->begin(m_server.get());
        QVERIFY(update->applying);
        QVERIFY(update->pollTimer.isActive());

        const QString base = QString("http://127.0.0.1:%1/R/").arg(m_server->port());
        for (LocalPellor* p : {m_older1.get(), m_older2.get()}) {
            const QJsonObject begun = p->waitFor("update-begun");
            QVERIFY(!begun.isEmpty());
            // An empty text means that everything matched; otherwise it says what was wrong and
            // becomes the failure message.
            const QString wrong = PEUpdateTest::wrongInBegun(begun, base, m_kernel, m_rootfs);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }

        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("PEUpdate::pollDeviceStatus: remove missing device: \""
                                        + gone.toString() + "\""));
        // A pattern is used because the device's id stands in the middle of the message.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("got failure status from device: .* -11 \"flash failed\""));
        // 15 seconds leaves room for three polls at 4000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(update->devices.value(idOf(*m_older2)), -11, 15000);
        QVERIFY(!update->devices.contains(gone));
        QTRY_COMPARE_WITH_TIMEOUT(update->devices.value(idOf(*m_older1)), 100, 15000);
        // The states are now 100 and -11: a failed device does not hold up the others.
        QVERIFY(update->readyToCommit());

        // Polls 4000 ms apart.
        QList<qint64> times;
        const QList<QJsonObject> events = m_older1->events();
        const QList<qint64> at = m_older1->eventTimes();
        // Events and times are parallel lists, so the same index gives the moment of a poll.
        for (int i = 0; i < events.size(); ++i) {
            if (events.at(i).value("event") == "rpc"
                && events.at(i).value("method") == "updateStatus")
                times << at.at(i);
        }
        QVERIFY(times.size() >= 2);
        // Gaps from 3500 to 4500 ms pass; 4300 is accepted and 4600 is not.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(qAbs(times.at(i) - times.at(i - 1) - 4000) <= 500,
                     qPrintable(QString::number(times.at(i) - times.at(i - 1))));
        QCOMPARE(countOf(*m_current, "update-begun"), 0);

        // The warning is for the player at -11, which must be passed over while the one at 100 is
        // committed.
        QTest::ignoreMessage(QtWarningMsg, "commit PEUpdate::commit: node not in correct state");
        update->commit();
        QVERIFY(!m_older1->waitFor("update-committed").isEmpty());
        QVERIFY(!update->applying);
        QVERIFY(!update->pollTimer.isActive());
        // Commit keeps the devices in the map, unlike abort, which empties it.
        QCOMPARE(update->devices.size(), 2);
        // Whatever was sent to the failed device has arrived by now.
        QVERIFY(m_older2->commandDone("update"));
        QCOMPARE(m_older2->rpcCalls("commitUpdate").size(), 0);
        QCOMPARE(m_current->rpcCalls("commitUpdate").size(), 0);
    }

    void readyToCommit_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("ready");
        QTest::newRow("100 and -11") << QList<int> {100, -11} << true;
        // State 2 means that the device is still busy, so one device at 100 is not enough.
        QTest::newRow("100 and 2") << QList<int> {100, 2} << false;
        QTest::newRow("0") << QList<int> {0} << false;
        // An empty map must not pass just because no device in it is unfinished.
        QTest::newRow("no devices") << QList<int> {} << false;
    }
    void readyToCommit()
    {
        QFETCH(QList<int>, states);
        PEUpdate update("R");
        // Random ids keep the entries apart, so two equal states would still be two devices.
        for (int state : states)
            update.devices.insert(QUuid::createUuid(), state);
        QTEST(update.readyToCommit(), "ready");
    }

    void abortAndLateAnswers()
    {
        std::unique_ptr<PEUpdate> update = restoredUpdate();
        update->addDevice(NodeFactory::instance()->getNode(idOf(*m_older1)));
        update->addDevice(NodeFactory::instance()->getNode(idOf(*m_older2)));
        update->begin(m_server.get());
        QVERIFY(!m_older1->waitFor("update-begun").isEmpty());

        // Answers that are not a list of a state and a message change nothing.
        const QString id1 = idOf(*m_older1).toString();
        // The text "100" could be turned into a number and the one-item list lacks its message,
        // yet neither may set a state.
        const QVariantList malformed {QVariant(), 5, QString("100"), QVariantList {100},
                                      QVariantMap {{"state", 100}}};
        for (const QVariant& v : malformed)
            answer(*update, id1, v);
        QCOMPARE(update->devices.value(idOf(*m_older1)), 0);
        // An answer for an unknown id must not add a device.
        answer(*update, QUuid::createUuid().toString(), QVariantList {100, ""});
        QCOMPARE(update->devices.size(), 2);
        // A well-formed answer sent the same way does take effect, which shows that the ones
        // before were refused and not lost.
        answer(*update, id1, QVariantList {7, "writing"});
        QCOMPARE(update->devices.value(idOf(*m_older1)), 7);

        update->abort();
        QVERIFY(update->devices.isEmpty());
        QVERIFY(!update->applying);
        QVERIFY(!m_older1->waitFor("update-aborted").isEmpty());
        QVERIFY(!m_older2->waitFor("update-aborted").isEmpty());
        // A late answer does not bring a device back.
        answer(*update, id1, QVariantList {100, ""});
        QVERIFY(update->devices.isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "pollDeviceStatus: devices empty, stopping");
        // abort leaves the timer running until the next poll finds the map empty, so the wait has
        // to be longer than the 4000 ms interval.
        QTRY_VERIFY_WITH_TIMEOUT(!update->pollTimer.isActive(), 6000);
        QCOMPARE(m_current->rpcCalls("abortUpdate").size(), 0);
    }

    void destroyedWhileApplying()
    {
        std::unique_ptr<PEUpdate> update = restoredUpdate();
        update->addDevice(NodeFactory::instance()->getNode(idOf(*m_older2)));
        update->begin(m_server.get());
        QVERIFY(!m_older2->waitFor("update-begun").isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "update destroyed during update process, aborting");
        // Destroying the update in mid-course has to tell the player, or it would be left waiting
        // for a commit.
        update.reset();
        QVERIFY(!m_older2->waitFor("update-aborted").isEmpty());

        // Without devices nothing starts.
        PEUpdate idle("R");
        QTest::ignoreMessage(QtWarningMsg,
                             "Update::begin for \"R\" , but no devices are registered");
        idle.begin(m_server.get());
        // With no devices, begin must return before it sets the flag or starts the timer.
        QVERIFY(!idle.applying);
        QVERIFY(!idle.pollTimer.isActive());
    }

    // Files that are not downloaded and checked are never offered.
    void unverifiedFilesNotOffered()
    {
        PEUpdate update("R");
        // The fields are set by hand to describe version 2.0 with no files behind it. The version
        // makes the 1.9.100 player count as older, so it is accepted as a device.
        update.version = "2.0";
        update.complete = true;
        update.addDevice(NodeFactory::instance()->getNode(idOf(*m_older1)));
        QCOMPARE(update.devices.size(), 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("beginUpdateNode: firmware files not"));
        update.begin(m_server.get());
        update.abort();
        QVERIFY(!m_older1->waitFor("update-aborted").isEmpty());
        // Waiting for the abort first gives an offer sent by begin time to appear, so a count of 0
        // means more than that nothing had arrived yet.
        QCOMPARE(countOf(*m_older1, "update-begun"), 0);
    }
};

ORVANE_TEST_MAIN(TestPEUpdateDevices)
#include "tst_peupdate_devices.moc"
