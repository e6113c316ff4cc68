#include "TestSupport.h"
#include "BuildPaths.h"


#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

namespace OrvaneTest {

IsolatedEnvironment::IsolatedEnvironment()
{
    const QString root = m_dir.path();
    const char* const folders[][2] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
    };
    for (const auto& folder : folders) {
        const QString path = root + QLatin1String(folder[1]);
        QDir().mkpath(path);
        qputenv(folder[0], path.toLocal8Bit());
    }
}

IsolatedEnvironment::~IsolatedEnvironment() = default;

QString IsolatedEnvironment::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString testsPath(const QString& relative)
{
    return QDir(testsDir()).filePath(relative);
}

ProcessResult run(const QString& program, const QStringList& arguments, const QByteArray& input,
                  int timeoutMs)
{
    ProcessResult result;
    QProcess process;
    // "python3" is the interpreter the build found, not whatever PATH gives
    // first (a version manager's shim there costs a shell script per call).
    process.start(program == QLatin1String("python3") ? QStringLiteral(ORVANE_PYTHON3) : program,
                  arguments);
    if (!process.waitForStarted(timeoutMs))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
}

ProcessResult runSqlite3(const QStringList& arguments)
{
    return run(QStringLiteral("sqlite3"), QStringList {"-cmd", ".timeout 20000"} + arguments);
}

ProcessResult runPython(const QString& script, const QStringList& arguments,
                        const QByteArray& input, int timeoutMs)
{
    return run(QStringLiteral(ORVANE_PYTHON3), QStringList {testsPath(script)} + arguments, input,
               timeoutMs);
}

ProcessResult runPythonCached(const QString& script, const QString& output,
                              const QStringList& arguments, const QStringList& inputs,
                              int timeoutMs)
{
    const QString cacheRoot = qEnvironmentVariable("ORVANE_TEST_CACHE");
    if (cacheRoot.isEmpty())
        return runPython(script, QStringList {output} + arguments, QByteArray(), timeoutMs);
    // The texts the result comes from are its key: an edited generator or
    // schema never finds the result of the old text.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& file : QStringList {script} + inputs) {
        QFile source(testsPath(file));
        if (!source.open(QIODevice::ReadOnly))
            return runPython(script, QStringList {output} + arguments, QByteArray(), timeoutMs);
        hash.addData(source.readAll());
    }
    hash.addData((QStringList {script} + arguments).join(QChar(0)).toUtf8());
    const QByteArray key = hash.result().toHex();
    const QString entry = cacheRoot + QLatin1Char('/') + QString::fromLatin1(key);
    const QString made = entry + QStringLiteral("/made");
    const QString outFile = entry + QStringLiteral("/stdout");
    ProcessResult result;
    if (!QDir().mkpath(cacheRoot)) {
        result.err = "cannot make the generated files' cache " + cacheRoot.toUtf8();
        return result;
    }
    // One test generates; the others wait for it and copy.
    QLockFile lock(entry + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(timeoutMs)) {
        result.err = "timed out waiting for another test's " + script.toUtf8();
        return result;
    }
    if (!QFile::exists(outFile)) {
        run(QStringLiteral("rm"), {QStringLiteral("-rf"), entry});
        QDir().mkpath(entry);
        result = runPython(script, QStringList {made} + arguments, QByteArray(), timeoutMs);
        if (result.exitCode != 0 || result.crashed) {
            run(QStringLiteral("rm"), {QStringLiteral("-rf"), entry});
            return result;
        }
        QFile out(outFile + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly) || out.write(result.out) != result.out.size()
            || !out.flush() || !QFile::rename(out.fileName(), outFile)) {
            result.exitCode = -1;
            result.err = "cannot keep the output of " + script.toUtf8();
            return result;
        }
    } else {
        QFile out(outFile);
        if (!out.open(QIODevice::ReadOnly))
            return result;
        result.out = out.readAll();
        result.exitCode = 0;
    }
    lock.unlock();
    const ProcessResult copied = run(QStringLiteral("cp"),
                                     {QStringLiteral("-a"), QStringLiteral("-T"), made, output},
                                     QByteArray(), timeoutMs);
    if (copied.exitCode != 0) {
        result.exitCode = copied.exitCode;
        result.err = copied.err;
    }
    return result;
}

QProcess* startPython(const QString& script, const QStringList& arguments, QByteArray* firstLine,
                      int timeoutMs)
{
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(ORVANE_PYTHON3), QStringList {testsPath(script)} + arguments);
    if (!process->waitForStarted(timeoutMs))
        return process;
    if (firstLine)
        *firstLine = readLine(process, timeoutMs);
    return process;
}

bool havePrograms(const QStringList& names)
{
    for (const QString& name : names) {
        if (QStandardPaths::findExecutable(name).isEmpty()
            && QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin"}).isEmpty())
            return false;
    }
    return true;
}

QByteArray readLine(QProcess* process, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!process->canReadLine() && clock.elapsed() < timeoutMs
           && process->state() != QProcess::NotRunning)
        process->waitForReadyRead(100);
    return process->readLine().trimmed();
}

}

namespace OrvaneTest {

QString buildPath(const char* variable)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        qFatal("%s is not set: run the test through ctest, which sets it", variable);
    return path;
}

} // namespace OrvaneTest
