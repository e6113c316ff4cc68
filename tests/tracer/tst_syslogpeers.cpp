/*
 * Checks how LogModel reads syslog datagrams from two real senders, the logger program and this
 * project's own logging. Each case makes a Receiver on a free local port, points the sender at it
 * and waits until the datagrams are in. They are kept raw and also added to a model, so a test can
 * check both the fields parsed from the bytes and what the rows show. Reading hangs on a signal,
 * so nothing arrives until the event loop runs, which the QTRY macros take care of.
 */
#include "TestMain.h"

#include "LogModel.h"
#include "Logging.h"

#include <QHostInfo>
#include <QUdpSocket>

namespace {

// The datagrams that reach a UDP socket on 127.0.0.1, each passed to the
// model as the tracer does.
class Receiver
{
public:
    Receiver()
    {
        // Port 0 lets the system choose a free one, which port() then tells the sender.
        m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            // Reads until nothing is left: one signal may stand for several datagrams, and no
            // further one comes while some lie unread.
            while (m_socket.hasPendingDatagrams()) {
                // Sized to the waiting datagram, as readDatagram drops whatever does not fit.
                QByteArray datagram(int(m_socket.pendingDatagramSize()), '\0');
                QHostAddress sender;
                m_socket.readDatagram(datagram.data(), datagram.size(), &sender);
                datagrams << datagram;
                model.addEntry(datagram, sender);
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }
    // Parses the raw bytes with a model of its own, so the result does not depend on the rows
    // already in the shared one.
    LogModel::Entry parse(int i) const
    {
        LogModel::Entry entry;
        LogModel().fromSyslogBytes(datagrams.at(i), entry);
        return entry;
    }
    QString shown(int row, int column) const
    {
        return model.data(model.index(row, column)).toString();
    }

    LogModel model;
    // Index i matches row i of the model as long as every datagram became a row, which is why the
    // tests compare the row count first.
    QList<QByteArray> datagrams;

private:
    // Declared last and so destroyed first: the reading lambda uses the model and the list, which
    // must outlive the socket.
    QUdpSocket m_socket;
};

}

class TestSyslogPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loggerDatagrams_data();
    void loggerDatagrams();
    void ourOwnLogging();

private:
    QTemporaryDir m_dir;
};

// The skip covers the whole class, also the case that does not need logger.
void TestSyslogPeers::initTestCase()
{
    if (!OrvaneTest::havePrograms({ "logger" }))
        QSKIP("needs logger (util-linux)");
}

void TestSyslogPeers::loggerDatagrams_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("timestamp"); // a pattern
    QTest::addColumn<bool>("named");        // host and app as logger states them
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("message");

    // The day takes two places, filled with a space: both "Dec  4" and "Dec 14" match.
    const QString bsdTime("^[A-Z][a-z]{2} [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d$");
    // The space after the colon of the tag belongs to the message.
    QTest::newRow("BSD with id") << QStringList { "--rfc3164", "--id=123", "-t", "player", "started" }
                                 << bsdTime << true << 123 << " started";
    QTest::newRow("BSD, a line feed in the message")
        << QStringList { "--rfc3164", "--id=77", "-t", "player", "first\nsecond" } << bsdTime
        << true << 77 << " first\nsecond";
    // The version right after the priority: read as the BSD layout, its
    // time stamp the version and the date up to the hour.
    const QString rfc5424Time("^1 \\d{4}-\\d\\d-\\d\\dT\\d\\d$");
    // For example, "<13>1 2026-12-14T15:30:00" gives the time stamp "1 2026-12-14T15". Host, app
    // and pid are then not found, and the empty message in the row is not compared.
    QTest::newRow("default") << QStringList { "-t", "player", "started" } << rfc5424Time << false
                             << -1 << QString();
    QTest::newRow("RFC 5424 without time quality")
        << QStringList { "--rfc5424=notq", "-t", "player", "started" } << rfc5424Time << false << -1
        << QString();
}

void TestSyslogPeers::loggerDatagrams()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, named);
    QFETCH(QString, message);
    Receiver receiver;
    const OrvaneTest::ProcessResult result = OrvaneTest::run("logger",
        QStringList { "--udp", "--server", "127.0.0.1", "--port", QString::number(receiver.port()) }
            + arguments);
    QCOMPARE(result.exitCode, 0);
    QTRY_COMPARE(receiver.datagrams.size(), 1);
    QCOMPARE(receiver.model.rowCount(), 1);

    const LogModel::Entry entry = receiver.parse(0);
    QFETCH(QString, timestamp);
    QVERIFY2(QRegularExpression(timestamp).match(entry.timestamp).hasMatch(),
        qPrintable(entry.timestamp));
    // The priority is facility times 8 plus severity: 13 = 1 * 8 + 5.
    QCOMPARE(entry.facility, 1);
    QCOMPARE(entry.severity, 5);
    QCOMPARE(entry.msgId, -1);
    QTEST(entry.pid, "pid");
    // The short name is expected, so the local name is cut at its first dot.
    const QString host = QHostInfo::localHostName().section('.', 0, 0);
    QCOMPARE(entry.host, named ? host : QString());
    QCOMPARE(entry.app, named ? QString("player") : QString());
    // The column shows the sender's address, with a slash and the stated host only if there is
    // one.
    QCOMPARE(receiver.shown(0, 1), named ? "127.0.0.1/" + host : QString("127.0.0.1"));
    if (named) {
        QCOMPARE(entry.message, message);
    } else {
        // The rest of the header stays in the message.
        QVERIFY2(entry.message.contains(" player - ") && entry.message.endsWith("started"),
            qPrintable(entry.message));
    }
    QCOMPARE(entry.multiLine, entry.message.contains('\n'));
    // A row is 20 high for each line: "first\nsecond" holds one line feed, so two lines and 40.
    const int lines = entry.message.count('\n') + 1;
    QCOMPARE(receiver.model.data(receiver.model.index(0, 3), Qt::SizeHintRole).toSize().height(),
        20 * lines);
}

// The datagrams a node sends once it knows a tracer.
void TestSyslogPeers::ourOwnLogging()
{
    Receiver receiver;
    // Takes out the test's own message handler before logging is set up and puts it back after the
    // three messages, so that the checks below report as usual.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    ovInitLogging("tracer-peer-test", m_dir.path());
    logToHost(QHostAddress::LocalHost, receiver.port());
    qDebug("first line");
    qWarning("a warning");
    qCritical("a critical one");
    qInstallMessageHandler(testHandler);

    QTRY_COMPARE(receiver.model.rowCount(), 3);
    // For qDebug, qWarning and qCritical; with facility 3 the priorities are 31, 28 and 25.
    const int severities[] = { 7, 4, 1 };
    const QString texts[] = { "first line", "a warning", "a critical one" };
    // The count may have begun before these messages, so only the steps are fixed: if the first is
    // 5, the others are 6 and 7.
    const int firstId = receiver.parse(0).msgId;
    for (int i = 0; i < 3; ++i) {
        const LogModel::Entry entry = receiver.parse(i);
        QCOMPARE(entry.facility, 3);
        QCOMPARE(entry.severity, severities[i]);
        QCOMPARE(entry.msgId, firstId + i);
        // The full local name here, not cut at the dot as for logger.
        QCOMPARE(entry.host, QHostInfo::localHostName());
        QCOMPARE(entry.app, QCoreApplication::applicationName());
        QCOMPARE(entry.pid, int(QCoreApplication::applicationPid()));
        QCOMPARE(entry.message, texts[i]);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(entry.timestamp)
                    .hasMatch());
        QCOMPARE(receiver.shown(i, 1), "127.0.0.1/" + QHostInfo::localHostName());
    }
    QVERIFY(firstId >= 1);
    // A debug row has no background of its own, while the warning and the critical one do.
    QVERIFY(!receiver.model.data(receiver.model.index(0, 0), Qt::BackgroundRole).isValid());
    QVERIFY(receiver.model.data(receiver.model.index(1, 0), Qt::BackgroundRole).isValid());
    QVERIFY(receiver.model.data(receiver.model.index(2, 0), Qt::BackgroundRole).isValid());
}

ORVANE_GUI_TEST_MAIN(TestSyslogPeers)
#include "tst_syslogpeers.moc"
