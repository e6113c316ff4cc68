/*
 * Tests the parsing and writing of HTTP request and response headers, then the client that uses
 * them. The header tests work on text alone and also read back what toString() wrote, so the
 * parser and the writer have to agree. The client tests run a local server in the same thread as
 * the client, so both sides make progress only while the test waits in the event loop. They check
 * that queued requests go out one at a time and that a failed one does not hold up the next.
 */
#include "TestMain.h"

#include "upnp/HTTPClient.h"
#include "upnp/HTTPRequestHeader.h"
#include "upnp/HTTPResponseHeader.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

class TestHTTPHeader : public QObject
{
    Q_OBJECT
private slots:
    void request_data()
    {
        QTest::addColumn<QString>("text");
        // For rows that are not valid the remaining columns are never compared, as request()
        // returns first.
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("host");
        // The field is cut at its first colon only, so the port stays in the value.
        QTest::newRow("crlf") << "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: x\r\n\r\n"
                              << true << "NOTIFY"
                              << "*"
                              << "239.255.255.250:1900";
        QTest::newRow("lf only") << "M-SEARCH * HTTP/1.1\nHost: h:1\nMAN: \"ssdp:discover\"\n\n"
                                 << true << "M-SEARCH"
                                 << "*"
                                 << "h:1";
        // The end of the text closes the last field just as an empty line would.
        QTest::newRow("no final empty line") << "GET /a HTTP/1.0\r\nhost:x" << true << "GET"
                                             << "/a"
                                             << "x";
        // A line that starts with a blank belongs to the field before it, and the line break and
        // blanks between them become one blank.
        QTest::newRow("continuation") << "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n"
                                      << true << "GET"
                                      << "/"
                                      << "a b";
        // Text after the empty line is no part of the header and does not make it invalid.
        QTest::newRow("body ignored") << "POST / HTTP/1.1\r\nHost: a\r\n\r\nX: y\r\n"
                                      << true << "POST"
                                      << "/"
                                      << "a";
        QTest::newRow("leading empty lines") << "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n"
                                             << true << "GET"
                                             << "/"
                                             << "a";
        QTest::newRow("no version") << "GET /\r\nHost: a\r\n\r\n"
                                    << false << ""
                                    << ""
                                    << "";
        QTest::newRow("bad version") << "GET / HTTQ/1.1\r\n\r\n"
                                     << false << ""
                                     << ""
                                     << "";
        QTest::newRow("field without colon") << "GET / HTTP/1.1\r\nHost a\r\n\r\n"
                                             << false << ""
                                             << ""
                                             << "";
        QTest::newRow("field starting with colon") << "GET / HTTP/1.1\r\n: a\r\n\r\n"
                                                   << false << ""
                                                   << ""
                                                   << "";
        // There is no field yet that this line could continue.
        QTest::newRow("continuation first") << "GET / HTTP/1.1\r\n a\r\n\r\n"
                                            << false << ""
                                            << ""
                                            << "";
        QTest::newRow("empty") << "" << false << ""
                               << ""
                               << "";
        // It has three words like a request line, but the last one, "OK", is not an HTTP version.
        QTest::newRow("response is no request") << "HTTP/1.1 200 OK\r\n\r\n"
                                                << false << ""
                                                << ""
                                                << "";
    }

    void request()
    {
        QFETCH(QString, text);
        const HTTPRequestHeader header(text);
        QTEST(header.isValid(), "valid");
        if (!header.isValid())
            return;
        QTEST(header.method(), "method");
        QTEST(header.path(), "path");
        // Looked up in two spellings while the rows write HOST, Host and host: field names ignore
        // case.
        QTEST(header.value(QStringLiteral("HOST")), "host");
        QTEST(header.value(QStringLiteral("host")), "host");
    }

    void response_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ok") << "HTTP/1.1 200 OK\r\nSID: uuid:1\r\nTIMEOUT: Second-1800\r\n\r\n"
                            << true << 200 << "OK";
        // The two blanks between the words come back as one.
        QTest::newRow("reason with blanks") << "HTTP/1.0 412 Precondition  Failed\n\n"
                                            << true << 412 << "Precondition Failed";
        // The reason may be missing; the status code may not.
        QTest::newRow("no reason") << "HTTP/1.1 503\r\n\r\n" << true << 503 << "";
        // A status code needs three digits.
        QTest::newRow("two-digit code") << "HTTP/1.1 20 OK\r\n\r\n" << false << 0 << "";
        QTest::newRow("text code") << "HTTP/1.1 abc OK\r\n\r\n" << false << 0 << "";
        QTest::newRow("request is no response") << "GET / HTTP/1.1\r\n\r\n" << false << 0 << "";
    }

    void response()
    {
        QFETCH(QString, text);
        const HTTPResponseHeader header(text);
        QTEST(header.isValid(), "valid");
        if (!header.isValid())
            return;
        QTEST(header.statusCode(), "code");
        QTEST(header.reasonPhrase(), "reason");
    }

    // Percent signs in a path or method are text, never placeholders.
    void startLineKeepsPercentSigns_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("escaped slash") << "SUBSCRIBE" << "/evt/a%2Fb" << "SUBSCRIBE /evt/a%2Fb HTTP/1.1";
        // Had the line been built with one arg() call after another, the "%1" put in as the method
        // would be replaced by the next value.
        QTest::newRow("all four") << "%1" << "/%2%3%4" << "%1 /%2%3%4 HTTP/1.1";
        // Here that mistake would put 200 in the place of the method.
        QTest::newRow("fuzz find") << "%1" << "200" << "%1 200 HTTP/1.1";
    }

    void startLineKeepsPercentSigns()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, line);
        const HTTPRequestHeader request(method, path);
        QVERIFY2(request.toString().startsWith(line + "\r\n"), qPrintable(request.toString()));
        // Reading the text back shows that the signs survive the parser as well.
        const HTTPRequestHeader again(request.toString());
        QVERIFY(again.isValid());
        QCOMPARE(again.method(), method);
        QCOMPARE(again.path(), path);
    }

    void writeAndReparse()
    {
        HTTPRequestHeader request(QStringLiteral("SUBSCRIBE"), QStringLiteral("/evt?x=1"));
        request.setValue(QStringLiteral("CALLBACK"), QStringLiteral("<http://10.0.0.1:1/cb>"));
        request.setValue(QStringLiteral("NT"), QStringLiteral("upnp:event"));
        // Replaces the value although the case differs; the field keeps its place and its first
        // spelling, as the text below shows.
        request.setValue(QStringLiteral("nt"), QStringLiteral("replaced"));
        request.addValue(QStringLiteral("X-A"), QStringLiteral("1"));
        // addValue() adds a second field of the same name and leaves the first alone, each with
        // its own spelling.
        request.addValue(QStringLiteral("x-a"), QStringLiteral("2"));
        QCOMPARE(request.toString(),
            QStringLiteral("SUBSCRIBE /evt?x=1 HTTP/1.1\r\nCALLBACK: <http://10.0.0.1:1/cb>\r\n"
                           "NT: replaced\r\nX-A: 1\r\nx-a: 2\r\n\r\n"));
        const HTTPRequestHeader again(request.toString());
        QVERIFY(again.isValid());
        QCOMPARE(again.values(), request.values());
        QCOMPARE(again.allValues(QStringLiteral("X-a")), QStringList({ "1", "2" }));
        // Removes both X-A and x-a, whatever the spelling asked for.
        request.removeAllValues(QStringLiteral("x-A"));
        QVERIFY(!request.hasKey(QStringLiteral("X-A")));

        HTTPResponseHeader response(200, QStringLiteral("OK"));
        response.setContentLength(0);
        QCOMPARE(
            response.toString(), QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
        QCOMPARE(HTTPResponseHeader(response.toString()).contentLength(), qint64(0));
        // Overwrites the length set above despite the different case. A negative length is
        // reported as -1, not as -4.
        response.setValue(QStringLiteral("content-length"), QStringLiteral("-4"));
        QCOMPARE(response.contentLength(), qint64(-1));
    }

    // The client against a scripted peer: the answers arrive in pieces, with
    // a length, chunked or ended by the close, and the requests go out one
    // after another.
    void clientSerial_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                << false << 200 << QByteArray("hello");
        // The 100 answer is only an interim one: the client has to read on and report the 200 that
        // follows in the same stream.
        QTest::newRow("interim then final")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSID: u\r\n"
                          "Content-Length: 0\r\n\r\n")
            << false << 200 << QByteArray();
        // Chunks of 3 and 2 bytes make "abcde"; the extension after the semicolon is skipped.
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                               "\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n")
                                 << false << 200 << QByteArray("abcde");
        // With neither a length nor chunks, the close marks the end of the body. A status of 412
        // is still an answer, so the error flag stays false.
        QTest::newRow("until close") << QByteArray("HTTP/1.0 412 Precondition Failed\n\nbye")
                                     << false << 412 << QByteArray("bye");
        QTest::newRow("garbage") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << 0
                                 << QByteArray();
        // Two of nine bytes arrive before the close. The request counts as failed, and neither the
        // code nor the partial body is passed on.
        QTest::newRow("truncated") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab")
                                   << true << 0 << QByteArray();
    }

    void clientSerial()
    {
        QFETCH(QByteArray, answer);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QList<QByteArray> received;
        int open = 0;
        // The highest number of connections open at once; it has to stay at 1 for requests that go
        // out one after another.
        int maxOpen = 0;
        connect(&server, &QTcpServer::newConnection, this, [&]() {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                maxOpen = qMax(maxOpen, ++open);
                connect(socket, &QTcpSocket::disconnected, this, [&open]() { --open; });
                connect(socket, &QTcpSocket::readyRead, socket, [&, socket]() {
                    // Each read adds one entry, so the check for two entries below relies on a
                    // request arriving in a single read.
                    received.append(socket->readAll());
                    // Byte by byte, to exercise partial reads.
                    for (char c : answer) {
                        socket->write(&c, 1);
                        socket->flush();
                    }
                    // Closes after the written bytes are sent, which ends the "until close" body
                    // and cuts the "truncated" one short.
                    socket->disconnectFromHost();
                });
            }
        });

        HTTPClient client;
        QSignalSpy finished(&client, &HTTPClient::requestFinished);
        QSignalSpy done(&client, &HTTPClient::done);
        QList<int> codes;
        QList<QByteArray> bodies;
        // The client holds only the latest answer, so it is copied while each signal is handled;
        // once done() arrives, the first one is gone.
        connect(&client, &HTTPClient::requestFinished, this, [&](int, bool) {
            codes.append(client.lastResponse().statusCode());
            bodies.append(client.lastResponseBody());
        });
        HTTPRequestHeader header(QStringLiteral("SUBSCRIBE"), QStringLiteral("/e"));
        header.setValue(QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
        const int first = client.request(QStringLiteral("127.0.0.1"), server.serverPort(), header);
        // Queued while the first has not even started, since the event loop does not run before
        // the wait below. The ids returned are matched with the signals by order.
        const int second = client.request(
            QStringLiteral("127.0.0.1"), server.serverPort(), header, QByteArray("xyz"));
        QVERIFY(done.wait(10000));
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(0).at(0).toInt(), first);
        QCOMPARE(finished.at(1).at(0).toInt(), second);
        QFETCH(bool, error);
        QCOMPARE(finished.at(0).at(1).toBool(), error);
        QCOMPARE(done.at(0).at(0).toBool(), error);
        // The second answer is the one compared, so anything left over from the first request
        // would show in its code or body.
        QTEST(codes.at(1), "code");
        QTEST(bodies.at(1), "body");
        QCOMPARE(maxOpen, 1);
        QCOMPARE(received.size(), 2);
        QVERIFY(received.at(0).startsWith("SUBSCRIBE /e HTTP/1.1\r\nHOST: 127.0.0.1\r\n"));
        // The client adds the length of the body itself, as the last field; the header passed in
        // did not have one.
        QVERIFY(received.at(1).endsWith("Content-Length: 3\r\n\r\nxyz"));
    }

    void clientTimeoutAndRefusal()
    {
        // The system accepts the connection for a listening socket, but nothing ever answers, so
        // the request can only end by the timeout.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 closedPort = closed.serverPort();
        // Closing the listener leaves a port number where a connection is refused.
        closed.close();

        HTTPClient client;
        // In milliseconds, far below the ten seconds allowed for both requests.
        client.setTimeout(300);
        QSignalSpy finished(&client, &HTTPClient::requestFinished);
        QStringList errors;
        // Read during the signal, before the next request can change the text.
        connect(&client, &HTTPClient::requestFinished, this,
            [&](int, bool) { errors.append(client.errorString()); });
        const HTTPRequestHeader header(QStringLiteral("GET"), QStringLiteral("/"));
        client.request(QStringLiteral("127.0.0.1"), silent.serverPort(), header);
        client.request(QStringLiteral("127.0.0.1"), closedPort, header);
        // Both have to finish: the timeout of the first must not stop the second from being tried.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
        QVERIFY(finished.at(0).at(1).toBool());
        QVERIFY(finished.at(1).at(1).toBool());
        // Only the timeout's wording is checked; for the refusal the error flag is enough.
        QVERIFY(errors.at(0).contains(QLatin1String("timed out")));
    }
};

ORVANE_TEST_MAIN(TestHTTPHeader)
#include "tst_httpheader.moc"
