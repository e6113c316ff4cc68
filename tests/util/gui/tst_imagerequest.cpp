/*
 * Loads images over HTTP from a local Python server and checks both the result and the lifetime of
 * each request. A successful request emits its pixmap, fills the optional target and lives until
 * the pixmap is taken; a failed one logs a warning, emits nothing, leaves the target alone and
 * deletes itself. The server is started once for all tests, while the size and time limits are
 * reset before each test and data row.
 */
#include "TestMain.h"

#include "ImageRequest.h"
#include "Settings.h"

#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

// ImageRequest against a Python http.server on 127.0.0.1.
class TestImageRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void loadsPng();
    void failuresFreeTheRequest_data();
    void failuresFreeTheRequest();

private:
    QUrl url(const QString& path) const;

    // Started in initTestCase() and deleted in cleanupTestCase().
    QProcess* m_server = nullptr;
    quint16 m_port = 0;
    QTemporaryDir m_settings;
};

void TestImageRequest::initTestCase()
{
    QByteArray line;
    m_server = OrvaneTest::startPython(QStringLiteral("util/gui/image_server.py"), {}, &line);
    // toUShort() gives 0 for text that is not a port number, and the check below then fails with
    // that text as its message.
    m_port = line.toUShort();
    QVERIFY2(m_port != 0, line.constData());
    Settings::initWithIni(m_settings.filePath(QStringLiteral("settings.ini")));
}

void TestImageRequest::cleanupTestCase()
{
    if (!m_server)
        return;
    m_server->closeWriteChannel();
    // kill() does not wait for the process to end, so the second wait below lets it finish before
    // the object is deleted.
    if (!m_server->waitForFinished(10000))
        m_server->kill();
    m_server->waitForFinished();
    delete m_server;
}

void TestImageRequest::init()
{
    // QtTest calls init() before every data row too, so the small limits set by one failure row do
    // not reach the next.
    Settings::setValue<int>(
        Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_MAX_BYTES, 16777216);
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_TIMEOUT, 30000);
}

QUrl TestImageRequest::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void TestImageRequest::loadsPng()
{
    QPixmap target;
    // A QPointer turns null when the object is deleted, which is how the tests see a request free
    // itself.
    QPointer<ImageRequest> request = new ImageRequest(url("/image.png"), &target);
    // Connected before the event loop runs, so the signal cannot be missed.
    QSignalSpy spy(request.data(), &ImageRequest::complete);
    QVERIFY(request->pixmap().isNull()); // nothing yet, and still alive
    QVERIFY(spy.wait(10000));

    const QPixmap emitted = spy.at(0).at(0).value<QPixmap>();
    QCOMPARE(emitted.size(), QSize(3, 2));
    QCOMPARE(target.size(), QSize(3, 2));
    const QImage image = target.toImage();
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(255, 0, 0));
    QCOMPARE(QColor(image.pixel(2, 0)), QColor(0, 0, 255));
    QCOMPARE(QColor(image.pixel(2, 1)), QColor(128, 128, 128));

    // Alive until the pixmap is taken, then gone.
    QTest::qWait(50);
    QVERIFY(request);
    // Taking the pixmap is what lets the request go; the line below polls because the deletion may
    // need the event loop.
    QCOMPARE(request->pixmap().size(), QSize(3, 2));
    QTRY_VERIFY(request.isNull());

    // Without a target the signal alone carries it.
    QPointer<ImageRequest> second = new ImageRequest(url("/image.png"), nullptr);
    QSignalSpy secondSpy(second.data(), &ImageRequest::complete);
    QVERIFY(secondSpy.wait(10000));
    QCOMPARE(second->pixmap().size(), QSize(3, 2));
    QTRY_VERIFY(second.isNull());
}

void TestImageRequest::failuresFreeTheRequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("warning");
    QTest::newRow("404") << "/missing" << 16777216 << 30000
                         << "^ImageRequest::onError: QNetworkReply::ContentNotFoundError$";
    QTest::newRow("not an image") << "/text" << 16777216 << 30000
                                  << "^ImageRequest::onFinished: failed to load image from buffer$";
    QTest::newRow("too big") << "/big?n=300000" << 100000 << 30000
                             << "^ImageRequest::onReadyRead: image larger than 100000 bytes:";
    QTest::newRow("too slow") << "/slow" << 16777216 << 300
                              << "^ImageRequest::onTimeout: no image after 300 ms:";
    // "refused" is a marker, not a path: the test swaps it for the URL of a closed port.
    QTest::newRow("refused") << "refused" << 16777216 << 30000
                             << "^ImageRequest::onError: QNetworkReply::ConnectionRefusedError$";
}

void TestImageRequest::failuresFreeTheRequest()
{
    QFETCH(QString, path);
    QFETCH(int, maxBytes);
    QFETCH(int, timeout);
    QFETCH(QString, warning);
    // Set before the request is created, so that the row's limits are in place from its start.
    Settings::setValue<int>(
        Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_MAX_BYTES, maxBytes);
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_TIMEOUT, timeout);

    QUrl target = url(path);
    if (path == QLatin1String("refused")) {
        // A port that was free a moment ago: nobody listens there.
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one; probe closes at the end
        // of this block, before the request is made.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        target = QUrl(QStringLiteral("http://127.0.0.1:%1/image.png").arg(probe.serverPort()));
    }

    // A size and colour that differ from the server's image, so any write to the target would
    // show.
    QPixmap pixmap(7, 7);
    pixmap.fill(Qt::yellow);
    // Must come before the message is logged; QtTest also fails the row if no matching warning
    // arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QPointer<ImageRequest> request = new ImageRequest(target, &pixmap);
    QSignalSpy spy(request.data(), &ImageRequest::complete);
    // 15 seconds is less than the 30-second limit of the other rows, so only "too slow", with its
    // 300 ms, can pass by way of the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 15000);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(pixmap.size(), QSize(7, 7)); // untouched
    QCOMPARE(QColor(pixmap.toImage().pixel(3, 3)), QColor(Qt::yellow));
}

ORVANE_GUI_TEST_MAIN(TestImageRequest)
#include "tst_imagerequest.moc"
