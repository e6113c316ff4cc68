// The clone's HTTP GET against a scripted server on 127.0.0.1: the body
// framings a master may use, each sent in pieces, and the ways a body can
// end too early.

#include "CloneDownload.h"
#include "TestMain.h"

#include <QTcpServer>
#include <QTcpSocket>

class TestCloneDownload : public QObject
{
    Q_OBJECT
private slots:
    // Rows come from body_data(), so one test function covers each framing and each early end.
    void body_data();
    void body();
};

// A row holds the pieces the server writes, the body bytes the client must hand out and the error
// text it must end with; an empty text stands for success.
void TestCloneDownload::body_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    // The length 11 is that of "hello world". body() checks Content-MD5 on each successful row
    // with a known length, so such a row has to use this head.
    const QByteArray lengthHead = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-MD5: bWQ1\r\n\r\n";
    // The first piece ends after 20 bytes, three letters into "Content-Length"; the second
    // finishes the head and already carries "hel", so head and body share a piece.
    QTest::newRow("length, the head split")
        << QList<QByteArray> {lengthHead.left(20), lengthHead.mid(20) + "hel", "lo world"}
        << QByteArray("hello world") << QString();
    QTest::newRow("length, bytes after the body")
        << QList<QByteArray> {lengthHead + "hello worldXYZ"} << QByteArray("hello world")
        << QString();
    // The pieces break inside the first chunk ("hel", "lo"), and between the CR and LF that end
    // the second one. The 6 counts " world" with its leading blank, and the chunk extension after
    // it must be skipped.
    QTest::newRow("chunked")
        << QList<QByteArray> {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
                              "lo\r\n6;ext=1\r\n world\r", "\n0\r\n\r\n"}
        << QByteArray("hello world") << QString();
    QTest::newRow("until close")
        << QList<QByteArray> {"HTTP/1.1 200 OK\r\n\r\nhello ", "world"}
        << QByteArray("hello world") << QString();
    // Bytes that did arrive are still delivered: 11 of the promised 20, together with the error.
    QTest::newRow("cut short")
        << QList<QByteArray> {"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nhello world"}
        << QByteArray("hello world") << QString("the body ended after 11 of 20 bytes");
    QTest::newRow("malformed chunk")
        << QList<QByteArray> {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}
        << QByteArray() << QString("malformed chunked body");
    QTest::newRow("chunked, closed early")
        << QList<QByteArray> {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"}
        << QByteArray("hel") << QString("the connection closed inside a chunked body");
    // With no pieces the server's one timer is the disconnect, 10 ms after the request.
    QTest::newRow("no head") << QList<QByteArray> {} << QByteArray()
                             << QString("the connection closed before the response head");
}

void TestCloneDownload::body()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    QTcpSocket* peer = nullptr;
    connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, [&] {
            // The request can arrive over several reads, so the answer is scheduled once the blank
            // line ending its head is there.
            request += peer->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            // One piece per turn of the event loop, then the connection ends.
            for (int i = 0; i < pieces.size(); ++i)
                QTimer::singleShot(10 * (i + 1), peer, [&, i] {
                    // The index is captured by value because the loop is over when the timer
                    // fires.
                    peer->write(pieces.at(i));
                    peer->flush();
                });
            // Three pieces go out at 10, 20 and 30 ms and the close follows at 40 ms, so it cannot
            // overtake the last piece.
            QTimer::singleShot(10 * (pieces.size() + 1), peer, [&] { peer->disconnectFromHost(); });
        });
    });

    CloneDownload download(QStringLiteral("127.0.0.1"), server.serverPort(),
                           QStringLiteral("/database"));
    QByteArray received;
    int finished = 0;
    connect(&download, &CloneDownload::readyRead, [&] {
        char buffer[4]; // smaller than any piece: reads end inside pieces
        qint64 got = 0;
        while ((got = download.read(buffer, sizeof buffer)) > 0)
            received.append(buffer, int(got));
    });
    connect(&download, &CloneDownload::finished, [&] { ++finished; });
    download.start();
    // Server and client share this thread, so the wait has to keep the event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 20000);

    QVERIFY(request.startsWith("GET /database HTTP/1.1\r\n"));
    QCOMPARE(download.errorString(), error);
    QCOMPARE(received, body);
    if (error.isEmpty() && download.contentLength() >= 0) {
        QCOMPARE(download.statusCode(), 200);
        QCOMPARE(download.header(QStringLiteral("content-md5")), QByteArray("bWQ1"));
    }
}

ORVANE_TEST_MAIN(TestCloneDownload)
#include "tst_clonedownload.moc"
