/*
 * Runs a DesktopSource from construction to shutdown, with its parts swapped for fakes that record
 * their calls in one shared journal. A test lets the source act, then compares the whole journal
 * with the expected list, so a missing, extra or misplaced step fails it. The journal and the list
 * of masters are shared by all tests and have to be emptied between them. The watchdog test works
 * on log output instead, which it collects through a Qt message handler.
 */
#include "TestMain.h"
#include "TestNetwork.h"

#include "Application.h"
#include "DesktopSource.h"
#include "DesktopSourceAdmin.h"
#include "DesktopSourcePrivate.h"
#include "HTTPServer.h"
#include "JSONRPCServer.h"
#include "LoopbackNode.h"
#include "NodeFactory.h"
#include "Platform.h"
#include "ServerFakes.h"
#include "Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

using namespace ServerFakes;

namespace {

// Global because a Qt message handler is a plain function with no user pointer to carry state.
QStringList g_blocked;
QtMessageHandler g_previous = nullptr;

// Passes all messages on, so the log stays whole while the blocked-loop warnings are also
// collected. g_previous must hold the handler that qInstallMessageHandler() returned.
void watchdogCapture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith("main thread blocked for:"))
        g_blocked << text;
    g_previous(type, context, text);
}

// The two providers exist only on top of a source manager: given a null manager, their factories
// return null. The string handed to a Provider is the name under which it shows up in the journal,
// as in "artwork asked".
ServerParts fakeParts()
{
    ServerParts parts;
    parts.sourceManager = [] { return new ServerFakes::SourceManager; };
    parts.artworkProvider
        = [](SourceManagerPart* manager) { return manager ? new Provider("artwork") : nullptr; };
    parts.trackFileProvider
        = [](SourceManagerPart* manager) { return manager ? new Provider("trackFile") : nullptr; };
    parts.discovery = [] { return new ServerFakes::Discovery; };
    return parts;
}

}

// The desktop source's server with every part it drives replaced by a
// fake. Runs on a one-host test network: the HTTP server takes port 50003.
class TestServerBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so no test needs this check again.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QCoreApplication::setOrganizationName("orvane");
        QCoreApplication::setApplicationName("Source");
        // The values the server stores go into a temporary directory that is removed with this
        // object.
        Settings::initWithIni(m_dir.filePath("Source.conf"));
    }

    void init()
    {
        journal().clear();
        ServerFakes::SourceManager::masters().clear();
    }

    void cleanup()
    {
        // The nodes kept there must go before the server they call.
        ServerFakes::SourceManager::masters().clear();
    }

    // Each part at its place in start-up and shutdown; the port the JSON-RPC
    // server took is stored and announced; the methods of the admin object
    // and the source manager reach the loopback node.
    void startsAndStopsInOrder()
    {
        DesktopSource source(fakeParts());
        // Discovery already exists before init(), so the fake can be fetched here. The cast holds
        // because fakeParts() makes exactly this type.
        auto* discovery = static_cast<ServerFakes::Discovery*>(source.server()->discovery());
        QVERIFY(source.init());

        const QString name = computerName();
        // The order carries dependencies: the providers come after the source manager they are
        // given, and the RPC port is set before discovery is initialised. Becoming a slave is the
        // last step.
        const QStringList started {"discovery made",
                                   "setAdvertisementType computerSource",
                                   "setAdvertisementName Orvane on " + name,
                                   "setFlags source",
                                   "sourceManager made",
                                   "artwork made",
                                   "trackFile made",
                                   "setHTTPServer",
                                   "setHoldMasterElection 0",
                                   "setCanBeMaster 0",
                                   "setRPCPort",
                                   "sourceManager init",
                                   "discovery init",
                                   "becomeSlave"};
        QCOMPARE(journal(), started);
        QCOMPARE(source.server()->role(), 1);

        // This port is not known beforehand, unlike the HTTP port, so the test reads it and
        // expects the same number in the settings and in discovery.
        const quint16 port = source.server()->rpcServer()->port();
        QVERIFY(port != 0);
        QCOMPARE(Settings::getValue<int>(Settings::SECTION_GENERAL + Settings::RPC_PORT),
                 int(port));
        QCOMPARE(discovery->rpcPort, port);
        QCOMPARE(Settings::getValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME),
                 name);
        QCOMPARE(Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::PATH),
                 systemDataPath());
        QVERIFY(source.server()->httpServer()->isListening());
        QCOMPARE(source.server()->httpServer()->port(), quint16(50003));

        const QSharedPointer<Node> self = NodeFactory::instance()->getNode(Application::id());
        QVERIFY(self);
        QCOMPARE(self->type(), QString("computerSource"));
        QCOMPARE(self->synchronousCall("nodeInfo", {}).toMap().value("name").toString(), name);
        QCOMPARE(self->synchronousCall("libraryProbe", {}).toString(), QString("libraries"));

        // The artwork provider is asked first, then the track file provider.
        journal().clear();
        // Neither provider takes this path, so the request passes through both and ends as 404.
        // That makes the full asking order visible.
        QNetworkAccessManager manager;
        QScopedPointer<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl("http://127.0.0.1:50003/tracks/x/1.mp3"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(journal(), (QStringList {"artwork asked", "trackFile asked"}));

        journal().clear();
        QVERIFY(source.shutdown());
        // Discovery stops first. The source manager is shut down before it is deleted, and the
        // providers are deleted after it.
        QCOMPARE(journal(),
                 (QStringList {"discovery shutdown", "sourceManager shutdown",
                               "sourceManager deleted", "artwork deleted", "trackFile deleted"}));
        QVERIFY(!source.server()->rpcServer());
        QVERIFY(!source.server()->httpServer());
    }

    // A part without a factory is skipped, with its steps.
    void startsWithoutParts()
    {
        // The braces matter: with round ones, source(ServerParts()) would declare a function, not
        // an object.
        DesktopSource source {ServerParts()};
        QVERIFY(source.init());
        QVERIFY(source.server()->rpcServer()->port() != 0);
        QCOMPARE(source.server()->role(), 1);
        QVERIFY(source.master().isNull());
        const QSharedPointer<Node> self = NodeFactory::instance()->getNode(Application::id());
        QCOMPARE(self->type(), QString("computerSource"));
        QVERIFY(source.shutdown());
    }

    // The master comes and goes: the source manager follows it, and the
    // desktop source never starts an election.
    void followsTheMaster()
    {
        DesktopSource source(fakeParts());
        auto* discovery = static_cast<ServerFakes::Discovery*>(source.server()->discovery());
        QVERIFY(source.init());
        // Two nodes of the same name, told apart only by address, since shared pointers compare by
        // the object they point to.
        const QSharedPointer<Node> first(new LoopbackNode("pellor", &m_other));
        const QSharedPointer<Node> second(new LoopbackNode("pellor", &m_other));
        journal().clear();

        // currentMaster is set before the signals, so that whoever asks discovery while handling
        // them finds the new state. For the loss it is cleared first in the same way.
        discovery->currentMaster = first;
        emit discovery->lostMasterElection();
        emit discovery->foundMaster();
        QCOMPARE(source.master(), first);
        discovery->currentMaster.clear();
        emit discovery->lostMaster();
        discovery->currentMaster = second;
        emit discovery->lostMasterElection();
        emit discovery->foundMaster();

        QCOMPARE(ServerFakes::SourceManager::masters(),
                 (QList<QSharedPointer<Node>> {first, QSharedPointer<Node>(), second}));
        // Already a slave: no second becomeSlave, and never an election.
        QCOMPARE(journal(), QStringList());

        // Designated as master or not, this node cannot be one.
        Settings::setValue<bool>(Settings::SECTION_GENERAL + Settings::ROOMS_ARE_MASTERS, false);
        // The journal was empty just before, so the one entry comes from this call: it passes 0 on
        // although the argument is true.
        source.server()->adminObject()->setDesignatedAsMaster(true);
        QCOMPARE(journal(), QStringList {"setCanBeMaster 0"});
        // The settings outlive this test, so the value must not stay false for the next one.
        Settings::setValue<bool>(Settings::SECTION_GENERAL + Settings::ROOMS_ARE_MASTERS, true);
        QVERIFY(source.shutdown());
    }

    void watchdogReportsABlockedLoop()
    {
        DesktopSource source {ServerParts()};
        QVERIFY(source.init());
        // Lets reports about start-up itself come in first; they are then thrown away by the
        // clear.
        QTest::qWait(200);
        g_blocked.clear();
        g_previous = qInstallMessageHandler(watchdogCapture);
        // The sleep must run inside the event loop to count as a block, so a timer starts it once
        // the wait below spins the loop.
        QTimer::singleShot(0, [] { QThread::msleep(300); });
        QTRY_VERIFY_WITH_TIMEOUT(!g_blocked.isEmpty(), 5000);
        // Leaves time for a second report of the same block, which the count below would expose.
        QTest::qWait(300);
        qInstallMessageHandler(g_previous);

        int atLeast300 = 0;
        for (const QString& line : qAsConst(g_blocked)) {
            // The duration is the last word of the line; text that is not a number gives 0 and
            // fails the check.
            const int ms = line.section(' ', -1).toInt();
            QVERIFY2(ms > 100, qPrintable(line));
            // Adds 1 for true. Shorter stalls above 100 ms, say 140, are tolerated on a busy
            // machine, but exactly one report may reach 300.
            atLeast300 += ms >= 300;
        }
        QCOMPARE(atLeast300, 1);
        QVERIFY(source.shutdown());
    }

private:
    OrvaneTest::TestNetwork m_net;
    QTemporaryDir m_dir;
    // A member, so that it outlives the nodes that followsTheMaster() leaves in masters() until
    // cleanup().
    JSONRPCServer m_other;
};

ORVANE_TEST_MAIN(TestServerBase)
#include "tst_serverbase.moc"
