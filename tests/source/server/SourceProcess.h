#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QProcess>
#include <QScopedPointer>
#include <QString>
#include <QTemporaryDir>

// One OrvaneSource process with a home of its own: HOME, the XDG folders
// and TMPDIR lie in a fresh temporary folder.
class SourceProcess
{
public:
    SourceProcess();
    ~SourceProcess();

    // Runs the program on another host of a test network: in that network
    // namespace, reached there at that address. Call before start().
    void placeOn(const QString& netns, const QString& address);
    // Starts the program and waits until its JSON-RPC server answers.
    bool start(const QStringList& arguments = {}, int timeoutMs = 60000);
    QProcess* process() const { return m_process.data(); }
    qint64 pid() const;
    quint16 rpcPort() const { return m_port; }
    // How long the last start took, from the launch to the first answer of
    // its JSON-RPC server: what the machine gives the program now, for
    // timings that a loaded machine stretches.
    qint64 startMs() const { return m_startMs; }
    QString home() const { return m_home.path(); }
    QString configFile() const;
    QString dataFolder() const;
    // Standard error so far.
    QByteArray errorOutput();
    // Waits for the end; the exit code, or -1 when it crashed or still runs.
    int waitForExit(int timeoutMs = 30000);

    // Calls, each a JSON list [method, params], through the independent
    // Python client; one answer object per call.
    QList<QVariantMap> call(const QList<QByteArray>& calls) const;
    // The settings file as Python's configparser reads it.
    QVariantMap readConfig() const;

private:
    QTemporaryDir m_home;
    QScopedPointer<QProcess> m_process;
    QByteArray m_err;
    quint16 m_port = 0;
    qint64 m_startMs = -1;
    QString m_netns;
    QString m_address = QStringLiteral("127.0.0.1");
};

// The result of one call, or null when no single answer came.
QJsonValue callResult(const SourceProcess& source, const QByteArray& call);
// Sends an "addSource" call until the program takes it (it refuses libraries
// until it follows a master); the new library's id, or empty after timeoutMs.
QString addLibrary(const SourceProcess& source, const QByteArray& addCall, int timeoutMs = 30000);
