#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

// Helpers of the music database tests: files made and read by python3's
// sqlite3 and the sqlite3 CLI, and a record of the warnings a call logs.
namespace DbTest {

// Runs tests/util/database/dbfiles.py with the arguments (one process of it
// serves the test program); fails the test
// (returns false) when it does not end with 0.
bool dbfiles(const QStringList& arguments, QByteArray* out = nullptr);

// Rows printed by "dbfiles.py rows" or "sql", as JSON arrays.
QJsonArray sqlRows(const QString& path, const QString& sql);
QJsonArray rowsOf(const QString& path, const QString& table, const QList<qint64>& rowids);

// Runs the sqlite3 CLI on the file with the SQL; its standard output.
QByteArray sqlite3(const QString& path, const QString& sql, int* exitCode = nullptr);

// Whether a second sqlite3 process can write the file now (no lock held).
bool otherProcessCanWrite(const QString& path);

// A line of a WarningLog and when it came, in ms since the log began.
struct TimedLine
{
    qint64 ms = 0;
    QString text;
};

// Collects the warnings logged while it lives.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    QStringList lines() const;
    QList<TimedLine> timedLines() const;
    bool contains(const QString& text) const;
    void clear();
    // Puts a line of the caller's own (an event it saw) in its place among
    // the warnings, on the same clock.
    void note(const QString& text);

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous;
};

}
