/*
 * Sends raw request bytes to a running HTTPServer on the local host and checks the bytes that come
 * back. initTestCase() starts one server with small limits and one TestProvider, which most tests
 * share, so a test that counts handled requests compares with the count before it. A typical test
 * gives exchange() the bytes and a predicate that tells when enough has arrived, then splits the
 * result with parseResponses(). A null predicate waits for the server to close instead. Expected
 * warnings are announced before the request that causes them, because QTest fails a test whose
 * announced message never comes.
 */
#include "TestMain.h"

#include "HttpTestSupport.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace HttpTest;

namespace {

// Answers every request and connects to its responseComplete() before the
// response starts, right after, or once the response is already written.
class LateListener : public HTTPResourceProvider
{
public:
    enum When { Before, AfterStart, AfterEnd };
    When when = Before;
    // Changed only by the slot bound to context, so it counts in the thread that context lives in
    // and needs no lock.
    int completions = 0;
    // Starts true and is only ever and-ed, so one request that misses its end leaves it false for
    // good. Before and AfterStart don't touch it.
    bool sawEnd = true;
    // Receiver of the connections. It lives in the thread that made the listener, so a signal
    // emitted in another thread is queued to that thread's event loop. Declared last, it is
    // destroyed first, which cuts the connections before the counter goes.
    QObject context;

    bool canAccept(HTTPServerRequest*) override { return true; }
    void handleRequest(HTTPServerRequest* request) override
    {
        auto count = [this] { ++completions; };
        request->setResponseData("done");
        if (when == Before)
            QObject::connect(request, &HTTPServerRequest::responseComplete, &context, count);
        request->startResponse();
        // Holds handleRequest() back until the response is written, so that the connection below
        // is made when the end has already passed.
        if (when == AfterEnd) {
            // The connection's thread writes the response meanwhile.
            QElapsedTimer clock;
            clock.start();
            while (request->state() != HTTPServerRequest::ResponseComplete
                && clock.elapsed() < 10000)
                QThread::msleep(2);
            // The loop also ends after 10 seconds, so the state is read again to tell a written
            // response from a wait that ran out.
            sawEnd = sawEnd && request->state() == HTTPServerRequest::ResponseComplete;
        }
        // For AfterStart this runs alongside the writing, so the response may end before or after
        // the connection is made. The count must come out the same.
        if (when != Before)
            QObject::connect(request, &HTTPServerRequest::responseComplete, &context, count);
    }
};

}

// The HTTP behaviour of one request and its response, seen on the wire.
class TestHTTPServerRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ranges_data();
    void ranges();
    void rangeAppliesOnlyTo200();
    void statusLinesAndReasons_data();
    void statusLinesAndReasons();
    void responseHeadersInOrder();
    void requestHeadersAnyCaseAndBody();
    void headGetsHeadersWithoutBody();
    void expectContinue();
    void pipelinedRequestsAnsweredInOrder();
    void connectionPersistence_data();
    void connectionPersistence();
    void malformedInput();
    void percentDecodedPath();
    void urnKeepsTheWholePath_data();
    void urnKeepsTheWholePath();
    void noProviderAnswers404AfterBody();
    void shortSourceClosesConnection();
    void limits_data();
    void limits();
    void slowHeadAndBodyTimeOut_data();
    void slowHeadAndBodyTimeOut();
    void localPathInRoot_data();
    void localPathInRoot();
    void responseCompleteReachesLateReceivers_data();
    void responseCompleteReachesLateReceivers();

private:
    // Holds the settings file and the folder tree of localPathInRoot(), and removes both when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
    HTTPServer* m_server = nullptr;
    // Registered by address, so it must outlive the server. cleanupTestCase() deletes the server
    // while this member still exists.
    TestProvider m_provider;
    quint16 m_port = 0;
};

// Writes the limits before the server is built, so that they apply to each request whenever the
// server reads them. Tests below depend on these numbers: change one here and the sizes in
// limits_data() must follow.
void TestHTTPServerRequest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    using namespace Settings;
    // limits_data() goes just past these: a text of 1100 letters for the line, 4864 bytes of
    // header lines for the head, 21 extra headers for the count and a length of 100001 for the
    // body.
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_LINE_LENGTH, 1024);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_HEAD_SIZE, 4096);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_HEADER_COUNT, 20);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_BODY_SIZE, 100000);
    // Short enough to keep slowHeadAndBodyTimeOut() quick, yet above the 1000 ms which that test
    // demands as the least wait.
    setValue<int>(SECTION_HTTP_SERVER + HTTP_HEAD_TIMEOUT, 1500);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_BODY_TIMEOUT, 1500);

    // Port 0 lets the system pick a free port, so test runs side by side don't collide. The real
    // number is read after start().
    m_server = new HTTPServer(QHostAddress::LocalHost, 0);
    m_server->registerProvider(&m_provider);
    m_server->start();
    m_port = m_server->port();
    QVERIFY(m_port != 0);
}

void TestHTTPServerRequest::cleanupTestCase()
{
    delete m_server;
    // Objects handed to deleteLater() while the server goes down would wait for an event loop that
    // no longer runs here, so their deletion is carried out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds a request without a body. The extra text must be whole header lines, each with its own
// CRLF, because the CRLF added last is the blank line that ends the head.
static QByteArray get(const QByteArray& path, const QByteArray& extra = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

// Makes the stop condition for exchange(): true once n final responses are in, with interim 100
// responses not counted. headOnly marks, by position, the answers to HEAD requests, whose
// Content-Length announces bytes that never follow. Both values are captured by copy, since the
// function is called after this one has returned.
static std::function<bool(const QByteArray&)> responses(int n, QList<bool> headOnly = {})
{
    return [n, headOnly](const QByteArray& s) { return countFinalResponses(s, headOnly) >= n; };
}

// Each range is asked of both paths, which must behave alike. first and count name the slice of
// the 1000 byte pattern expected as the body.
void TestHTTPServerRequest::ranges_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");

    for (const QByteArray& path : { QByteArray("/bytes/1000"), QByteArray("/device/1000") }) {
        // Starts a row with the path already filled in, so the callers stream only the other five
        // columns. The path in the row's name keeps the names of the two rounds apart.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(path + " " + name)) << path;
        };
        row("middle") << QByteArray("bytes=100-199") << 206 << QByteArray("bytes 100-199/1000")
                      << 100 << 100;
        // A suffix counts from the end: the last 100 of 1000 bytes begin at 1000 - 100 = 900.
        row("suffix") << QByteArray("bytes=-100") << 206 << QByteArray("bytes 900-999/1000") << 900
                      << 100;
        row("open end") << QByteArray("bytes=900-") << 206 << QByteArray("bytes 900-999/1000")
                        << 900 << 100;
        row("first byte only") << QByteArray("bytes=0-0") << 206 << QByteArray("bytes 0-0/1000")
                               << 0 << 1;
        // A last position past the end is cut to 999, which leaves 999 - 100 + 1 = 900 bytes.
        row("last past end") << QByteArray("bytes=100-5000") << 206
                             << QByteArray("bytes 100-999/1000") << 100 << 900;
        // A suffix longer than the body covers all of it, and is still answered as a partial
        // response.
        row("suffix longer than body")
            << QByteArray("bytes=-5000") << 206 << QByteArray("bytes 0-999/1000") << 0 << 1000;
        // A range that holds no byte of the body gets 416, an empty body and the total size after
        // the star, so a client can correct its request.
        row("first past end") << QByteArray("bytes=5000-") << 416 << QByteArray("bytes */1000") << 0
                              << 0;
        row("empty suffix") << QByteArray("bytes=-0") << 416 << QByteArray("bytes */1000") << 0
                            << 0;
        // From here on the range is ignored, not refused: the whole body comes with status 200 and
        // no Content-Range.
        row("two ranges") << QByteArray("bytes=0-1,5-6") << 200 << QByteArray() << 0 << 1000;
        row("other unit") << QByteArray("items=0-5") << 200 << QByteArray() << 0 << 1000;
        row("backwards") << QByteArray("bytes=5-2") << 200 << QByteArray() << 0 << 1000;
        row("no numbers") << QByteArray("bytes=a-b") << 200 << QByteArray() << 0 << 1000;
    }
}

void TestHTTPServerRequest::ranges()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, first);
    QFETCH(int, count);

    // An ignored range must also leave a warning. The rows with 206 and 416 expect none.
    if (status == 200)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("range"));
    const Exchange ex = exchange(m_port, get(path, "Range: " + range + "\r\n"), responses(1));
    QList<Response> rs;
    QVERIFY2(parseResponses(ex.received, &rs), ex.received.constData());
    QCOMPARE(rs.size(), 1);
    QCOMPARE(rs[0].status, status);
    // In the rows with 200 the expected value is empty, which stands for a header that was not
    // sent.
    QCOMPARE(rs[0].header("content-range"), contentRange);
    QCOMPARE(rs[0].header("content-length").toInt(), count);
    QCOMPARE(rs[0].body, pattern(1000).mid(first, count));
    // Even a 416 leaves the connection open for the next request.
    QVERIFY(!ex.closed);
}

// Applied by mistake, bytes 2-4 would cut "status body" down to "atu". The error text must arrive
// whole and without a Content-Range.
void TestHTTPServerRequest::rangeAppliesOnlyTo200()
{
    const Exchange ex = exchange(m_port, get("/status/404", "Range: bytes=2-4\r\n"), responses(1));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs[0].statusLine, QByteArray("HTTP/1.1 404 Not found."));
    QCOMPARE(rs[0].body, QByteArray("status body"));
    QVERIFY(!rs[0].hasHeader("content-range"));
}

// The expected lines include their CRLF, so the reason is compared to its last letter and nothing
// may follow it.
void TestHTTPServerRequest::statusLinesAndReasons_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("200") << QByteArray("/status/200") << QByteArray("HTTP/1.1 200 Ok\r\n");
    QTest::newRow("401") << QByteArray("/status/401") << QByteArray("HTTP/1.1 401 Forbidden\r\n");
    QTest::newRow("500") << QByteArray("/status/500")
                         << QByteArray("HTTP/1.1 500 Internal server error.\r\n");
    // Without a reason the space after the status number stays, as the status line's syntax
    // requires.
    QTest::newRow("503 without reason")
        << QByteArray("/status/503") << QByteArray("HTTP/1.1 503 \r\n");
}

void TestHTTPServerRequest::statusLinesAndReasons()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, statusLine);
    const Exchange ex = exchange(m_port, get(path), responses(1));
    QVERIFY2(ex.received.startsWith(statusLine), ex.received.constData());
}

void TestHTTPServerRequest::responseHeadersInOrder()
{
    const Exchange ex
        = exchange(m_port, get("/bytes/1000", "Range: bytes=100-199\r\n"), responses(1));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QStringList names;
    for (const auto& h : rs[0].headers)
        names << QString::fromLatin1(h.first);
    // Compares the complete list, so an additional header fails the test as much as a changed
    // order. A persistent HTTP/1.1 connection sends no connection header.
    QCOMPARE(names,
        QStringList(
            { "accept-ranges", "content-length", "content-range", "content-type", "date" }));
    QCOMPARE(rs[0].statusLine, QByteArray("HTTP/1.1 206 Partial content"));
    QCOMPARE(rs[0].header("accept-ranges"), QByteArray("bytes"));
    const QRegularExpression rfc1123(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT$");
    const QString date = QString::fromLatin1(rs[0].header("date"));
    QVERIFY2(rfc1123.match(date).hasMatch(), qPrintable(date));
    // chopped(4) removes " GMT", and the C locale reads the English names whatever the machine's
    // language. The result is taken as local time at first; setTimeSpec() then relabels the same
    // clock reading as UTC without shifting it.
    QDateTime parsed = QLocale::c().toDateTime(date.chopped(4), "ddd, dd MMM yyyy hh:mm:ss");
    parsed.setTimeSpec(Qt::UTC);
    // Ten minutes of slack: this is to catch a wrong time zone or date, not a slow run.
    QVERIFY(qAbs(parsed.secsTo(QDateTime::currentDateTimeUtc())) < 600);
}

// The length is announced in capitals. Were the name matched by case, the 11 bytes of "hello
// world" would not be taken as the body and the echo would differ.
void TestHTTPServerRequest::requestHeadersAnyCaseAndBody()
{
    const QByteArray request = "PUT /echo HTTP/1.1\r\nHost: t\r\nCONTENT-LENGTH: 11\r\n"
                               "X-Custom:   padded value  \r\n\r\nhello world";
    const Exchange ex = exchange(m_port, request, responses(1));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs[0].body, QByteArray("hello world"));
    QCOMPARE(rs[0].header("x-method"), QByteArray("PUT"));
}

void TestHTTPServerRequest::headGetsHeadersWithoutBody()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^setting response data for HEAD"));
    // The GET right behind the HEAD shows that no body bytes came between.
    const QByteArray request = "HEAD /bytes/1000 HTTP/1.1\r\nHost: t\r\n\r\n" + get("/bytes/10");
    // Without the flags, the counter and the parser would take the second response for the first
    // 1000 body bytes of the HEAD's answer.
    const Exchange ex = exchange(m_port, request, responses(2, { true, false }));
    QList<Response> rs;
    QVERIFY2(parseResponses(ex.received, &rs, { true, false }), ex.received.constData());
    QCOMPARE(rs.size(), 2);
    QCOMPARE(rs[0].status, 200);
    QCOMPARE(rs[0].header("content-length"), QByteArray("1000"));
    QVERIFY(rs[0].body.isEmpty());
    QCOMPARE(rs[1].body, pattern(10));

    // A ranged HEAD gets the ranged headers.
    const Exchange ranged = exchange(m_port,
        "HEAD /device/1000 HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n" + get("/bytes/3"),
        responses(2, { true, false }));
    QVERIFY(parseResponses(ranged.received, &rs, { true, false }));
    QCOMPARE(rs[0].status, 206);
    // Bytes 0-9 are 10 bytes: the length is that of the slice a GET would get, not the 1000 of the
    // whole.
    QCOMPARE(rs[0].header("content-length"), QByteArray("10"));
    QCOMPARE(rs[1].body, pattern(3));
}

// Uses a socket of its own because the body must be held back until the interim response has been
// seen.
void TestHTTPServerRequest::expectContinue()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(
        "POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    QByteArray received;
    // readAll() empties the socket, so each round appends to what came before. The first blank
    // line ends the head of the interim response.
    spinUntil([&] { return (received += socket.readAll()).contains("\r\n\r\n"); }, 10000);
    QVERIFY2(received.startsWith("HTTP/1.1 100 Continue\r\ndate: "), received.constData());
    // Nothing final may come while the body is still owed.
    QCOMPARE(countFinalResponses(received), 0);
    socket.write("12345");
    spinUntil([&] { return countFinalResponses(received += socket.readAll()) >= 1; }, 10000);
    QList<Response> rs;
    QVERIFY(parseResponses(received, &rs));
    // parseResponses() lists the interim response too, so the final one is at index 1.
    QCOMPARE(rs.size(), 2);
    QCOMPARE(rs[1].status, 200);
    QCOMPARE(rs[1].body, QByteArray("12345"));

    // With the body already sent there is no interim response.
    const Exchange ex = exchange(m_port,
        "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: "
        "3\r\n\r\nabc",
        responses(1));
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs.size(), 1);
    QCOMPARE(rs[0].body, QByteArray("abc"));

    // A body over the limit is refused before the client sends it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuse: 413"));
    // One byte over the limit of 100000. The answer must be the refusal itself, with no 100
    // Continue ahead of it.
    const Exchange big = exchange(m_port,
        "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: "
        "100001\r\n\r\n",
        nullptr); // until the server closes: the answer may come a moment before
    QVERIFY2(big.received.startsWith("HTTP/1.1 413"), big.received.constData());
    QVERIFY(big.closed);
}

// The long first answer is still being sent while three short ones wait behind it. They must
// neither overtake it nor mix with its bytes, and the POST body must end exactly where the next
// request begins.
void TestHTTPServerRequest::pipelinedRequestsAnsweredInOrder()
{
    // The provider is shared by the tests, so only the difference counts.
    const int before = m_provider.handled;
    QByteArray request;
    request += get("/bytes/70000");
    request += "POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
    request += get("/device/5");
    request += get("/third");
    const Exchange ex = exchange(m_port, request, responses(4));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs.size(), 4);
    QCOMPARE(rs[0].body, pattern(70000));
    QCOMPARE(rs[1].body, QByteArray("body"));
    QCOMPARE(rs[2].body, pattern(5));
    QCOMPARE(rs[3].body, QByteArray("/third"));
    QCOMPARE(m_provider.handled - before, 4);
    QVERIFY(!ex.closed);
}

// HTTP/1.1 persists unless told to close, HTTP/1.0 closes unless told to keep alive. The response
// names the outcome except in the 1.1 default, where the header stays away.
void TestHTTPServerRequest::connectionPersistence_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<QByteArray>("connectionHeader");
    QTest::newRow("1.1 default") << get("/a") << true << QByteArray();
    QTest::newRow("1.1 close") << get("/a", "Connection: close\r\n") << false
                               << QByteArray("close");
    // The header is a list of tokens, and their case does not matter.
    QTest::newRow("1.1 Close, other token")
        << get("/a", "Connection: TE, Close\r\n") << false << QByteArray("close");
    QTest::newRow("1.0 default") << QByteArray("GET /a HTTP/1.0\r\n\r\n") << false
                                 << QByteArray("close");
    QTest::newRow("1.0 keep-alive")
        << QByteArray("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << true
        << QByteArray("keep-alive");
}

void TestHTTPServerRequest::connectionPersistence()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, stays);
    QFETCH(QByteArray, connectionHeader);
    // The second request is sent at once: it must be answered only when the
    // connection persists.
    const Exchange ex = exchange(m_port, first + get("/b"), responses(2));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    // On a closing connection the second response never comes, so the predicate stays false and
    // the exchange ends with the server's close.
    QCOMPARE(rs.size(), stays ? 2 : 1);
    QCOMPARE(rs[0].body, QByteArray("/a"));
    QCOMPARE(rs[0].header("connection"), connectionHeader);
    QCOMPARE(ex.closed, !stays);
}

void TestHTTPServerRequest::malformedInput()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^malformed HTTP start:.*\"ONEWORD\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP request failed to start$"));
    // A start line of one word gets no response at all, only the close. Both warnings belong to
    // this one request.
    Exchange ex = exchange(m_port, "ONEWORD\r\n", nullptr, 5000);
    QVERIFY(ex.closed);
    QVERIFY(ex.received.isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^malformed HTTP start:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP request failed to start$"));
    // An empty line ahead of the start line counts as a malformed start, so the valid GET behind
    // it goes unanswered too.
    ex = exchange(m_port, "\r\n" + get("/a"), nullptr, 5000);
    QVERIFY(ex.closed);
    QVERIFY(ex.received.isEmpty());

    // Lines without a name before a colon are skipped; the request goes on.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^malformed HTTP header:.*\": no name\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^malformed HTTP header:.*\"no colon\""));
    // An unknown method and a start line without a version are accepted as well: the provider
    // still gets the path.
    ex = exchange(m_port, "BREW /pot\r\n: no name\r\nno colon\r\n\r\n", responses(1));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs.size(), 1);
    QCOMPARE(rs[0].body, QByteArray("/pot"));
}

void TestHTTPServerRequest::percentDecodedPath()
{
    const Exchange ex = exchange(m_port, get("/a%20b/%C3%A9?q=%41"), responses(1));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    // %C3%A9 are the two UTF-8 bytes of one letter, so they have to be decoded together. The query
    // is decoded as well: %41 becomes A.
    QCOMPARE(QString::fromUtf8(rs[0].body), QString::fromUtf8("/a b/\xC3\xA9?q=A"));
}

// The answer is the path, a bar and the query without its question mark. Double slashes must
// survive: a URL parser could take the text after a leading "//" for a host name.
void TestHTTPServerRequest::urnKeepsTheWholePath_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("answer");
    QTest::newRow("plain") << QByteArray("/a/urn?q=1") << QString("/a/urn|q=1");
    QTest::newRow("double slashes") << QByteArray("//a//urn") << QString("//a//urn|");
    QTest::newRow("encoded") << QByteArray("//a%20b/urn") << QString("//a b/urn|");
}

void TestHTTPServerRequest::urnKeepsTheWholePath()
{
    QFETCH(QByteArray, target);
    const Exchange ex = exchange(m_port, get(target), responses(1));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs.size(), 1);
    // QTEST fetches the "answer" column itself, so it has no QFETCH above.
    QTEST(QString::fromUtf8(rs[0].body), "answer");
}

// The POST's body is the 17 bytes of "GET /x HTTP/1.1" with its CRLF: 15 + 2. Read as a start
// line, it would spoil the requests behind it, so a refused request must still have its body
// skipped.
void TestHTTPServerRequest::noProviderAnswers404AfterBody()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no provider for:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no provider for:"));
    // The body that follows must not be read as a request of its own.
    const QByteArray request
        = "POST /none HTTP/1.1\r\nContent-Length: 17\r\n\r\nGET /x HTTP/1.1\r\n" + get("/none2")
        + get("/after");
    const Exchange ex = exchange(m_port, request, responses(3));
    QList<Response> rs;
    QVERIFY(parseResponses(ex.received, &rs));
    QCOMPARE(rs.size(), 3);
    QCOMPARE(rs[0].statusLine, QByteArray("HTTP/1.1 404 Not found."));
    QCOMPARE(rs[0].header("content-length"), QByteArray("0"));
    QCOMPARE(rs[1].status, 404);
    QCOMPARE(rs[2].body, QByteArray("/after"));
}

// The head has promised 1000 bytes but the source gives 400. With the head already sent, closing
// is the only way left to tell the client. An answer to /next on this connection would be read as
// part of the missing 600 bytes.
void TestHTTPServerRequest::shortSourceClosesConnection()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ended 600 bytes short"));
    const Exchange ex = exchange(m_port, get("/short") + get("/next"), nullptr, 10000);
    QVERIFY(ex.closed);
    QList<Response> rs;
    // The parser reports the incomplete body by returning false, but still lists what it has.
    QVERIFY(!parseResponses(ex.received, &rs));
    QCOMPARE(rs.size(), 1);
    QCOMPARE(rs[0].header("content-length"), QByteArray("1000"));
    QCOMPARE(rs[0].body, pattern(400));
}

void TestHTTPServerRequest::limits_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray longText(1100, 'a');
    QTest::newRow("request line") << QByteArray("GET /" + longText + " HTTP/1.1\r\n\r\n") << 414;
    // With no line end ever coming, the refusal has to follow from the length received so far.
    QTest::newRow("request line without end") << QByteArray("GET /" + longText) << 414;
    QTest::newRow("header line") << get("/a", "X-Long: " + longText + "\r\n") << 431;
    // Together with the Host line of get() this makes 22 headers, over the limit of 20, in few
    // enough bytes to stay clear of the head size.
    QByteArray many;
    for (int i = 0; i < 21; ++i)
        many += "X-H" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("header count") << get("/a", many) << 431;
    // Each line is 6 + 600 + 2 = 608 bytes, below the line limit, and nine headers are below the
    // count. Only the sum, 8 * 608 = 4864, exceeds the 4096 of the head.
    QByteArray big;
    for (int i = 0; i < 8; ++i)
        big += "X-H" + QByteArray::number(i) + ": " + QByteArray(600, 'b') + "\r\n";
    QTest::newRow("head size") << get("/a", big) << 431;
    QTest::newRow("body size") << QByteArray(
        "POST /echo HTTP/1.1\r\nContent-Length: 100001\r\n\r\n")
                               << 413;
    QTest::newRow("length not a number")
        << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n") << 400;
    QTest::newRow("negative length")
        << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
    // Two different lengths leave the end of the body undecided, so the request is refused and
    // neither value is picked.
    QTest::newRow("two lengths") << QByteArray(
        "POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc")
                                 << 400;
    QTest::newRow("chunked body") << QByteArray(
        "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
                                  << 501;
}

// Each refusal logs its status, answers with it and then closes, because the rest of the input
// can't be split into requests reliably any more.
void TestHTTPServerRequest::limits()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuse: " + QString::number(status)));
    const Exchange ex = exchange(m_port, request, nullptr, 10000);
    QVERIFY(ex.closed);
    QVERIFY2(ex.received.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
        ex.received.constData());
    QVERIFY(ex.received.contains("connection: close"));
}

// Each row stalls at another stage: within the start line, before the blank line that ends the
// headers, and after 3 of 10 body bytes.
void TestHTTPServerRequest::slowHeadAndBodyTimeOut_data()
{
    QTest::addColumn<QByteArray>("partial");
    QTest::newRow("start line") << QByteArray("GET /a HT");
    QTest::newRow("headers") << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n");
    QTest::newRow("body") << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
}

void TestHTTPServerRequest::slowHeadAndBodyTimeOut()
{
    QFETCH(QByteArray, partial);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuse: 408"));
    QElapsedTimer timer;
    timer.start();
    // The 20 seconds here lie far above the server's own time-outs, so it is the server that ends
    // the exchange.
    const Exchange ex = exchange(m_port, partial, nullptr, 20000);
    QVERIFY(ex.closed);
    QVERIFY2(ex.received.startsWith("HTTP/1.1 408 "), ex.received.constData());
    // Shows that the 408 came from waiting and not from an immediate refusal. The bound lies below
    // the configured time to allow for timer tolerance.
    QVERIFY(timer.elapsed() >= 1000);
}

void TestHTTPServerRequest::localPathInRoot_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain") << "a/b.mp3" << true;
    QTest::newRow("leading slash") << "/a/b.mp3" << true;
    QTest::newRow("dot dot staying inside") << "a/../b.mp3" << true;
    QTest::newRow("dot dot leaving") << "../etc/passwd" << false;
    QTest::newRow("dot dot deep") << "a/../../x" << false;
    // The cleaned path begins with the same letters as root, so a comparison without the closing
    // slash would accept it.
    QTest::newRow("sibling with root's prefix") << "../rootother/x" << false;
    QTest::newRow("nul") << QString("a") + QChar(0) + "b.mp3" << false;
    QTest::newRow("missing") << "a/none.mp3" << false;
    // The file exists and the path has no dot dot. Only following the link shows that it leaves
    // root.
    QTest::newRow("link out") << "out/secret" << false;
    QTest::newRow("link inside") << "in/b.mp3" << true;
}

// The tree is set up again for each row. That does no harm: mkpath() accepts existing folders,
// link() leaves an existing link alone and the files are empty anyway.
void TestHTTPServerRequest::localPathInRoot()
{
    QFETCH(QString, relative);
    QFETCH(bool, inside);
    const QString root = m_dir.filePath("root");
    QDir().mkpath(root + "/a");
    QDir().mkpath(m_dir.filePath("rootother"));
    QDir().mkpath(m_dir.filePath("outside"));
    QFile(m_dir.filePath("outside/secret")).open(QIODevice::WriteOnly);
    QFile::link(m_dir.filePath("outside"), root + "/out");
    QFile::link(root + "/a", root + "/in");
    QFile(root + "/a/b.mp3").open(QIODevice::WriteOnly);
    QFile(root + "/b.mp3").open(QIODevice::WriteOnly);

    const QString result = HTTPResourceProvider::localPathInRoot(root, relative);
    // A null string means refused, for a missing file as well as for one outside root.
    QCOMPARE(!result.isNull(), inside);
    if (inside)
        QVERIFY(result.startsWith(QDir::cleanPath(root) + "/"));
}

void TestHTTPServerRequest::responseCompleteReachesLateReceivers_data()
{
    // The column holds an int because the enum is not declared as a meta type; the test casts it
    // back.
    QTest::addColumn<int>("when");
    QTest::addColumn<bool>("pipelined");
    QTest::newRow("before start") << int(LateListener::Before) << false;
    QTest::newRow("after start") << int(LateListener::AfterStart) << false;
    QTest::newRow("after the end") << int(LateListener::AfterEnd) << false;
    QTest::newRow("after the end, pipelined") << int(LateListener::AfterEnd) << true;
}

void TestHTTPServerRequest::responseCompleteReachesLateReceivers()
{
    QFETCH(int, when);
    QFETCH(bool, pipelined);
    // Declared before the server, so it is destroyed after it and outlives the requests the server
    // hands it.
    LateListener listener;
    listener.when = LateListener::When(when);
    HTTPServer server(QHostAddress::LocalHost, 0);
    server.registerProvider(&listener);
    server.start();
    // Pipelined, the next requests already wait on the connection when a response ends, so moving
    // on to them must not lose the signal of the one before.
    const int n = pipelined ? 3 : 1;
    QByteArray requests;
    for (int i = 0; i < n; ++i)
        requests += get("/x" + QByteArray::number(i));
    const Exchange e = exchange(server.port(), requests, responses(n));
    QCOMPARE(countFinalResponses(e.received), n);
    QVERIFY(listener.sawEnd);
    // The counts may still be queued to this thread when the bytes are in. QTRY_COMPARE runs the
    // event loop until they are delivered or its time is up.
    QTRY_COMPARE(listener.completions, n);
    // Once each, however the request went.
    QTest::qWait(50);
    QCOMPARE(listener.completions, n);
}

ORVANE_TEST_MAIN(TestHTTPServerRequest)
#include "tst_httpserverrequest.moc"
