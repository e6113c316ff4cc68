#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace OrvaneTest {

// Points HOME and the XDG folders into a temporary folder for the lifetime
// of the object and removes it afterwards.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    QString home() const;

private:
    QTemporaryDir m_dir;
};

// The tests/ folder of the source tree, for fixtures and scripts.
QString testsDir();

// A file below tests/, e.g. testsPath("fixtures/pellor.py").
QString testsPath(const QString& relative);

struct ProcessResult
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (or kills it after timeoutMs) with optional
// standard input.
ProcessResult run(const QString& program, const QStringList& arguments,
                  const QByteArray& input = QByteArray(), int timeoutMs = 30000);

// Runs the sqlite3 tool (its options, the database file, then SQL or dot
// commands). A program that writes the file (a source scanning its library)
// locks it while it commits: the tool waits for the lock, up to 20 s, rather
// than failing at once with "database is locked".
ProcessResult runSqlite3(const QStringList& arguments);

// Runs python3 with a script below tests/ and the given arguments.
ProcessResult runPython(const QString& script, const QStringList& arguments,
                        const QByteArray& input = QByteArray(), int timeoutMs = 30000);

// Runs a python3 script below tests/ with the arguments as runPython does,
// through one process of the script that the test program keeps for every
// such call: the script's "serve" mode reads one JSON list of arguments per
// line and answers each with one line {"exit": N, "out": TEXT, "err": TEXT}.
// Spares an interpreter's start per call. Off the main thread it runs the
// script as runPython does.
ProcessResult runPythonServed(const QString& script, const QStringList& arguments,
                              int timeoutMs = 30000);

// Runs python3 with a generator script below tests/ that writes its result
// to output (a file or a folder; the script's first argument, followed by
// arguments), as runPython does. Under CTest the result (with its standard
// output) is made once for each text of the script, arguments and text of
// the files below tests/ named in inputs (what else the script reads), in
// the folder ORVANE_TEST_CACHE names, and copied to output (links and
// times kept): tests that need the same generated library share one
// generation. A generator that writes beside output is not for this.
ProcessResult runPythonCached(const QString& script, const QString& output,
                              const QStringList& arguments, const QStringList& inputs = {},
                              int timeoutMs = 600000);

// Whether every one of the programs is installed, on PATH or in /usr/sbin
// (where some servers' daemons live).
bool havePrograms(const QStringList& names);

// The process's next line of standard output, trimmed: waits for it until
// timeoutMs pass or the process ends, and gives what there is then.
QByteArray readLine(QProcess* process, int timeoutMs);

// Starts python3 with a script below tests/ and returns the running process
// (owned by the caller); waits for its first line of output when
// waitForLine is set and returns that line through firstLine.
QProcess* startPython(const QString& script, const QStringList& arguments,
                      QByteArray* firstLine = nullptr, int timeoutMs = 30000);

// A line of a process's /proc status ("VmRSS:", "VmHWM:"), in kB; -1 when
// it can't be read. pid 0: this process.
qint64 procStatusKb(qint64 pid, const char* key);
// Starts a new peak ("VmHWM:") of the process's resident memory.
bool resetMemoryPeak(qint64 pid);

}
