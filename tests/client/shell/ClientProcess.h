#pragma once

#include "BuildPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtDebug>

#include <unistd.h>

namespace OrvaneTest {

// The real Orvane program on this host (h1) in a home of its own, its error
// output in a file, under a private X server when there is one.
class ClientProcess
{
public:
    // desktopSettings: more lines of the settings' [desktop] section.
    explicit ClientProcess(const QString& display, const QByteArray& desktopSettings = {})
    {
        QDir(m_home.path()).mkpath(QStringLiteral("config/Orvane"));
        QFile ini(m_home.filePath(QStringLiteral("config/Orvane/ZeduzezIridad.conf")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QByteArrayLiteral("[desktop]\ndone-first-run=true\n") + desktopSettings);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(logPath());
        m_process.start(OrvaneTest::buildPath("ORVANE_CLIENT_PROGRAM"), QStringList());
        m_process.waitForStarted();
    }

    // Says how the client was at the end of its case, then stops it.
    ~ClientProcess()
    {
        const bool wasRunning = running();
        if (wasRunning)
            cpuSeconds();
        qInfo().noquote() << QStringLiteral("client: %1, %2 s of CPU, %3 bytes of log")
                                 .arg(wasRunning ? QStringLiteral("running") : exitText())
                                 .arg(m_cpuSeconds, 0, 'f', 1)
                                 .arg(QFileInfo(logPath()).size());
        if (wasRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool running() { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    // The program's home: its settings, cache and data folders are below.
    QString homePath() const { return m_home.path(); }
    // The program's resident memory now, in kB (0 when it has ended).
    qint64 residentKb() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
        return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
    }
    QString exitText() const
    {
        return m_process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("crashed")
            : QStringLiteral("exited with status %1").arg(m_process.exitCode());
    }
    QString logPath() const { return m_home.filePath(QStringLiteral("client.log")); }
    QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The program's CPU time so far (user and system), remembered for the
    // closing line.
    double cpuSeconds()
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (stat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
            // After the name: state is field 3, utime 14 and stime 15.
            m_cpuSeconds = (fields.value(12).toDouble() + fields.value(13).toDouble())
                / double(sysconf(_SC_CLK_TCK));
        }
        return m_cpuSeconds;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    double m_cpuSeconds = 0;
};

// The name of the top-level window whose title begins with prefix, on the
// display; empty when there is none.
inline QString windowTitle(const QString& display, const QString& prefix)
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree.waitForFinished(30000))
        return QString();
    const QRegularExpression named(QStringLiteral("\"(%1[^\"]*)\"").arg(QRegularExpression::escape(prefix)));
    const QRegularExpressionMatch match = named.match(QString::fromUtf8(tree.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1) : QString();
}

// A private X server for the client's window, when Xvfb and xwininfo are
// there: a window system refuses requests beyond its limit, which the
// offscreen platform never does. display() is empty when none started.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        if (!havePrograms({QStringLiteral("Xvfb"), QStringLiteral("xwininfo")}))
            return;
        // No reset when its last client leaves (between cases, or between
        // two looks at the window tree): a client that connects while the
        // server resets waits for its connection setup for ever.
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x800x24")});
        const QByteArray number = readLine(&m_process, 60000).trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateXServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(10000);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

}
