/*
 * Exercises status reports from end to end: building the JSON text, collecting items from
 * registered objects, sending a report over TCP, and receiving it in a collector that emits a
 * signal once the peer closes. The tests run in one process and share the registry, the
 * application's dynamic properties and the sender's memory of whom it has answered. Each test
 * therefore restores the properties it sets, registers objects that die with it, and sends to
 * loopback addresses that no other test uses.
 */
#include "TestMain.h"

#include "Application.h"
#include "JSON.h"
#include "ReportCollector.h"
#include "ReportSender.h"
#include "Settings.h"
#include "StatusReport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Stands in for a part of the program that contributes to the report. The method has to be
// invokable, because the registry also takes plain QObjects and so can only find it by name at run
// time. An invalid variant plays an object with nothing to report.
class Reportable : public QObject
{
    Q_OBJECT
public:
    explicit Reportable(const QVariant& item)
        : m_item(item)
    {
    }
    Q_INVOKABLE QVariant statusReport() const { return m_item; }

private:
    QVariant m_item;
};

// Collects every message logged while it lives.
class MessageCatcher
{
public:
    // The list is static and outlives the catcher, so it is emptied before the handler goes in.
    // Only one catcher may live at a time: a second would clear the list and overwrite the saved
    // handler. Messages are not passed on, so QTest::ignoreMessage sees nothing meanwhile.
    MessageCatcher() { s_messages.clear(), s_previous = qInstallMessageHandler(handler); }
    ~MessageCatcher() { qInstallMessageHandler(s_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        s_messages.append(text);
    }
    // Static because qInstallMessageHandler takes a plain function pointer, which cannot carry an
    // object.
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

// Anything but a JSON object ends up as an empty map, so later lookups yield invalid values
// instead of failing here.
QVariantMap parse(const QByteArray& text)
{
    return JSON::JSONToVariant(QString::fromUtf8(text)).toMap();
}

// A port on 127.0.0.1 on which nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Read before close(), since a server that is not listening reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

}

class TestStatusReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reportWithoutStartupProperties();
    void reportMembersAndUptime();
    void registryOrderDuplicatesAndDeletedObjects();
    void senderDeliversToCollector();
    void requesterAnsweredOncePerPeriod();
    void refusedOrInvalidTargetFreesSenderSilently();
    void collectorParsesEachConnection_data();
    void collectorParsesEachConnection();
    void twoSendersGiveTwoReportsInCloseOrder();
    void collectorBoundsSizeAndTime();

private:
    // Lives as long as the test object, so the settings file's directory exists for the whole run.
    QTemporaryDir m_dir;
};

void TestStatusReport::initTestCase()
{
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QCoreApplication::setApplicationName("Tracer");
}

void TestStatusReport::reportWithoutStartupProperties()
{
    const QByteArray text = StatusReport::generateReport();
    const QVariantMap report = parse(text);
    // Without a start time the uptime is 0. A missing member would also convert to 0, which the
    // key comparison below rules out.
    QCOMPARE(report.value("uptime-secs").toLongLong(), 0LL);
    // Checked in the raw text, because after parsing a null could not be told from an absent
    // member.
    QVERIFY(text.contains("\"name\":null"));
    QVERIFY(text.contains("\"items\":[]"));
    // Members in ascending key order, as the JSON writer lays maps out.
    const QStringList keys { "application", "items", "name", "path", "pid", "uptime-secs", "uuid",
        "version" };
    QCOMPARE(report.keys(), keys);
    // QVariantMap sorts its keys itself, so the comparison above proves only which members exist.
    // Their order is checked by position in the text; a missing key gives -1, which is never
    // greater than last.
    int last = -1;
    for (const QString& key : keys) {
        const int at = text.indexOf("\"" + key.toUtf8() + "\":");
        QVERIFY2(at > last, qPrintable(key));
        last = at;
    }
}

void TestStatusReport::reportMembersAndUptime()
{
    QCoreApplication::instance()->setProperty(
        "start-time", QDateTime::currentDateTime().addSecs(-90));
    QCoreApplication::instance()->setProperty("name", "study-mac");
    const QVariantMap report = parse(StatusReport::generateReport());
    // Reset before the first check, because a failing QCOMPARE returns at once and would leave the
    // properties set for later tests. An invalid variant removes a dynamic property.
    QCoreApplication::instance()->setProperty("start-time", QVariant());
    QCoreApplication::instance()->setProperty("name", QVariant());

    QCOMPARE(report.value("application").toString(), QString("Tracer"));
    QCOMPARE(report.value("name").toString(), QString("study-mac"));
    QCOMPARE(report.value("path").toString(), QCoreApplication::applicationFilePath());
    QCOMPARE(report.value("pid").toLongLong(), QCoreApplication::applicationPid());
    QCOMPARE(report.value("uuid").toString(), Application::id().toString());
    // 32 hex digits, 4 hyphens and 2 braces.
    QCOMPARE(report.value("uuid").toString().size(), 38);
    QCOMPARE(report.value("version").toString(), Application::version());
    // Started 90 seconds ago; the 5 extra seconds allow for a slow machine.
    const qint64 uptime = report.value("uptime-secs").toLongLong();
    QVERIFY2(uptime >= 90 && uptime <= 95, qPrintable(QString::number(uptime)));
}

void TestStatusReport::registryOrderDuplicatesAndDeletedObjects()
{
    Reportable first(QVariantMap { { "label", "first" } });
    Reportable silent { QVariant() };
    QObject withoutMethod;
    // On the heap so that it can be deleted while still registered.
    auto* gone = new Reportable(QVariantMap { { "label", "gone" } });
    Reportable last(QVariantMap { { "label", "last" } });

    StatusReport::registerReportable(&first);
    StatusReport::registerReportable(&silent);
    StatusReport::registerReportable(&withoutMethod);
    StatusReport::registerReportable(gone);
    StatusReport::registerReportable(&first);
    StatusReport::registerReportable(&last);
    // Six registrations give five entries, as the second one of first adds nothing.
    QCOMPARE(StatusReport::reportableCount(), 5);
    delete gone;
    // A deleted object's place is pruned, not kept for ever.
    QCOMPARE(StatusReport::reportableCount(), 4);

    MessageCatcher catcher;
    const QVariantList items = parse(StatusReport::generateReport()).value("items").toList();
    // Of the four left, silent returns an invalid variant and withoutMethod has no method to call.
    // Both are skipped without a logged message.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).toMap().value("label").toString(), QString("first"));
    QCOMPARE(items.at(1).toMap().value("label").toString(), QString("last"));
    QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
}

void TestStatusReport::senderDeliversToCollector()
{
    Reportable item(QVariantMap { { "label", "Library" }, { "tracks", 12 } });
    StatusReport::registerReportable(&item);
    StatusReport::ReportCollector collector(0, nullptr);
    QVERIFY(collector.isListening());
    QSignalSpy reports(&collector, &StatusReport::ReportCollector::gotReport);

    StatusReport::sendReport(QHostAddress("127.0.0.1"), collector.serverPort());
    // The sender works through the event loop, so it is still alive right after the call.
    QCOMPARE(StatusReport::ReportSender::liveCount(), 1);
    QVERIFY(reports.wait(5000));
    const QVariantMap report = reports.at(0).at(0).toMap();
    QCOMPARE(report.value("uuid").toString(), Application::id().toString());
    QCOMPARE(report.value("items").toList().value(0).toMap().value("tracks").toInt(), 12);
    // The sender may outlive the signal for a moment, so its end is polled for.
    QTRY_COMPARE(StatusReport::ReportSender::liveCount(), 0);
}

void TestStatusReport::requesterAnsweredOncePerPeriod()
{
    StatusReport::ReportCollector collector(0, nullptr);
    QSignalSpy reports(&collector, &StatusReport::ReportCollector::gotReport);
    // Every address of 127/8 is this computer: three requesters.
    StatusReport::sendReport(QHostAddress("127.0.0.2"), collector.serverPort());
    StatusReport::sendReport(QHostAddress("127.0.0.2"), collector.serverPort());
    StatusReport::sendReport(QHostAddress("127.0.0.2"), closedPort());
    StatusReport::sendReport(QHostAddress("127.0.0.3"), collector.serverPort());
    QCOMPARE(StatusReport::ReportSender::liveCount(), 2);
    QTRY_COMPARE(reports.size(), 2);
    QTRY_COMPARE(StatusReport::ReportSender::liveCount(), 0);
    // Leaves time for an unwanted third report to show up.
    QTest::qWait(200);
    QCOMPARE(reports.size(), 2);
}

void TestStatusReport::refusedOrInvalidTargetFreesSenderSilently()
{
    MessageCatcher catcher;
    StatusReport::sendReport(QHostAddress("127.0.0.4"), 0);
    StatusReport::sendReport(QHostAddress(), 4000);
    // Port 0 and a null address are turned down before a sender is created.
    QCOMPARE(StatusReport::ReportSender::liveCount(), 0);

    // A valid target does get a sender, and the refusal reaches it later through the event loop.
    // The fresh address keeps the once-per-period limit out of play.
    StatusReport::sendReport(QHostAddress("127.0.0.5"), closedPort());
    QCOMPARE(StatusReport::ReportSender::liveCount(), 1);
    QTRY_COMPARE(StatusReport::ReportSender::liveCount(), 0);
    QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
}

void TestStatusReport::collectorParsesEachConnection_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("object") << QByteArray("{\"a\":1, \"b\":[true]}") << true
                            << QVariant(QVariantMap { { "a", 1 }, { "b", QVariantList { true } } });
    // The explicit length is needed, as the constructor would otherwise stop at the NUL: 7 bytes
    // of JSON, the NUL and 7 bytes of garbage make 15.
    QTest::newRow("cut at NUL") << QByteArray("{\"a\":1}\0garbage", 15) << true
                                << QVariant(QVariantMap { { "a", 1 } });
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "che" is one.
    QTest::newRow("utf-8") << QByteArray("{\"name\":\"K\xc3\xbc"
                                         "che\"}")
                           << true
                           << QVariant(QVariantMap { { "name",
                                  QString::fromUtf8("K\xc3\xbc"
                                                    "che") } });
    QTest::newRow("empty") << QByteArray() << false << QVariant();
    QTest::newRow("not json") << QByteArray("report?") << false << QVariant();
    // Valid JSON, yet it counts as malformed because it holds no value to report.
    QTest::newRow("null") << QByteArray("null") << false << QVariant();
}

void TestStatusReport::collectorParsesEachConnection()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, emitted);
    QFETCH(QVariant, expected);
    StatusReport::ReportCollector collector(0, nullptr);
    QSignalSpy reports(&collector, &StatusReport::ReportCollector::gotReport);
    // Also a check: the test fails if the announced warning never comes.
    if (!emitted)
        QTest::ignoreMessage(QtWarningMsg, "got malformed JSON report");

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, collector.serverPort());
    QVERIFY(peer.waitForConnected(5000));
    peer.write(sent);
    // With nothing to write the wait returns false, which is expected for the empty row.
    QVERIFY(peer.waitForBytesWritten(5000) || sent.isEmpty());
    peer.disconnectFromHost();
    if (emitted) {
        // The blocking socket calls above do not run the event loop, so the collector cannot have
        // emitted before this wait starts.
        QVERIFY(reports.wait(5000));
        QCOMPARE(reports.at(0).at(0), expected);
    } else {
        QTest::qWait(300);
        QCOMPARE(reports.size(), 0);
    }
}

void TestStatusReport::twoSendersGiveTwoReportsInCloseOrder()
{
    StatusReport::ReportCollector collector(0, nullptr);
    QSignalSpy reports(&collector, &StatusReport::ReportCollector::gotReport);
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, collector.serverPort());
    second.connectToHost(QHostAddress::LocalHost, collector.serverPort());
    QVERIFY(first.waitForConnected(5000) && second.waitForConnected(5000));
    first.write("{\"n\":1}");
    second.write("{\"n\":2}");
    first.flush();
    second.flush();
    // Both texts are complete JSON by now, but only closing the connection finishes a report.
    QTest::qWait(100);
    QCOMPARE(reports.size(), 0);
    second.disconnectFromHost();
    // Waiting here before closing first fixes the order of the two signals.
    QTRY_COMPARE(reports.size(), 1);
    first.disconnectFromHost();
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0).at(0).toMap().value("n").toInt(), 2);
    QCOMPARE(reports.at(1).at(0).toMap().value("n").toInt(), 1);
}

void TestStatusReport::collectorBoundsSizeAndTime()
{
    StatusReport::ReportCollector collector(0, nullptr);
    collector.setLimits(1000, 300);
    QSignalSpy reports(&collector, &StatusReport::ReportCollector::gotReport);

    // More than a report may have: dropped while it still arrives.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("ReportCollector::drop: report too large from"));
    QTcpSocket big;
    big.connectToHost(QHostAddress::LocalHost, collector.serverPort());
    QVERIFY(big.waitForConnected(5000));
    // 5008 bytes of valid JSON against a limit of 1000, so only the size can be the reason for
    // dropping it.
    big.write("{\"x\":\"" + QByteArray(5000, 'x') + "\"}");
    // The test never closes this socket, so reaching this state shows that the collector did.
    QTRY_COMPARE(big.state(), QAbstractSocket::UnconnectedState);

    // Held open past the time bound: dropped without a report.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("ReportCollector::drop: report not finished in time"));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, collector.serverPort());
    QVERIFY(slow.waitForConnected(5000));
    slow.write("{\"x\":");
    QTRY_COMPARE(slow.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(reports.size(), 0);

    // A report within both bounds still arrives.
    QTcpSocket fine;
    // Uses the same collector, showing that the two drops did not stop it from accepting.
    fine.connectToHost(QHostAddress::LocalHost, collector.serverPort());
    QVERIFY(fine.waitForConnected(5000));
    fine.write("{\"x\":1}");
    fine.disconnectFromHost();
    QTRY_COMPARE(reports.size(), 1);
}

ORVANE_TEST_MAIN(TestStatusReport)
#include "tst_statusreport.moc"
