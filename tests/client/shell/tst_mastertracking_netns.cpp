#include "TestMain.h"
#include "TestNetwork.h"

#include "Application.h"
#include "ClientDb.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DCViewController.h"
#include "DatabasePaths.h"
#include "DbReplicationClient.h"
#include "Discovery.h"
#include "FailedToPlayDialog.h"
#include "LogCapture.h"
#include "Logging.h"
#include "MainWindowTestSupport.h"
#include "MessageInbox.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Platform.h"
#include "Room.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "StatusReport.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using namespace Settings;

namespace {

const QStringList MASTER_QUICK {"--interval", "1000", "--quiet"};

// The calls a stand-in had from the client's host.
int callsFrom(StandIn& standIn, const QString& peer)
{
    int n = 0;
    for (const QJsonObject& e : standIn.events())
        n += e.value("event") == "rpc" && e.value("peer") == peer;
    return n;
}

// Whether the node factory refused announcements of the id: it keeps such
// ids out for a while and lists them in its status report.
bool refusedByFactory(const QUuid& id)
{
    const QJsonArray items
        = QJsonDocument::fromJson(StatusReport::generateReport()).object().value("items").toArray();
    for (const QJsonValue& item : items) {
        if (item.toObject().value("label") != "NodeFactory")
            continue;
        for (const QJsonValue& entry : item.toObject().value("blacklist").toArray()) {
            if (entry.toObject().value("node") == id.toString())
                return true;
        }
    }
    return false;
}

QString messageJson(const QString& uuid, int code, int style, const QString& origin)
{
    const QVariantMap map {{"uuid", uuid}, {"origin", origin}, {"subject", "Subject " + uuid},
        {"body", "Body"}, {"code", code}, {"style", style}};
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList {map}).toJson(QJsonDocument::Compact));
}

}

// The main window on h1 with the master stand-in, players and a second
// master on h2 to h4.
class TestMasterTracking : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    MainWindowTest::RecordingPieces m_pieces;
    int m_databases = 0;

    DCMainWindow::DCMainWindowPrivate* d() { return DCMainWindow::instance()->privatePart(); }

    StandIn* master(const QString& host, const QStringList& more = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("master%1.db").arg(++m_databases));
        return new StandIn(m_net, host,
            QStringList {"--master", "--name", "Kitchen", "--database", path} + MASTER_QUICK + more);
    }

    StandIn* player(const QString& host, const QString& name)
    {
        return new StandIn(m_net, host, QStringList {"--name", name} + MASTER_QUICK);
    }

    // Waits until the window took the master into use.
    bool waitForMaster(int timeoutMs = 20000)
    {
        QSignalSpy got(DCMainWindow::instance(), &DCMainWindow::gotMaster);
        return d()->replicationClient || got.wait(timeoutMs);
    }

    // The text the library area shows in place of the library, if any.
    QString libraryMessage()
    {
        QStackedWidget* stack = DCMainWindow::instance()->controller()->widget();
        QWidget* page = stack ? stack->currentWidget() : nullptr;
        QLabel* label = page ? page->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
        return label ? label->text() : QString();
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        MainWindowTest::initSettings(m_dir.path());
        setValue<int>(SECTION_DESKTOP + NO_MASTER_ALERT_TIMEOUT, 300);
        ShellPieces::setInstance(&m_pieces);
    }

    void init()
    {
        m_pieces.reset();
        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, true);
        setValue<QString>(SECTION_GENERAL + ROOM_NAME, QString());
        setValue<QString>(SECTION_DESKTOP + LAST_SELECTED_ROOM, QString());
    }

    void cleanup()
    {
        delete DCMainWindow::existingInstance();
        // The failed-to-play dialogs are windows of their own.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<FailedToPlayDialog*>(w))
                delete w;
        }
    }

    void cleanupTestCase()
    {
        ShellPieces::setInstance(nullptr);
    }

    // A master asking for a newer client is warned of, then used all the
    // same; without the property nothing is shown.
    void foundMaster_data()
    {
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<bool>("warned");
        const int next = Application::revision() + 1;
        QTest::newRow("newer client required")
            << QStringList {"--info", QStringLiteral("{\"minimum-client-version\": %1}").arg(next)} << true;
        QTest::newRow("ours is enough")
            << QStringList {"--info",
                   QStringLiteral("{\"minimum-client-version\": %1}").arg(Application::revision())}
            << false;
        QTest::newRow("absent") << QStringList() << false;
    }

    void foundMaster()
    {
        QFETCH(QStringList, more);
        QFETCH(bool, warned);
        DCMainWindow::instance();
        QScopedPointer<StandIn> kitchen(master("h2", more));
        QVERIFY(waitForMaster());
        const QString box = QStringLiteral("warning:Client update required|Your Orvane client is out of "
                                           "date, please upgrade to a newer version.");
        QCOMPARE(m_pieces.calls.contains(box), warned);
        QVERIFY(d()->replicationClient);
        QCOMPARE(d()->replicationClient->master(), d()->discovery->master());
        QVERIFY(!d()->noMasterTimer->isActive());
        kitchen->waitFor("http-get", {}, 20000);
        kitchen->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "getMessages"; }, 20000);
        kitchen->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "sourceMaskForUser"; }, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(d()->cloneDone, 20000);
    }

    // The room of last time is selected as soon as the master is in use;
    // an unknown one gives way to a listed room after three seconds.
    void lastRoom()
    {
        QScopedPointer<StandIn> lounge(player("h3", "Lounge"));
        QScopedPointer<StandIn> hall(player("h4", "Hall"));
        const QUuid hallId(hall->uuid());
        setValue<QString>(SECTION_GENERAL + ROOM_NAME, hallId.toString());
        DCMainWindow::instance();
        Room* room = DCMainWindow::instance()->controller()->room();
        QTRY_VERIFY_WITH_TIMEOUT(NodeFactory::instance()->getNode(hallId)
                                     && NodeFactory::instance()->getNode(QUuid(lounge->uuid())),
            15000);
        QScopedPointer<StandIn> kitchen(master("h2"));
        QVERIFY(waitForMaster());
        QVERIFY(room->node());
        QCOMPARE(room->node()->id(), hallId);
        delete DCMainWindow::existingInstance();
        kitchen.reset();
        kitchen.reset(master("h2"));

        setValue<QString>(SECTION_DESKTOP + LAST_SELECTED_ROOM, QString());
        setValue<QString>(SECTION_GENERAL + ROOM_NAME, QUuid::createUuid().toString());
        DCMainWindow::instance();
        room = DCMainWindow::instance()->controller()->room();
        QVERIFY(waitForMaster());
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY_WITH_TIMEOUT(room->node(), 15000);
        QVERIFY(since.elapsed() >= 2000);
    }

    // Losing the master, said goodbye or gone without a word, releases it
    // all, then names it in the no-master text; a new master brings the
    // library back.
    void lostMaster_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("byebye") << false;
        QTest::newRow("killed") << true;
    }

    void lostMaster()
    {
        QFETCH(bool, killed);
        DCMainWindow::instance();
        QScopedPointer<StandIn> kitchen(master("h2"));
        QVERIFY(waitForMaster());
        QTRY_VERIFY_WITH_TIMEOUT(d()->cloneDone, 20000);
        QVERIFY(DBase::isInited());

        QSignalSpy lost(d()->discovery, &Discovery::lostMaster);
        if (killed)
            kitchen->kill();
        kitchen.reset();
        QVERIFY(lost.count() || lost.wait(60000));
        QVERIFY(!d()->replicationClient);
        QCOMPARE(DCMainWindow::instance()->controller()->currentUser(), -1);
        QVERIFY(!DBase::isInited());
        QTRY_VERIFY2(libraryMessage().startsWith(QLatin1String("Your master Pellor was not found.")),
            qPrintable(libraryMessage()));
        QVERIFY(libraryMessage().contains(QLatin1String("your master Pellor, named Kitchen, is plugged")));
        QVERIFY(!d()->noMasterTimer->isActive());

        QScopedPointer<StandIn> again(master("h3"));
        QVERIFY(waitForMaster());
        QVERIFY(d()->replicationClient);
        QTRY_VERIFY_WITH_TIMEOUT(libraryMessage().isEmpty(), 10000);
    }

    // The alert timer: nothing before a first run, kept running under an
    // open wizard, restarted while a master dialog is up, and the
    // no-network text when the chosen interface is down.
    void alertTimer()
    {
        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, false);
        DCMainWindow::instance();
        QVERIFY(!d()->noMasterTimer->isActive());
        delete DCMainWindow::existingInstance();

        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, true);
        m_pieces.wizardOpen = true;
        DCMainWindow::instance();
        QVERIFY(d()->noMasterTimer->isActive());
        QSignalSpy fired(d()->noMasterTimer, &QTimer::timeout);
        QVERIFY(fired.wait(5000));
        QVERIFY(fired.wait(5000));
        QVERIFY(d()->noMasterTimer->isActive());
        QVERIFY(libraryMessage().isEmpty());

        m_pieces.wizardOpen = false;
        m_pieces.dialogUp = true;
        QVERIFY(fired.wait(5000));
        QCoreApplication::processEvents();
        QVERIFY(d()->noMasterTimer->isActive());
        QVERIFY(libraryMessage().isEmpty());

        m_pieces.dialogUp = false;
        QTRY_VERIFY(!libraryMessage().isEmpty());
        QVERIFY(libraryMessage().startsWith(QLatin1String("Your master Pellor was not found.")));
        QVERIFY(libraryMessage().contains(QLatin1String("your master Pellor is plugged")));
        QVERIFY(!d()->noMasterTimer->isActive());

        // The chosen interface set down: no network.
        QVERIFY(m_net.setLink(m_net.localHost(), 0, false));
        setValue<int>(SECTION_NETWORK + SSDP_IFACE_INDEX,
            QNetworkInterface::interfaceIndexFromName(TestNetwork::interfaceName(0)));
        d()->onUpdateNetworkConfigurations();
        QTRY_VERIFY(libraryMessage().startsWith(QLatin1String("Trying to connect to your network...")));
        QVERIFY(m_net.setLink(m_net.localHost(), 0, true));
        setValue<int>(SECTION_NETWORK + SSDP_IFACE_INDEX, -1);
    }

    // The master's messages: notices of the current room are asked or
    // shown and answered; failed tracks of the current room get their
    // dialog; other rooms' messages and other codes nothing.
    void messages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("tag");
        const int yes = QMessageBox::Yes;
        const int no = QMessageBox::No;
        QTest::newRow("402 question yes") << 402 << 1 << "room" << yes << "question:Subject M" << "yes";
        QTest::newRow("402 question no") << 402 << 3 << "room" << no << "question:Subject M" << "no";
        QTest::newRow("402 information") << 402 << 0 << "room" << no << "information:Subject M" << "yes";
        QTest::newRow("402 other room") << 402 << 1 << "other" << yes << "" << "";
        QTest::newRow("402 no room node") << 402 << 1 << "none" << yes << "" << "";
        QTest::newRow("400 failed") << 400 << 0 << "room" << yes << "failed-to-play" << "";
        QTest::newRow("401 failed") << 401 << 0 << "room" << yes << "failed-to-play" << "";
        QTest::newRow("401 other room") << 401 << 0 << "other" << yes << "" << "";
        QTest::newRow("500") << 500 << 1 << "room" << yes << "" << "";
    }

    void messages()
    {
        QFETCH(int, code);
        QFETCH(int, style);
        QFETCH(QString, origin);
        QFETCH(int, answer);
        QFETCH(QString, expected);
        QFETCH(QString, tag);
        m_pieces.answer = QMessageBox::StandardButton(answer);
        const bool noRoom = origin == QLatin1String("none");
        // Without any player no room is chosen after the master is found.
        QScopedPointer<StandIn> lounge(noRoom ? nullptr : player("h3", "Lounge"));
        const QUuid loungeId = lounge ? QUuid(lounge->uuid()) : QUuid::createUuid();
        DCMainWindow::instance();
        QScopedPointer<StandIn> kitchen(master("h2"));
        QVERIFY(waitForMaster());
        if (!noRoom) {
            QTRY_VERIFY_WITH_TIMEOUT(NodeFactory::instance()->getNode(loungeId), 15000);
            d()->selectRoom(loungeId);
        }
        const QString from = origin == QLatin1String("other") ? QUuid::createUuid().toString() : loungeId.toString();
        const int mark = kitchen->events().size();
        // A failed-to-play dialog runs modally half a second after it is
        // made, which a loaded machine may reach inside any wait of the
        // test: each one is noted and closed as soon as it is there.
        bool failedToPlay = false;
        const auto noteFailedToPlay = [&failedToPlay] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<FailedToPlayDialog*>(w)) {
                    failedToPlay = true;
                    if (dialog->isVisible())
                        dialog->reject();
                }
            }
        };
        QTimer closer;
        connect(&closer, &QTimer::timeout, noteFailedToPlay);
        closer.start(20);
        QSignalSpy arrived(d()->messageInbox, &MessageInbox::newMessage);
        kitchen->command("messages " + messageJson("M", code, style, from));
        kitchen->command("notify messagesChanged []");
        QVERIFY(arrived.wait(10000));
        // The window answered the message before the spy heard it.
        QCoreApplication::processEvents();
        noteFailedToPlay();

        QStringList shown = m_pieces.calls.filter(QRegularExpression("^(question|information):"));
        if (failedToPlay)
            shown << QStringLiteral("failed-to-play");
        QCOMPARE(shown, expected.isEmpty() ? QStringList() : QStringList {expected});
        if (!tag.isEmpty()) {
            const QJsonObject accepted = kitchen->waitFor("message-accept", {}, 10000, mark);
            QCOMPARE(accepted.value("uuid").toString(), QStringLiteral("M"));
            QCOMPARE(accepted.value("tag").toString(), tag);
        }
    }

    // A second master: the multiple-master dialog when it shares our
    // network or the current master reports one; otherwise the local
    // source is stopped and the network-change dialog opens. A current
    // master that does not answer holds the window for one RPC time-out.
    void duplicateMaster_data()
    {
        QTest::addColumn<bool>("newIsOurs");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expected");
        const QString dialog = QStringLiteral("multiple-master");
        const QStringList change {"stop-source", "network-change"};
        QTest::newRow("new one is ours") << true << "fail" << QStringList {dialog};
        QTest::newRow("current reports one") << false << "answer" << QStringList {dialog};
        QTest::newRow("neither") << false << "fail" << change;
        QTest::newRow("current silent") << false << "mute" << change;
    }

    void duplicateMaster()
    {
        QFETCH(bool, newIsOurs);
        QFETCH(QString, current);
        QFETCH(QStringList, expected);
        DCMainWindow::instance();
        QScopedPointer<StandIn> kitchen(master("h2"));
        QVERIFY(waitForMaster());
        QTRY_VERIFY_WITH_TIMEOUT(d()->cloneDone, 20000);
        const QString databaseId = d()->clientDb->networkId();
        QVERIFY(!databaseId.isEmpty());
        if (current != QLatin1String("answer")) {
            kitchen->command(current + " networkId");
            kitchen->waitFor("done", [&](const QJsonObject& e) { return e.value("command") == current; });
        }

        // When the window's handler returned, on the clock of the stand-ins' events.
        qint64 handledAt = 0;
        QObject context;
        connect(d()->discovery, &Discovery::foundDuplicateMaster, &context,
            [&] {
                QElapsedTimer now;
                now.start();
                handledAt = now.msecsSinceReference();
            });
        const int mark = kitchen->events().size();
        const QString second = newIsOurs ? databaseId : QUuid::createUuid().toString(QUuid::WithoutBraces);
        QScopedPointer<StandIn> cellar(master("h3", {"--network-id", second}));
        QSignalSpy duplicate(d()->discovery, &Discovery::foundDuplicateMaster);
        QVERIFY(duplicate.wait(30000));
        QCOMPARE(m_pieces.calls.filter(QRegularExpression("^(multiple-master|network-change|stop-source)$")),
            expected);
        if (current == QLatin1String("mute")) {
            const QJsonObject asked = kitchen->waitFor(
                "rpc", [](const QJsonObject& e) { return e.value("method") == "networkId"; }, 1000, mark);
            const qint64 held = handledAt - qint64(asked.value("t").toDouble());
            const int timeout = getValue<int>(SECTION_NETWORK + RPC_TIMEOUT);
            // The stand-in stamps the question when it reads it, which may be
            // late on a loaded machine: the window waited about the time-out,
            // not at all and not without end.
            QVERIFY2(held >= timeout / 2 && held < timeout + 10000, qPrintable(QString::number(held)));
        }
    }

    // A duplicate master the node factory does not know is only logged.
    void duplicateMasterUnknown()
    {
        DCMainWindow::instance();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^onFoundDuplicateMaster\\(\\): no node for"));
        d()->onFoundDuplicateMaster(QUuid::createUuid());
        QVERIFY(m_pieces.calls.isEmpty());
    }

    // quitOnClone before the clone quits when it completes; after it, at once.
    void quitOnClone()
    {
        DCMainWindow::instance()->quitOnClone();
        QVERIFY(d()->quitWhenCloned);
        QScopedPointer<StandIn> kitchen(master("h2"));
        // The application's own loop, as the program runs it: quit() ends it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
        watchdog.start(60000);
        QCoreApplication::exec();
        QVERIFY(watchdog.isActive());
        QVERIFY(d()->cloneDone);

        QTimer::singleShot(0, DCMainWindow::instance(), &DCMainWindow::quitOnClone);
        QElapsedTimer since;
        since.start();
        watchdog.start(60000);
        QCoreApplication::exec();
        QVERIFY(watchdog.isActive());
        QVERIFY(since.elapsed() < 30000);
    }

    // A failed clone becomes a critical notice in the inbox.
    void cloneFailure()
    {
        QScopedPointer<StandIn> kitchen(master("h2"));
        kitchen->command("fault bad-md5");
        kitchen->waitFor("done", [](const QJsonObject& e) { return e.value("command") == "fault"; });
        DCMainWindow::instance();
        QVERIFY(waitForMaster());
        QTRY_VERIFY_WITH_TIMEOUT(!d()->messageInbox->messages().isEmpty(), 30000);
        const ClientMessagePtr notice = d()->messageInbox->messages().last();
        QCOMPARE(notice->subject(), QStringLiteral("unable to join the Orvane network"));
        QCOMPARE(notice->body(), QStringLiteral("unable to join the Orvane network: unable to verify database"));
        QVERIFY(notice->isLocal());
        QVERIFY(!d()->cloneDone);
    }

    // The version of the local desktop source against ours: a box when it
    // differs or no source runs here.
    void versionsMatch_data()
    {
        QTest::addColumn<QString>("sourceVersion");
        QTest::addColumn<bool>("boxed");
        QTest::newRow("not running") << "" << true;
        QTest::newRow("same") << Application::softwareVersion() << false;
        QTest::newRow("other") << "1.0.1" << true;
    }

    void versionsMatch()
    {
        QFETCH(QString, sourceVersion);
        QFETCH(bool, boxed);
        DCMainWindow::instance();
        // The desktop source of this computer, on our own host.
        QScopedPointer<StandIn> source(sourceVersion.isEmpty() ? nullptr
            : new StandIn(m_net, m_net.localHost(),
                QStringList {"--type", "computerSource", "--name", "Desktop", "--software-version",
                    sourceVersion} + MASTER_QUICK));
        if (source)
            QTRY_VERIFY_WITH_TIMEOUT(DCMainWindow::instance()->localSourceNode(), 20000);
        d()->checkVersionsMatch();
        if (!boxed) {
            QVERIFY2(m_pieces.calls.isEmpty(), qPrintable(m_pieces.calls.join('\n')));
            return;
        }
        const QString shown = sourceVersion.isEmpty() ? QStringLiteral("Not running") : sourceVersion;
        QCOMPARE(m_pieces.calls,
            QStringList {QStringLiteral("critical:|Version mismatch.|Desktop Client and Desktop Source "
                                        "versions are not the same.\n \nDesktop Version: %1\nSource "
                                        "Version: %2\n \nPlease contact Orvane support")
                             .arg(Application::softwareVersion(), shown)});
    }

    // A host on h3 announces the master's id (a player's settings copied to
    // it) without being the master: "networkId" is a method it does not
    // know. The window takes it first. The master on h2 announcing the same
    // id does not move the node (logged once); after the attempts with the
    // first host the library comes from the master. With no master the page
    // says that the master cannot be reached.
    void masterIdAnnouncedByAnotherHost_data()
    {
        QTest::addColumn<bool>("withMaster");
        QTest::newRow("the master announces it too") << true;
        QTest::newRow("no master") << false;
    }

    void masterIdAnnouncedByAnotherHost()
    {
        QFETCH(bool, withMaster);
        QFile::remove(dbFilePath());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString client = m_net.address(m_net.localHost(), 0);
        QScopedPointer<StandIn> copy(new StandIn(m_net, QStringLiteral("h3"),
            QStringList {"--master", "--uuid", id, "--name", "Copy"} + MASTER_QUICK));
        QVERIFY(copy->isReady());
        LogCapture log;
        DCMainWindow::instance();
        QVERIFY(waitForMaster());
        QCOMPARE(d()->discovery->master()->address(), QHostAddress(m_net.address("h3", 0)));

        const QString unreachable = QStringLiteral("The master cannot be reached.");
        if (!withMaster) {
            const bool said
                = QTest::qWaitFor([&] { return libraryMessage() == unreachable; }, 60000);
            qInfo() << "calls to the other host:" << callsFrom(*copy, client)
                    << "page:" << libraryMessage();
            QVERIFY(said);
            QVERIFY(d()->clientDb->networkId().isEmpty());
            return;
        }
        QScopedPointer<StandIn> kitchen(master("h2", {"--uuid", id}));
        QVERIFY(kitchen->isReady());
        const bool cloned = QTest::qWaitFor([&] { return d()->cloneDone; }, 60000);
        qInfo() << "calls to the other host:" << callsFrom(*copy, client)
                << "to the master:" << callsFrom(*kitchen, client) << "page:" << libraryMessage();
        QVERIFY(cloned);
        QCOMPARE(d()->discovery->master()->address(), QHostAddress(m_net.address("h2", 0)));
        QVERIFY(d()->clientDb->inited());
        QVERIFY(!d()->clientDb->networkId().isEmpty());
        QCOMPARE(libraryMessage(), QString());
        DCViewController* view = DCMainWindow::instance()->controller()->currentViewController();
        QVERIFY(view);
        QCOMPARE(view->viewStateId(), QStringLiteral("AlbumsController"));
        QVERIFY(!kitchen->waitFor("http-get", {}, 1000).isEmpty());
        QCOMPARE(log.warnings().filter("is not taken").size(), 1);
        QVERIFY(log.warnings().filter("giving up after").isEmpty());
    }

    // A master whose announcements name no port that is one (-1, 70000 and
    // 1e308 cut to 16 bits would be 65535, 4464 and 0; a text is no number):
    // refused like other broken announcements, with no connection to it.
    void brokenPortsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("-1") << "-1";
        QTest::newRow("70000") << "70000";
        QTest::newRow("1e308") << "1e308";
        QTest::newRow("text") << "\"50002\"";
    }

    void brokenPortsRefused()
    {
        QFETCH(QString, port);
        QScopedPointer<StandIn> kitchen(master("h2", {"--silent"}));
        QVERIFY(kitchen->isReady());
        const QUuid id(kitchen->uuid());
        kitchen->command("announce-port " + port);
        DCMainWindow::instance();
        // Counted from before the first announcement to some after it.
        kitchen->command("syns 6");
        kitchen->command("start");
        QTRY_VERIFY_WITH_TIMEOUT(refusedByFactory(id) || NodeFactory::instance()->haveNode(id), 20000);
        const QJsonObject syns = kitchen->waitFor("syns", {}, 30000);
        qInfo() << "connection attempts:" << syns.value("count").toInt() << "to ports"
                << syns.value("ports").toArray().toVariantList();
        QVERIFY(!syns.isEmpty());
        QCOMPARE(syns.value("count").toInt(), 0);
        QVERIFY(refusedByFactory(id));
        QVERIFY(!NodeFactory::instance()->haveNode(id));
        QVERIFY(!d()->discovery->haveMaster());
    }

    // A tracer heard: the log goes to it, opening with who logs, from which
    // address and interface of the tracer's subnet, then the settings.
    void tracerLogging()
    {
        // The log's fan-out in place of the test's handler while it runs.
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        ovInitLogging(QStringLiteral("orvane-mastertracking"), m_dir.path());
        auto restore = qScopeGuard([testHandler] { qInstallMessageHandler(testHandler); });

        DCMainWindow::instance();
        QSignalSpy heard(d()->discovery, &Discovery::tracerChanged);
        StandIn tracer(m_net, "h2", QStringList {"--type", "tracer", "--tracer-port", "0"} + MASTER_QUICK);
        QVERIFY(heard.count() || heard.wait(20000));
        const auto text = [](const QJsonObject& e) { return e.value("text").toString(); };
        const QJsonObject start = tracer.waitFor(
            "log", [&](const QJsonObject& e) { return text(e).contains("starting logging:"); }, 20000);
        const QString line = text(start);
        const QString ours = m_net.address(m_net.localHost(), 0);
        const QString mac = QNetworkInterface::interfaceFromName(TestNetwork::interfaceName(0)).hardwareAddress();
        QVERIFY(!mac.isEmpty());
        for (const QString& part : {computerName(), QStringLiteral("version= \"%1\"").arg(Application::version()),
                 QStringLiteral("IP= \"%1\"").arg(ours), mac}) {
            QVERIFY2(line.contains(part, Qt::CaseInsensitive), qPrintable(part + " not in " + line));
        }
        const QJsonObject dump = tracer.waitFor(
            "log", [&](const QJsonObject& e) { return text(e).contains("settings:"); }, 20000);
        QVERIFY2(text(dump).contains("k:desktop/no-master-alert-timeout: 300"), qPrintable(text(dump)));
        QVERIFY(tracer.events().indexOf(start) < tracer.events().indexOf(dump));
    }
};

ORVANE_GUI_TEST_MAIN(TestMasterTracking)
#include "tst_mastertracking_netns.moc"
