#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "Discovery.h"
#include "LocalSourceControl.h"
#include "LocalSourceRecord.h"
#include "LocalSourceTestSupport.h"
#include "Node.h"
#include "RecordedProcess.h"
#include "Settings.h"
#include "SourceProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using namespace LocalSourceTest;
using OrvaneTest::TestNetwork;

namespace {

const qint64 FLOOD_BYTES = 8 * 1024 * 1024;

// The player stand-in as a desktop source, behind a script in the place of
// the program; its commands come on standard input (the client gives it the
// null device, which the stand-in cannot wait on). Python runs under the
// program's name (python, a link named pythonLink), as the client stops
// only a process of that name.
QByteArray standInScript(const QString& pythonLink, const QStringList& options, const QStringList& commands)
{
    QStringList quoted;
    for (const QString& option : options)
        quoted << "'" + option + "'";
    QString input = "printf ''";
    for (const QString& command : commands)
        input += QString(" && printf '%1\\n'").arg(command);
    return QStringLiteral("#!/bin/bash\nexec '%4' '%1' --type computerSource "
                          "--name Stub --interval 1000 --quiet %2 < <(%3)\n")
        .arg(OrvaneTest::testsPath("fixtures/pellor.py"), quoted.join(' '), input, pythonLink)
        .toUtf8();
}

}

// The client's control of its desktop source on h1, with the client's
// discovery in this program on the same host.
class TestLocalSourceOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(becomeSubreaper());
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
        m_discovery.reset(new Discovery(nullptr));
        QVERIFY(m_discovery->init());
        Discovery* discovery = m_discovery.data();
        LocalSourceControl::setNodeProvider([discovery] { return discovery->localSource(); });
    }

    void cleanupTestCase()
    {
        LocalSourceControl::setNodeProvider({});
        if (m_discovery)
            m_discovery->shutdown();
    }

    void cleanup()
    {
        const qint64 pid = recordedPid();
        quint64 startTime = 0;
        if (pid > 1 && RecordedProcess::startTimeOf(pid, &startTime)) {
            RecordedProcess(pid, startTime).signal(SIGKILL);
            reap(pid, 5000);
        }
        LocalSourceRecord::remove();
    }

    // The built source: running once discovery heard it, stopped by an
    // answered "shutdown" within the grace time, exit code 0, no signal,
    // and no longer running after its byebye.
    void builtSource()
    {
        LocalSourceControl::setProgram(OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"));
        QVERIFY(startLocalSource());
        const qint64 pid = recordedPid();
        QVERIFY(pid > 1);
        QVERIFY(!isLocalSourceRunning());
        QTRY_VERIFY_WITH_TIMEOUT(isLocalSourceRunning(), 120000);
        const QSharedPointer<Node> node = LocalSourceControl::localSourceNode();
        QCOMPARE(node->type(), QString("computerSource"));
        QTRY_VERIFY_WITH_TIMEOUT(node->isConnected(), 30000);

        TimedLog log;
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(stopLocalSource());
        const qint64 rpcTimeout
            = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT);
        QVERIFY(!log.contains("synchronous call timed out"));
        QVERIFY(!log.contains("sending SIGTERM"));
        QVERIFY2(stopping.elapsed() < rpcTimeout + LocalSourceControl::END_GRACE_MS,
                 qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(exitedWith(reap(pid), 0));
        QVERIFY(!haveRecord());
        QTRY_VERIFY_WITH_TIMEOUT(!isLocalSourceRunning(), 20000);
    }

    // The Orvane program starts the source beside it three seconds after
    // start-up; a later client stops it through the record.
    void clientProgramStartsSource()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + "/Orvane";
        QVERIFY(QDir().mkpath(config));
        QVERIFY(writeFile(config + "/ZeduzezIridad.conf",
                          "[desktop]\ndone-first-run=true\n[network]\nuse-upnp=false\n", false));
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(OrvaneTest::buildPath("ORVANE_CLIENT_PROGRAM"), QStringList());
        QVERIFY(client.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(haveRecord(), 120000);
        const qint64 pid = recordedPid();
        QVERIFY(pid > 1);
        QTRY_VERIFY_WITH_TIMEOUT(isLocalSourceRunning(), 120000);
        QCOMPARE(LocalSourceControl::localSourceNode()->type(), QString("computerSource"));
        client.kill();
        client.waitForFinished();

        const QSharedPointer<Node> node = LocalSourceControl::localSourceNode();
        QTRY_VERIFY_WITH_TIMEOUT(node->isConnected(), 30000);
        QVERIFY(stopLocalSource());
        QVERIFY(exitedWith(reap(pid), 0));
        QVERIFY(!haveRecord());
        QTRY_VERIFY_WITH_TIMEOUT(!isLocalSourceRunning(), 20000);
    }

    // The source's own side, seen by an independent client: "shutdown" is
    // answered before the program ends, with exit code 0.
    void sourceAnswersShutdown()
    {
        SourceProcess source;
        QVERIFY(source.start());
        const QList<QVariantMap> answers = source.call({R"(["shutdown", []])"});
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers.first().contains("result") && answers.first().contains("error")
                     && answers.first().value("error").isNull(),
                 qPrintable(QJsonDocument::fromVariant(answers.first()).toJson()));
        QCOMPARE(source.waitForExit(), 0);
    }

    // 8 MiB on each of its standard output and error do not stop it: it
    // goes on to create its file and still answers.
    void outputFlood()
    {
        const QString done = m_dir.filePath("flood-done");
        installScript(standInScript(pythonLink(), {"--flood", QString::number(FLOOD_BYTES), "--flood-done", done},
                                    {}));
        QVERIFY(startLocalSource());
        const qint64 pid = recordedPid();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(isLocalSourceRunning(), 60000);
        const QSharedPointer<Node> node = LocalSourceControl::localSourceNode();
        QTRY_VERIFY_WITH_TIMEOUT(node->isConnected(), 30000);
        QCOMPARE(node->synchronousCall("echo", {7}).toList().value(0).toInt(), 7);

        TimedLog log;
        QVERIFY(stopLocalSource());
        QVERIFY(!log.contains("sending SIGTERM"));
        QVERIFY(exitedWith(reap(pid), 0));
        QVERIFY(!haveRecord());
        QTRY_VERIFY_WITH_TIMEOUT(!isLocalSourceRunning(), 20000);
    }

    // Unanswered "shutdown" and SIGTERM ignored: true after the RPC
    // time-out, SIGTERM then, SIGKILL 3000 ms later.
    void unansweredAndTermIgnored()
    {
        installScript(standInScript(pythonLink(), {"--ignore-sigterm"}, {"mute shutdown"}));
        QVERIFY(startLocalSource());
        const qint64 pid = recordedPid();
        QTRY_VERIFY_WITH_TIMEOUT(isLocalSourceRunning(), 60000);
        const QSharedPointer<Node> node = LocalSourceControl::localSourceNode();
        QTRY_VERIFY_WITH_TIMEOUT(node->isConnected(), 30000);

        TimedLog log;
        const qint64 start = TimedLog::now();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("synchronous call timed out"));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QString("MacSourceUtils: source %1 did not end, sending SIGKILL").arg(pid)));
        QVERIFY(stopLocalSource());
        const qint64 term = log.timeOf("sending SIGTERM") - start;
        const qint64 kill = log.timeOf("sending SIGKILL") - start;
        QVERIFY2(term >= 1500 && term <= 3000, qPrintable(QString::number(term)));
        QVERIFY2(kill - term >= LocalSourceControl::END_GRACE_MS - 20 && kill - term <= 4500,
                 qPrintable(QString::number(kill - term)));
        QVERIFY(killedBy(reap(pid), SIGKILL));
        QVERIFY(!haveRecord());
        QTRY_VERIFY_WITH_TIMEOUT(!isLocalSourceRunning(), 30000);
    }

private:
    QString pythonLink()
    {
        const QString link = m_dir.filePath("python/OrvaneSource");
        if (!QFile::exists(link)) {
            QDir().mkpath(m_dir.filePath("python"));
            // The interpreter itself: a launcher on the path (pyenv's) would
            // look for a program of the link's name.
            QFile::link(QFileInfo(QStringLiteral("/usr/bin/python3")).canonicalFilePath(), link);
        }
        return link;
    }

    void installScript(const QByteArray& script)
    {
        const QString path = m_dir.filePath("OrvaneSource");
        QVERIFY(writeFile(path, script, true));
        LocalSourceControl::setProgram(path);
    }

    TestNetwork m_net;
    QTemporaryDir m_dir;
    QScopedPointer<Discovery> m_discovery;
};

ORVANE_TEST_MAIN(TestLocalSourceOnNetwork)
#include "tst_localsource_netns.moc"
