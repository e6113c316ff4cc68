#include "TestMain.h"

#include "HttpTestSupport.h"
#include "Settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace HttpTest;

// The server against independent clients: curl, Python's http.client, wrk
// and slowhttptest, all on 127.0.0.1 and bounded in count and time.
class TestHTTPPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void curlRanges_data();
    void curlRanges();
    void curlHeadExpectAndHttp10();
    void pythonKeepAliveAndPipelining();
    void wrkWith256Connections();
    void slowClientsStayWithinTheCap_data();
    void slowClientsStayWithinTheCap();
    void abortedDownloadsReturnTheirThread();

private:
    std::unique_ptr<HTTPServer> startServer();
    QString url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QString tool(const QString& name);

    QTemporaryDir m_dir;
    TestProvider m_provider;
    std::unique_ptr<HTTPServer> m_server;
    quint16 m_port = 0;
    QByteArray m_content;
};

QString TestHTTPPeers::tool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning() << "missing tool" << name << "(scripts/install-deps.sh installs it)";
    return path;
}

void TestHTTPPeers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QDir().mkpath(m_dir.filePath("root"));
    m_content.resize(10000);
    QRandomGenerator generator(5);
    for (int i = 0; i < m_content.size(); ++i)
        m_content[i] = char(generator.bounded(256));
    QFile file(m_dir.filePath("root/track.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_content);
    file.close();
    m_provider.root = m_dir.filePath("root");
    m_server = startServer();
    m_port = m_server->port();
}

void TestHTTPPeers::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<HTTPServer> TestHTTPPeers::startServer()
{
    auto server = std::make_unique<HTTPServer>(QHostAddress::LocalHost, 0);
    server->registerProvider(&m_provider);
    server->start();
    return server;
}

void TestHTTPPeers::curlRanges_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("whole") << QString() << 200 << 0 << 10000;
    QTest::newRow("100-199") << "100-199" << 206 << 100 << 100;
    QTest::newRow("-100") << "-100" << 206 << 9900 << 100;
    QTest::newRow("0-0") << "0-0" << 206 << 0 << 1;
    QTest::newRow("9990-") << "9990-" << 206 << 9990 << 10;
    QTest::newRow("past the end") << "50000-" << 416 << 0 << 0;
}

void TestHTTPPeers::curlRanges()
{
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(int, first);
    QFETCH(int, count);
    const QString curl = tool("curl");
    QVERIFY(!curl.isEmpty());
    const QString out = m_dir.filePath("curl.out");
    const QString expected = m_dir.filePath("expected.out");
    QFile::remove(out);
    QFile e(expected);
    QVERIFY(e.open(QIODevice::WriteOnly | QIODevice::Truncate));
    e.write(m_content.mid(first, count));
    e.close();

    QStringList args { "-s", "-o", out, "-w", "%{http_code}", "-D", m_dir.filePath("headers.out") };
    if (!range.isEmpty())
        args << "-r" << range;
    args << url("/files/track.bin");
    const auto result = runAsync(curl, args);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.toInt(), status);
    if (count > 0) {
        const auto cmp = runAsync("cmp", { out, expected });
        QVERIFY2(cmp.exitCode == 0, cmp.out.constData());
    } else {
        QCOMPARE(QFileInfo(out).size(), 0);
    }
    QFile headers(m_dir.filePath("headers.out"));
    QVERIFY(headers.open(QIODevice::ReadOnly));
    const QByteArray head = headers.readAll();
    if (status == 416)
        QVERIFY2(head.contains("content-range: bytes */10000\r\n"), head.constData());
}

void TestHTTPPeers::curlHeadExpectAndHttp10()
{
    const QString curl = tool("curl");
    QVERIFY(!curl.isEmpty());

    auto head = runAsync(curl, { "-s", "-I", url("/files/track.bin") });
    QCOMPARE(head.exitCode, 0);
    QVERIFY2(head.out.startsWith("HTTP/1.1 200"), head.out.constData());
    QVERIFY(head.out.contains("content-length: 10000\r\n"));
    QVERIFY(head.out.contains("accept-ranges: bytes\r\n"));

    // Expect: 100-continue with a body read back from the echo resource.
    const QString body = m_dir.filePath("root/track.bin");
    const QString out = m_dir.filePath("echo.out");
    auto post = runAsync(curl,
        { "-s", "-v", "-H", "Expect: 100-continue", "--data-binary", "@" + body, "-o", out,
            url("/echo") });
    QCOMPARE(post.exitCode, 0);
    QVERIFY2(post.err.contains("HTTP/1.1 100 Continue"), post.err.constData());
    QCOMPARE(runAsync("cmp", { out, body }).exitCode, 0);

    // HTTP/1.0: the whole file, then the connection closes.
    auto old = runAsync(curl, { "-s", "-v", "--http1.0", "-o", out, url("/files/track.bin") });
    QCOMPARE(old.exitCode, 0);
    QCOMPARE(runAsync("cmp", { out, body }).exitCode, 0);
    QVERIFY2(old.err.contains("connection: close"), old.err.constData());

    // Two URLs on one curl: the second reuses the connection.
    auto reuse = runAsync(curl,
        { "-s", "-v", "-o", out, url("/files/track.bin"), "-o", out, url("/files/track.bin") });
    QCOMPARE(reuse.exitCode, 0);
    QVERIFY2(reuse.err.contains("Re-using existing connection"), reuse.err.constData());
}

void TestHTTPPeers::pythonKeepAliveAndPipelining()
{
    const auto result = runAsync("python3",
        { OrvaneTest::testsPath("upnp/http_client_check.py"), QString::number(m_port),
            "/files/track.bin", m_dir.filePath("root/track.bin") });
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QJsonObject findings = QJsonDocument::fromJson(result.out).object();
    QVERIFY2(!findings.isEmpty(), result.out.constData());
    for (const QString& key : findings.keys()) {
        if (key == "pipelined_count")
            QCOMPARE(findings.value(key).toInt(), 5);
        else
            QVERIFY2(findings.value(key).toBool(), qPrintable(key));
    }
}

namespace {

// Counts, while it lives, the connections that the server closed while they
// were idle to make room in its full pool, by the debug line it logs for
// each from the connection's thread (the messages go on as before).
class IdleCloseCounter
{
public:
    IdleCloseCounter()
    {
        count().store(0);
        previous() = qInstallMessageHandler(&IdleCloseCounter::handler);
    }
    ~IdleCloseCounter() { qInstallMessageHandler(previous()); }
    int closed() const { return count().load(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("pool full, closing an idle connection")))
            ++count();
        if (previous())
            previous()(type, context, message);
    }
    static std::atomic<int>& count()
    {
        static std::atomic<int> value {0};
        return value;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

// wrk's "Socket errors: connect N, read N, write N, timeout N" line (all 0
// when it prints none).
struct WrkSocketErrors
{
    int connect = 0, read = 0, write = 0, timeout = 0;
    bool valid = true;
};

WrkSocketErrors wrkSocketErrors(const QByteArray& out)
{
    WrkSocketErrors errors;
    if (!out.contains("Socket errors"))
        return errors;
    const QRegularExpression line(
        "Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)");
    const auto match = line.match(QString::fromLatin1(out));
    errors.valid = match.hasMatch();
    if (errors.valid) {
        errors.connect = match.captured(1).toInt();
        errors.read = match.captured(2).toInt();
        errors.write = match.captured(3).toInt();
        errors.timeout = match.captured(4).toInt();
    }
    return errors;
}

}

void TestHTTPPeers::wrkWith256Connections()
{
    const QString wrk = tool("wrk");
    QVERIFY(!wrk.isEmpty());
    // wrk's 256 connections fill the pool exactly to its cap, with none of
    // the cases before still held (a close not yet seen on a loaded
    // machine would leave wrk's last connection waiting for room).
    QTRY_COMPARE_WITH_TIMEOUT(m_server->busyThreadCount(), 0, 15000);
    // The pool held every connection at once.
    int mostBusy = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this,
        [&] { mostBusy = qMax(mostBusy, m_server->busyThreadCount()); });
    watch.start(20);
    const IdleCloseCounter idleClosed;
    const auto result = runAsync(wrk,
        { "-t", "4", "-c", "256", "-d", "10s", "--timeout", "10s", url("/files/track.bin") }, 60000);
    watch.stop();
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray shown = result.out + "\nconnections closed while idle: "
        + QByteArray::number(idleClosed.closed()) + ", most connections at once: "
        + QByteArray::number(mostBusy);
    qInfo().noquote() << shown;
    QVERIFY2(!result.out.contains("Non-2xx"), shown.constData());
    // Should a connection come to wait for room (a reconnect on a loaded
    // machine, seen before its old connection's close), the full pool
    // closes connections that are idle between requests: HTTP/1.1 allows
    // that, and wrk, which does not retry, counts its next request on such
    // a connection as a read (or write) error. Every request that went
    // unanswered must have been on one of those; any other error, a
    // connection wrk could not make or a request that waited for its whole
    // time-out, is the server's.
    const WrkSocketErrors errors = wrkSocketErrors(result.out);
    QVERIFY2(errors.valid, shown.constData());
    QVERIFY2(errors.connect == 0 && errors.timeout == 0, shown.constData());
    QVERIFY2(errors.read + errors.write <= idleClosed.closed(), shown.constData());
    const QRegularExpression requests("(\\d+) requests in");
    const auto match = requests.match(QString::fromLatin1(result.out));
    QVERIFY(match.hasMatch());
    // How many requests fit in the run depends on the machine's load (on a
    // loaded machine none finished in 3 s while the pool grew).
    QVERIFY(match.captured(1).toInt() > 0);
    QCOMPARE(mostBusy, 256);
    QVERIFY(m_server->poolThreadCount() <= 256);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->busyThreadCount(), 0, 15000);
}

void TestHTTPPeers::slowClientsStayWithinTheCap_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("slowloris") << "-H";
    QTest::newRow("slow body") << "-B";
}

void TestHTTPPeers::slowClientsStayWithinTheCap()
{
    QFETCH(QString, mode);
    const QString slow = tool("slowhttptest");
    const QString curl = tool("curl");
    QVERIFY(!slow.isEmpty() && !curl.isEmpty());
    using namespace Settings;
    const int cap = 32;
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_THREADS, cap);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_HEAD_TIMEOUT, 3000);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_BODY_TIMEOUT, 3000);
    auto server = startServer();
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_THREADS, 256);
    const QString target = QString("http://127.0.0.1:%1/files/track.bin").arg(server->port());

    // More slow connections than threads; probes from an honest client run
    // alongside and must all be answered.
    QProcess attack;
    attack.start(slow,
        { mode, "-c", "100", "-r", "100", "-i", "1", "-l", "12", "-x", "8", "-p", "3", "-u",
            target });
    QVERIFY(attack.waitForStarted(5000));
    int probes = 0;
    int answered = 0;
    int largestPool = 0;
    QElapsedTimer timer;
    timer.start();
    while (attack.state() != QProcess::NotRunning && timer.elapsed() < 45000) {
        QProcess probe;
        probe.start(
            curl, { "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "30", target });
        spinUntil(
            [&] {
                largestPool = qMax(largestPool, server->poolThreadCount());
                return probe.state() == QProcess::NotRunning;
            },
            40000);
        ++probes;
        const QByteArray code = probe.readAllStandardOutput();
        if (code == "200")
            ++answered;
        else
            qWarning() << "probe" << probes << "got" << code << "after" << timer.elapsed() << "ms";
        QTest::qWait(300);
    }
    attack.kill();
    attack.waitForFinished();
    qInfo() << "probes" << probes << "answered" << answered << "largest pool" << largestPool;
    QVERIFY(probes >= 2);
    QCOMPARE(answered, probes);
    QVERIFY(largestPool <= cap);
    QTRY_COMPARE_WITH_TIMEOUT(server->busyThreadCount(), 0, 15000);
}

void TestHTTPPeers::abortedDownloadsReturnTheirThread()
{
    const QString curl = tool("curl");
    QVERIFY(!curl.isEmpty());
    // Several clients take part of a large body slowly and give up.
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<QProcess>());
        clients.back()->start(curl,
            { "-sS", "-o", "/dev/null", "--limit-rate", "200k", "--max-time", "1",
                url("/bytes/50000000") });
    }
    spinUntil(
        [&] {
            for (auto& c : clients) {
                if (c->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        },
        60000);
    for (auto& c : clients) {
        QCOMPARE(c->state(), QProcess::NotRunning);
        // curl's "operation timed out": it gave up, the server did not cut it.
        QVERIFY2(c->exitCode() == 28, qPrintable(QString("curl exit %1: %2")
                                                 .arg(c->exitCode())
                                                 .arg(QString::fromUtf8(c->readAllStandardError()))));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->busyThreadCount(), 0, 10000);
}

ORVANE_TEST_MAIN(TestHTTPPeers)
#include "tst_httppeers.moc"
