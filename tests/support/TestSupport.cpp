#include "TestSupport.h"
#include "BuildPaths.h"


#include <QDir>
#include <QElapsedTimer>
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

ProcessResult runPython(const QString& script, const QStringList& arguments,
                        const QByteArray& input, int timeoutMs)
{
    return run(QStringLiteral(ORVANE_PYTHON3), QStringList {testsPath(script)} + arguments, input,
               timeoutMs);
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
