/*
 * Sends messages through Qt's logging and ovInfo() and checks where they come out: syslog
 * datagrams caught by a Python receiver, standard error, log files and registered handlers.
 * Targets added by one test stay in place for the following ones and the message count runs on, so
 * the tests depend on their order. StderrCapture diverts standard error around the calls that log.
 */
#include "TestMain.h"

#include "Application.h"
#include "EntryExitLogger.h"
#include "Logging.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

// Captures what the process writes to standard error while it lives.
class StderrCapture
{
public:
    // Points descriptor 2 at a temporary file and keeps a copy of the old one. What was buffered
    // before is flushed first, or it would end up in the capture.
    StderrCapture()
    {
        fflush(stderr);
        m_saved = dup(2);
        m_file.open();
        dup2(m_file.handle(), 2);
    }
    // Ends the capture and returns its text. Call it once: standard error stays diverted until
    // then, and the saved descriptor is closed here.
    QByteArray finish()
    {
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        // The file and descriptor 2 share one position, which the writes have moved to the end.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    int m_saved = -1;
    QTemporaryFile m_file;
};

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void datagramsReachAnIndependentReceiver();
    void secondTracerContinuesTheCount();
    void standardErrorByType();
    void fileHeaderAndLines();
    void fileLoggingOnlyWhenTheFileExists();
    void registeredHandlersSeeEveryMessage();
    void failedSendIsReportedOnStandardError();

private:
    QList<QJsonObject> receive(QProcess* receiver);
    QTemporaryDir m_dir;
};

// Global because the handler is a plain function without a context argument.
static QList<QPair<int, QByteArray>> g_seen;
static void recordingHandler(QtMsgType type, const char* text)
{
    g_seen.append({int(type), QByteArray(text)});
}

void TestLogging::initTestCase()
{
    QCoreApplication::setApplicationName("LogTest");
    ovInitLogging("orvane-logtest", m_dir.path());
}

// Waits up to 15 seconds for the receiver to exit, then parses its output as one JSON object per
// line. After a timeout it returns what has arrived, and the caller's check of the size fails.
QList<QJsonObject> TestLogging::receive(QProcess* receiver)
{
    receiver->waitForFinished(15000);
    QList<QJsonObject> parsed;
    const QList<QByteArray> lines = receiver->readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty())
            parsed.append(QJsonDocument::fromJson(line).object());
    return parsed;
}

void TestLogging::datagramsReachAnIndependentReceiver()
{
    QByteArray port;
    QScopedPointer<QProcess> receiver(
        OrvaneTest::startPython("util/syslog_receiver.py", {"5"}, &port));
    QVERIFY(port.toInt() > 0);

    StderrCapture quiet;
    logToHost(QHostAddress::LocalHost, quint16(port.toInt()));
    qDebug("first");
    qWarning("disk full");
    qCritical("critical one");
    ovInfo() << "informational";
    qDebug("two\nlines");
    quiet.finish();

    const QList<QJsonObject> got = receive(receiver.data());
    QCOMPARE(got.size(), 5);
    // A syslog priority is the facility times 8 plus the severity. With facility 3, 31 is debug
    // (24 + 7), 28 a warning (24 + 4) and 25 an alert (24 + 1). Messages from ovInfo() go out as
    // debug.
    const int pris[] = {31, 28, 25, 31, 31};
    const char* texts[] = {"first", "disk full", "critical one", "informational", "two\nlines"};
    for (int i = 0; i < got.size(); ++i) {
        const QJsonObject& d = got.at(i);
        QVERIFY2(!d.contains("error"), qPrintable(QJsonDocument(d).toJson()));
        QCOMPARE(d.value("pri").toInt(), pris[i]);
        // The count starts at 1 with the first message after logToHost().
        QCOMPARE(d.value("msgid").toInt(), i + 1);
        QCOMPARE(d.value("host").toString(), QHostInfo::localHostName());
        QCOMPARE(d.value("app").toString(), QString("LogTest"));
        QCOMPARE(d.value("pid").toInt(), int(QCoreApplication::applicationPid()));
        QCOMPARE(d.value("text").toString(), QString(texts[i]));
    }
}

void TestLogging::secondTracerContinuesTheCount()
{
    QByteArray port;
    QScopedPointer<QProcess> receiver(
        OrvaneTest::startPython("util/syslog_receiver.py", {"1"}, &port));
    StderrCapture quiet;
    logToHost(QHostAddress::LocalHost, quint16(port.toInt()));
    qWarning("to the second");
    quiet.finish();
    const QList<QJsonObject> got = receive(receiver.data());
    QCOMPARE(got.size(), 1);
    // "will log to:" went to the first tracer as number 6.
    QCOMPARE(got.first().value("msgid").toInt(), 7);
    QCOMPARE(got.first().value("text").toString(), QString("to the second"));
}

void TestLogging::standardErrorByType()
{
    StderrCapture capture;
    qDebug("d");
    qWarning("w");
    qCritical("c");
    ovInfo() << "quiet";
    const QByteArray err = capture.finish();
    // The whole text is compared, so this also shows that ovInfo() writes nothing to standard
    // error.
    QCOMPARE(err, QByteArray("Debug: d\nWarning: w\nCritical: c\n"));
}

void TestLogging::fileHeaderAndLines()
{
    const QString path = m_dir.filePath("explicit.log");
    StderrCapture quiet;
    logToFile(path);
    qWarning("in the file");
    qCritical("crit");
    ovInfo() << "info line";
    quiet.finish();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // An empty line, three header lines, three messages and the empty piece after the last line
    // end make 8.
    QVERIFY(lines.size() >= 8);
    QCOMPARE(lines.at(0), QByteArray());
    QCOMPARE(lines.at(1), QByteArray(35, '='));
    QVERIFY(lines.at(2).startsWith("LogTest version 0.5.20060 - at "));
    QCOMPARE(lines.at(3), QByteArray(35, '='));
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d");
    QVERIFY(time.match(QString::fromLatin1(lines.at(4))).hasMatch());
    // Skips the 8 characters of the time, hh:mm:ss, which the expression above has checked for the
    // first message.
    QCOMPARE(lines.at(4).mid(8), QByteArray(": Warn:  in the file"));
    QCOMPARE(lines.at(5).mid(8), QByteArray(": Critical:crit"));
    QCOMPARE(lines.at(6).mid(8), QByteArray(": Debug: info line"));
}

void TestLogging::fileLoggingOnlyWhenTheFileExists()
{
    QTemporaryDir folder;
    // No absent.log exists in the folder, and logging must not create it. The file's existence is
    // what switches file logging on, so the second half makes present.log by hand first.
    ovInitLogging("absent", folder.path());
    qDebug("nothing written");
    QVERIFY(!QFile::exists(folder.filePath("absent.log")));

    QFile existing(folder.filePath("present.log"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("earlier\n");
    existing.close();
    StderrCapture quiet;
    ovInitLogging("present", folder.path());
    {
        // The inner scope makes the destructor log its line before the file is read.
        EntryExitLogger scope("scope");
    }
    quiet.finish();
    QVERIFY(existing.open(QIODevice::ReadOnly));
    const QByteArray content = existing.readAll();
    // The header goes after the existing content; the second line end is the empty line it begins
    // with.
    QVERIFY(content.startsWith("earlier\n\n====="));
    QVERIFY(content.contains(": Debug:  >>>  \"scope\"\n"));
    QVERIFY(content.contains(": Debug:  <<<  \"scope\"\n"));
}

void TestLogging::registeredHandlersSeeEveryMessage()
{
    // Stays installed after this test, so g_seen goes on growing with later messages.
    ovInstallMsgHandler(recordingHandler);
    StderrCapture quiet;
    qWarning("seen");
    ovInfo() << "seen too";
    quiet.finish();
    QCOMPARE(g_seen.size(), 2);
    QCOMPARE(g_seen.at(0), qMakePair(int(QtWarningMsg), QByteArray("seen")));
    QCOMPARE(g_seen.at(1), qMakePair(OV_INFO_MSG, QByteArray("seen too")));
}

void TestLogging::failedSendIsReportedOnStandardError()
{
    StderrCapture capture;
    // Nothing can be sent to a null address. The failure shows up as -1 on standard error, next to
    // the ordinary line for the message, hence contains() and not a comparison.
    logToHost(QHostAddress(), 9);
    qDebug("lost");
    const QByteArray err = capture.finish();
    QVERIFY2(err.contains("LogToSyslog: FAILED!:-1\n"), err.constData());
}

ORVANE_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
