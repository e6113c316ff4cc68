/*
 * Each test starts its own instance of the program as a child process, sends it JSON request lines
 * and compares the answers, the settings file and the exit status. A test goes through the same
 * order: prepare settings or ports if it needs them, start, query, then end the program by request
 * or signal and check how it exited. The signal test also reads the process state from /proc, to
 * tell a running program from a stopped one. The network object is shared by all tests, and
 * without a valid test network none of them runs.
 */
#include "TestMain.h"
#include "TestNetwork.h"

#include "Platform.h"
#include "SourceProcess.h"

#include <QFile>
#include <QTcpServer>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace {

// The state letter of /proc/<pid>/stat ("T" while stopped).
QByteArray processState(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    // A process that is gone gives an empty result, so a wait for "T" goes on polling.
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one counts. In "812 (a) b) T 1" it is at index 9, and the letter is at 9 + 2 = 11.
    const int close = text.lastIndexOf(')');
    return close < 0 ? QByteArray() : text.mid(close + 2, 1);
}

bool answersNodeInfo(const SourceProcess& source)
{
    // The size is checked first because first() must not be called on an empty list. An answer
    // without a result gives an empty map and so counts as a failure.
    const QList<QVariantMap> answers = source.call({R"(["nodeInfo", []])"});
    return answers.size() == 1 && answers.first().value("result").toMap().contains("id");
}

}

// Lets a test table carry a list of signals in one column. The macro specialises a Qt template, so
// it must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<int>)

// The OrvaneSource program on a test network host (port 50003 is its own
// there), driven by an independent Python client, curl and signals.
class TestSourceProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, not just this function.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void settingsAndAdministration()
    {
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());

        const QVariantMap config = source.readConfig();
        const QVariantMap general = config.value("app-general").toMap();
        QCOMPARE(general.value("rpc-port").toString(), QString::number(source.rpcPort()));
        QCOMPARE(general.value("room").toString(), computerName());
        const QString id = general.value("id").toString();
        // QUuid turns malformed text into a null id, so this checks the format as well as the
        // presence.
        QVERIFY(!QUuid(id).isNull());
        QCOMPARE(config.value("database").toMap().value("path").toString(), source.dataFolder());

        // The answers are matched to the requests by position below. The setter is sent twice, so
        // that setting a value it already has must be answered in the same way.
        const QList<QVariantMap> answers = source.call(
            {R"(["nodeInfo", []])", R"(["id", []])", R"(["name", []])", R"(["version", []])",
             R"(["softwareVersion", []])", R"(["heartbeat", []])",
             R"(["setDesignatedAsMaster", [true]])", R"(["setDesignatedAsMaster", [true]])"});
        QCOMPARE(answers.size(), 8);
        const QVariantMap expected {
            {"name", computerName()},      {"id", id},
            {"version", "2.3.20060"},      {"can-be-designated", false},
            {"min-client-version", 16217}, {"minimum-client-version", 20060}};
        // Whole maps are compared, so an additional key in the answer fails the test too.
        QCOMPARE(answers.at(0).value("result").toMap(), expected);
        QCOMPARE(answers.at(1).value("result").toString(), id);
        QCOMPARE(answers.at(2).value("result").toString(), computerName());
        QCOMPARE(answers.at(3).value("result").toString(), QString("0.5.20060"));
        QCOMPARE(answers.at(4).value("result").toString(), QString("2.3.20060"));
        for (int i = 5; i < 8; ++i) {
            // value() gives a null for a missing key as well; only contains() shows that a null
            // result was really sent.
            QVERIFY2(answers.at(i).contains("result") && answers.at(i).value("result").isNull()
                         && answers.at(i).value("error").isNull(),
                     qPrintable(QString::number(i)));
        }
        // Read while the program still runs: the setting must be on disk before the shutdown.
        QCOMPARE(source.readConfig().value("network").toMap().value("is-master").toString(),
                 QString("true"));

        source.call({R"(["shutdown", []])"});
        QCOMPARE(source.waitForExit(), 0);
    }

    void canBeDesignated_data()
    {
        QTest::addColumn<QString>("roomsAreMasters");
        QTest::addColumn<QString>("electMaster");
        QTest::addColumn<bool>("expected");
        // Only this row expects true: either switch being on is enough to rule the computer out.
        QTest::newRow("computer may be master") << "false"
                                                << "false" << true;
        QTest::newRow("rooms are masters") << "true"
                                           << "false" << false;
        QTest::newRow("elections held") << "false"
                                        << "true" << false;
    }

    void canBeDesignated()
    {
        QFETCH(QString, roomsAreMasters);
        QFETCH(QString, electMaster);
        QFETCH(bool, expected);
        SourceProcess source;
        // QFile does not create missing folders, so the settings folder has to be made first.
        QDir().mkpath(QFileInfo(source.configFile()).path());
        QFile config(source.configFile());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QString("[app-general]\nrooms-are-masters=%1\n[network]\nelect-master=%2\n")
                         .arg(roomsAreMasters, electMaster)
                         .toUtf8());
        // Closing writes out the buffered text, which must be on disk before the program starts
        // and reads it.
        config.close();
        QVERIFY2(source.start(), source.errorOutput().constData());
        const QList<QVariantMap> answers = source.call({R"(["nodeInfo", []])"});
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().value("result").toMap().value("can-be-designated").toBool(),
                 expected);
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
    }

    // No library yet: the registry is served and empty, and every path is
    // not found.
    void httpAnswersNotFound()
    {
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        const QList<QVariantMap> answers = source.call(
            {R"(["sources", []])", R"(["addSource", [{"type": "upnp", "name": "x"}]])",
             R"(["statusReport", []])"});
        QCOMPARE(answers.size(), 3);
        QCOMPARE(answers.at(0).value("result"), QVariant(QVariantList()));
        QCOMPARE(answers.at(1).value("result"), QVariant(QString("")));
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        QCOMPARE(answers.at(2).value("result").toMap(),
                 (QVariantMap {{"label", "SourceManager"}}));
        for (const char* path : {"/", "/tracks/x/1.mp3", "/images/1", "/computerSource/"}) {
            // The body is thrown away and only the status code printed. Without a connection curl
            // prints 000, so 404 proves that a server answered.
            const OrvaneTest::ProcessResult curl = OrvaneTest::run(
                "curl",
                {"-s", "-o", "/dev/null", "-w", "%{http_code}",
                 QString("http://%1:50003%2").arg(m_net.address(m_net.localHost(), 0), path)});
            QCOMPARE(curl.out, QByteArray("404"));
        }
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
    }

    void startsWithoutItsHttpPort()
    {
        // Takes the port before the program starts. Declared ahead of the process object, it is
        // also destroyed after it, so the port stays taken throughout.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 50003));
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(answersNodeInfo(source));
        QTRY_VERIFY_WITH_TIMEOUT(source.errorOutput().contains("listen failed:"), 10000);
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
    }

    void signalHandling_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<QList<int>>("sent");
        // -2 is no exit status but a mark for signals the program has to survive.
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << false << QList<int> {SIGTERM} << 0;
        QTest::newRow("SIGINT") << false << QList<int> {SIGINT} << 0;
        QTest::newRow("SIGHUP") << false << QList<int> {SIGHUP} << 0;
        // Both arrive at once when it continues: the second ends it.
        QTest::newRow("stopped, SIGTERM and SIGHUP") << true << QList<int> {SIGTERM, SIGHUP} << 255;
        // Ignored: it still answers, and then quits on SIGTERM.
        QTest::newRow("SIGPIPE") << false << QList<int> {SIGPIPE} << -2;
        // The default action of this signal and the next two is to stop the process, which would
        // show as state "T".
        QTest::newRow("SIGTSTP") << false << QList<int> {SIGTSTP} << -2;
        QTest::newRow("SIGTTIN") << false << QList<int> {SIGTTIN} << -2;
        QTest::newRow("SIGTTOU") << false << QList<int> {SIGTTOU} << -2;
    }

    void signalHandling()
    {
        QFETCH(bool, stopFirst);
        QFETCH(QList<int>, sent);
        QFETCH(int, exitCode);
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        const pid_t pid = pid_t(source.pid());
        if (stopFirst) {
            ::kill(pid, SIGSTOP);
            // kill() may return before the stop has taken effect. Without this wait the first
            // signal could be handled before the second is sent.
            QTRY_COMPARE_WITH_TIMEOUT(processState(pid), QByteArray("T"), 10000);
        }
        // Signals sent to a stopped process stay pending until SIGCONT, so both are waiting when
        // it resumes.
        for (int number : sent)
            ::kill(pid, number);
        if (stopFirst)
            ::kill(pid, SIGCONT);
        // For SIGTSTP, as an example, the program must answer and not be in state "T"; then
        // SIGTERM ends it and the expected status changes from -2 to 0 for the last check.
        if (exitCode == -2) {
            QVERIFY(answersNodeInfo(source));
            QCOMPARE(processState(pid) == "T", false);
            ::kill(pid, SIGTERM);
            exitCode = 0;
        }
        QCOMPARE(source.waitForExit(), exitCode);
    }

private:
    OrvaneTest::TestNetwork m_net;
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it.
ORVANE_TEST_MAIN(TestSourceProgram)
#include "tst_sourceprogram.moc"
