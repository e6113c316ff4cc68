/*
 * Makes and inspects database files through other processes, dbfiles.py and the sqlite3 CLI, and
 * records the warnings Qt logs meanwhile. The script's output is parsed as JSON. The log's list,
 * clock and mutex are file-level because a Qt message handler is a plain function without an
 * object, so only one WarningLog may live at a time.
 */
#include "DbTestSupport.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtTest/QtTest>

namespace DbTest {

namespace {

// Guards the list and the clock, since messages can arrive from any thread.
QMutex logMutex;
QList<TimedLine>* logLines = nullptr;
QElapsedTimer logClock;
}

bool dbfiles(const QStringList& arguments, QByteArray* out)
{
    const OrvaneTest::ProcessResult result =
        OrvaneTest::runPythonServed(QStringLiteral("util/database/dbfiles.py"), arguments);
    if (out)
        *out = result.out;
    if (result.exitCode != 0)
        qWarning() << "dbfiles.py" << arguments << "failed:" << result.err;
    return result.exitCode == 0;
}

// A failed run shows up as an empty array if it printed no valid JSON, the same as a statement
// without rows.
QJsonArray sqlRows(const QString& path, const QString& sql)
{
    QByteArray out;
    dbfiles({QStringLiteral("sql"), path, sql}, &out);
    return QJsonDocument::fromJson(out).array();
}

QJsonArray rowsOf(const QString& path, const QString& table, const QList<qint64>& rowids)
{
    QStringList arguments{QStringLiteral("rows"), path, table};
    for (qint64 id : rowids)
        arguments.append(QString::number(id));
    QByteArray out;
    dbfiles(arguments, &out);
    return QJsonDocument::fromJson(out).array();
}

QByteArray sqlite3(const QString& path, const QString& sql, int* exitCode)
{
    const OrvaneTest::ProcessResult result =
        OrvaneTest::run(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    if (exitCode)
        *exitCode = result.exitCode;
    return result.out;
}

// Creating the table needs SQLite's write lock, so the CLI exits with an error while another
// connection holds it. Dropping the table leaves the schema as it was.
bool otherProcessCanWrite(const QString& path)
{
    int exitCode = -1;
    sqlite3(path,
            QStringLiteral("CREATE TABLE IF NOT EXISTS probe (a); INSERT INTO probe VALUES (1); DROP TABLE probe;"),
            &exitCode);
    return exitCode == 0;
}

WarningLog::WarningLog()
{
    // List and clock must be ready before the handler is installed, as a message can arrive right
    // after.
    QMutexLocker lock(&logMutex);
    delete logLines;
    logLines = new QList<TimedLine>;
    logClock.start();
    m_previous = qInstallMessageHandler(handler);
}

WarningLog::~WarningLog()
{
    // The previous handler comes back first; a message already inside handler() then finds either
    // the list or null, under the lock.
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&logMutex);
    delete logLines;
    logLines = nullptr;
}

void WarningLog::handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    {
        QMutexLocker lock(&logMutex);
        // Keeps warnings, critical and fatal messages. All messages, debug ones included, still go
        // to stderr below, outside the lock.
        if (logLines && type != QtDebugMsg && type != QtInfoMsg)
            logLines->append({logClock.elapsed(), message});
    }
    fprintf(stderr, "%s\n", qPrintable(message));
}

QStringList WarningLog::lines() const
{
    QStringList texts;
    for (const TimedLine& line : timedLines())
        texts.append(line.text);
    return texts;
}

QList<TimedLine> WarningLog::timedLines() const
{
    QMutexLocker lock(&logMutex);
    return logLines ? *logLines : QList<TimedLine>();
}

void WarningLog::note(const QString& text)
{
    QMutexLocker lock(&logMutex);
    if (logLines)
        logLines->append({logClock.elapsed(), text});
}

bool WarningLog::contains(const QString& text) const
{
    const QStringList all = lines();
    for (const QString& line : all) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// The clock runs on, so later lines still count from the log's construction.
void WarningLog::clear()
{
    QMutexLocker lock(&logMutex);
    if (logLines)
        logLines->clear();
}

}
