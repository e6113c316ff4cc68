#include "TestMain.h"

#include "ServiceTestSupport.h"
#include "services/RPCRequest.h"
#include "services/ServiceSettings.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Number of TextProcessor objects alive. cleanup() wants it back at zero after each data row, so a
// processor that outlives its request fails the row that made it.
int g_processors = 0;

// Hands the body back unchanged, so data() can be compared directly with the text the server sent.
// Constructor and destructor keep g_processors in step.
class TextProcessor : public RPCRequest::Processor
{
public:
    TextProcessor() { ++g_processors; }
    ~TextProcessor() override { --g_processors; }
    QVariant process(const QString& body) override { return body; }
};

// Copy of what a request held when its signal came. It is needed because the slot also disposes of
// the request, so nothing can be read from it afterwards.
struct Outcome
{
    int completes = 0;
    int failures = 0;
    // Stays -1 on failure: timeoutOrError carries no status to copy.
    int status = -1;
    QVariant data;
    QVariant rawData;
    QUrl finalUrl;
    QList<RawHeader> headers;
};

}

// The web request helper against the scripted web server: re-sends,
// redirects, limits and outcomes, each request ending in one signal.
class TestRPCRequest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Created in initTestCase() and deleted by hand in cleanupTestCase(); the same server serves
    // all tests and is reset between them by init().
    ServiceTest::WebStandIn* m_web = nullptr;
    QNetworkAccessManager m_net;

    // Starts the first attempt itself, so RPCRequest is given a reply that is already under way.
    // Any method other than POST and DELETE becomes a GET. The X-Test header marks the caller's
    // own request, which lets redirects() tell it from the requests sent for redirects.
    QNetworkReply* issue(const QString& method, const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setRawHeader("X-Test", "first");
        if (method == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
            return m_net.post(request, QByteArray("posted"));
        }
        if (method == "DELETE")
            return m_net.deleteResource(request);
        return m_net.get(request);
    }

    // Sends and waits for the request's signal; connects like the clients
    // do and deletes the request from the slot.
    Outcome run(RPCRequest* request, int timeoutMs = 40000)
    {
        Outcome outcome;
        // The values are read inside the slot, while the request still exists. It is in the middle
        // of emitting this signal, hence deleteLater() and not delete.
        connect(request, &RPCRequest::complete, this, [&outcome, request](int status) {
            ++outcome.completes;
            outcome.status = status;
            outcome.data = request->data();
            outcome.rawData = request->rawData();
            outcome.finalUrl = request->finalUrl();
            outcome.headers = request->rawHeaders();
            request->deleteLater();
        });
        connect(request, &RPCRequest::timeoutOrError, this, [&outcome, request] {
            ++outcome.failures;
            outcome.data = request->data();
            outcome.rawData = request->rawData();
            outcome.finalUrl = request->finalUrl();
            request->deleteLater();
        });
        // On failure QTRY_VERIFY leaves the enclosing function with a bare return, which does not
        // compile where an Outcome must be returned; the lambda gives it a void function to leave.
        // After a time-out both counts are still 0, so the caller's comparison fails too. Four
        // stalled attempts of 1500 ms take about 6 s, well within the default 40 s.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.completes + outcome.failures > 0, timeoutMs); }();
        return outcome;
    }

    Outcome send(const QString& method, const QString& path)
    {
        return run(new RPCRequest(issue(method, m_web->url(path)), new TextProcessor));
    }

    // Compares the whole path with its query: a request for /big/4097?password=secret is not
    // counted under /big/4097.
    int attempts(const QString& path)
    {
        int n = 0;
        for (const QString& p : m_web->paths())
            n += p == path ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Settings go to a file in the temporary directory before the first value is written, so
        // the test does not touch the user's own.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 1500);
        m_web = new ServiceTest::WebStandIn;
        QVERIFY(m_web->isRunning());
    }

    void cleanupTestCase()
    {
        delete m_web;
        // run() leaves requests to deleteLater(). Delivering those events here destroys them
        // before the test object and its m_net go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs before every data row. The reset empties the log, so attempts() counts this row's
    // requests alone, and the size limit that bodyCap() lowers to 4096 is put back.
    void init()
    {
        m_web->reset();
        Settings::setValue<int>(
            Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES, 16 * 1024 * 1024);
    }

    void cleanup() { QCOMPARE(g_processors, 0); }

    // The "sent" column is the number of requests the server must see. GET and DELETE get up to
    // four attempts: three stalls leave the fourth to be answered, while four stalls use them all
    // up.
    void attempts_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("body");

        QTest::newRow("answered at once") << "GET" << "/plain" << true << 1 << "GET /plain";
        QTest::newRow("three stalls, then 200") << "GET" << "/stall/3/a" << true << 4
                                                << "answered 4";
        QTest::newRow("four stalls") << "GET" << "/stall/4/b" << false << 4 << "";
        QTest::newRow("four 500s") << "GET" << "/status/500/c" << false << 4 << "";
        QTest::newRow("404 four times") << "GET" << "/status/404/d" << false << 4 << "";
        QTest::newRow("POST answered") << "POST" << "/post" << true << 1 << "POST /post";
        // Repeating a POST could carry out its effect twice, so it gets one attempt whether it
        // stalls or is answered with 500. DELETE may be repeated, as the row below shows.
        QTest::newRow("stalled POST is not sent again") << "POST" << "/stall/1/e" << false << 1
                                                         << "";
        QTest::newRow("POST with 500 is not sent again") << "POST" << "/status/500/f" << false
                                                          << 1 << "";
        QTest::newRow("stalled DELETE is sent again") << "DELETE" << "/stall/1/g" << true << 2
                                                       << "answered 2";
        QTest::newRow("200 without a body") << "GET" << "/big/0" << true << 1 << "";
    }

    void attempts()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, completes);
        QFETCH(int, sent);
        QFETCH(QString, body);

        const Outcome outcome = send(method, path);
        QCOMPARE(outcome.completes, completes ? 1 : 0);
        QCOMPARE(outcome.failures, completes ? 0 : 1);
        if (completes) {
            QCOMPARE(outcome.status, 200);
            QCOMPARE(outcome.data.toString(), body);
            QCOMPARE(outcome.rawData.toByteArray(), body.toUtf8());
            QCOMPARE(outcome.finalUrl, m_web->url(path));
        } else {
            // A request that gave up exposes no body and no final URL, whatever its attempts
            // received.
            QVERIFY(!outcome.data.isValid());
            QVERIFY(!outcome.rawData.isValid());
            QVERIFY(outcome.finalUrl.isEmpty());
        }
        // Nothing is sent once the outcome is out.
        QTest::qWait(2000);
        // The wait of 2000 ms is longer than the 1500 ms time-out, so a re-send still pending on a
        // timer would have reached the log by now.
        QCOMPARE(attempts(path), sent);
        QCOMPARE(outcome.completes + outcome.failures, 1);
        const QJsonArray log = m_web->log();
        for (const QJsonValue& entry : log)
            QCOMPARE(entry.toObject().value("method").toString(), method);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("finalPath");

        QTest::newRow("five in a row") << "/redirect/5" << "/redirect/0";
        // Relative targets resolve against /a/b/location: "x" replaces the last segment and gives
        // /a/b/x, while "../y" climbs one level from /a/b/ and gives /a/y.
        QTest::newRow("relative name") << "/a/b/location?to=x" << "/a/b/x";
        QTest::newRow("relative parent") << "/a/b/location?to=../y" << "/a/y";
        // %3F is the encoded question mark. Decoded by the server it makes the target /z?q, so q
        // must arrive as a query and not as part of the path.
        QTest::newRow("absolute path with query") << "/a/b/location?to=/z%3Fq" << "/z?q";
    }

    void redirects()
    {
        QFETCH(QString, path);
        QFETCH(QString, finalPath);

        const Outcome outcome = send("GET", path);
        QCOMPARE(outcome.completes, 1);
        QCOMPARE(outcome.status, 200);
        QCOMPARE(outcome.finalUrl, m_web->url(finalPath));
        const QJsonArray log = m_web->log();
        QCOMPARE(log.last().toObject().value("path").toString(), finalPath);
        // Only the first request carries the caller's headers.
        QCOMPARE(log.first().toObject().value("headers").toObject().value("x-test").toString(),
            QStringLiteral("first"));
        for (int i = 1; i < log.size(); ++i)
            QVERIFY(!log.at(i).toObject().value("headers").toObject().contains("x-test"));
    }

    // Five redirects are followed. Starting at /redirect/6 they lead through 5, 4, 3 and 2 to 1,
    // whose own redirect would be the sixth, so /redirect/0 must be missing from the log.
    void sixthRedirectIsNeverFollowed()
    {
        const Outcome outcome = send("GET", "/redirect/6");
        QCOMPARE(outcome.failures, 1);
        QCOMPARE(outcome.completes, 0);
        const QStringList paths = m_web->paths();
        QVERIFY(!paths.contains("/redirect/0"));
        for (int n = 1; n <= 6; ++n)
            QVERIFY(paths.contains(QStringLiteral("/redirect/%1").arg(n)));
    }

    // Qt's network access manager can open these schemes itself, so following such a redirect
    // would return local or inline content as if the server had sent it.
    void redirectToOtherSchemes_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("data") << "data:text/plain,hi";
        QTest::newRow("qrc") << "qrc:/x";
    }

    void redirectToOtherSchemes()
    {
        QFETCH(QString, target);
        // Encoding keeps the target's own characters inside the "to" item. The password item after
        // it gives the test a query value to look for in the log lines.
        const QString path = "/location?to=" + QUrl::toPercentEncoding(target) + "&password=secret";
        ServiceTest::LogCapture capture;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = send("GET", path);
        // At once, not after the time-outs of four attempts.
        QVERIFY(clock.elapsed() < 1400);
        QCOMPARE(outcome.failures, 1);
        QCOMPARE(m_web->log().size(), 1);
        QVERIFY(capture.contains("not following a redirect"));
        QVERIFY(!capture.contains("secret"));
    }

    void bodyWithNul()
    {
        const Outcome outcome = send("GET", "/nul");
        QCOMPARE(outcome.completes, 1);
        QCOMPARE(outcome.data.toString(), QStringLiteral("before"));
        // 6 + 1 + 5 = 12 bytes. The length is passed explicitly because a QByteArray made from a
        // plain literal would stop at the NUL; data() stops there as well, whereas rawData() keeps
        // all twelve.
        QCOMPARE(outcome.rawData.toByteArray(), QByteArray("before\0after", 12));
        bool echoed = false;
        for (const RawHeader& header : outcome.headers)
            echoed = echoed || (header.name == "Content-Length" && header.value == "12");
        QVERIFY(echoed);
    }

    // The limit is inclusive: with 4096 allowed, a body of 4096 bytes completes and one of 4097
    // fails.
    void bodyCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("completes");
        QTest::newRow("at the cap") << 4096 << true;
        QTest::newRow("one byte over") << 4097 << false;
        QTest::newRow("far over") << 3000000 << false;
    }

    void bodyCap()
    {
        QFETCH(int, size);
        QFETCH(bool, completes);
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES, 4096);
        ServiceTest::LogCapture capture;
        const QString path = QStringLiteral("/big/%1").arg(size);
        const Outcome outcome = send("GET", path + "?password=secret");
        QCOMPARE(outcome.completes, completes ? 1 : 0);
        QCOMPARE(outcome.failures, completes ? 0 : 1);
        if (completes)
            QCOMPARE(outcome.rawData.toByteArray().size(), size);
        // Going over the limit ends the request at once; unlike a stall or a 500, it is not tried
        // again.
        QCOMPARE(attempts(path + "?password=secret"), 1);
        QVERIFY(!capture.contains("secret"));
    }

    void setTimeoutInSeconds()
    {
        QElapsedTimer clock;
        clock.start();
        auto* request = new RPCRequest(issue("GET", m_web->url("/stall/1/t")), new TextProcessor);
        // Takes seconds, while the setting is in milliseconds. The first attempt is already
        // running, so the new limit has to reach it too: the stall must last about 3 s before the
        // second attempt is answered.
        request->setTimeout(3);
        const Outcome outcome = run(request);
        QCOMPARE(outcome.completes, 1);
        QCOMPARE(attempts("/stall/1/t"), 2);
        // The setting's 1500 ms no longer applies (a coarse timer of 3 s may
        // fire up to 5% early).
        QVERIFY2(clock.elapsed() >= 2850, QByteArray::number(clock.elapsed()));
    }

    // Deleting a request before it has an outcome must free its processor immediately and stop
    // further attempts.
    void deletedEarly()
    {
        auto* request = new RPCRequest(issue("GET", m_web->url("/stall/9/x")), new TextProcessor);
        QSignalSpy completes(request, &RPCRequest::complete);
        QSignalSpy failures(request, &RPCRequest::timeoutOrError);
        // Waits until the server has seen the request, so that the deletion hits an attempt in
        // flight.
        QTRY_COMPARE_WITH_TIMEOUT(attempts("/stall/9/x"), 1, 10000);
        delete request;
        QCOMPARE(g_processors, 0);
        QTest::qWait(2000);
        QCOMPARE(attempts("/stall/9/x"), 1);
    }

    void certificates()
    {
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "trusted", "IP:127.0.0.1"));
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "untrusted", "IP:127.0.0.1"));
        ServiceTest::trust(m_dir.filePath("trusted.crt"));

        ServiceTest::WebStandIn good(
            { "--cert", m_dir.filePath("trusted.crt"), "--key", m_dir.filePath("trusted.key") });
        QVERIFY(good.isRunning());
        Outcome outcome = run(new RPCRequest(issue("GET", good.url("/tls")), new TextProcessor));
        QCOMPARE(outcome.completes, 1);
        QCOMPARE(outcome.data.toString(), QStringLiteral("GET /tls"));

        ServiceTest::WebStandIn bad({ "--cert", m_dir.filePath("untrusted.crt"), "--key",
            m_dir.filePath("untrusted.key") });
        QVERIFY(bad.isRunning());
        outcome = run(new RPCRequest(issue("GET", bad.url("/tls")), new TextProcessor));
        QCOMPARE(outcome.failures, 1);
        // The TLS handshake fails before any HTTP is sent, so the server has nothing to log.
        QCOMPARE(bad.log().size(), 0);
    }
};

ORVANE_TEST_MAIN(TestRPCRequest)
#include "tst_rpcrequest.moc"
