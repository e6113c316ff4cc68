#include "LocalSourceControl.h"

#include "DCMainWindow.h"
#include "DetachedProcess.h"
#include "LocalSourceRecord.h"
#include "Node.h"
#include "RecordedProcess.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>

namespace {

const char LOCAL_SOURCE_PROGRAM_NAME[] = "OrvaneSource";
// After SIGKILL the kernel ends it at once; this only sees it gone.
const int LOCAL_SOURCE_KILL_WAIT_MS = 1000;

LocalSourceControl::NodeProvider& localSourceNodeProvider()
{
    static LocalSourceControl::NodeProvider provider;
    return provider;
}

QString& localSourceProgramOverride()
{
    static QString path;
    return path;
}

// The process the last start recorded, as long as it is still a desktop
// source of this user; an id that now names another process, of another
// program or of someone else, is none of ours.
RecordedProcess recordedLocalSource(const LocalSourceRecord& record)
{
    return RecordedProcess(record.pid(), record.startTime(), QByteArray(LOCAL_SOURCE_PROGRAM_NAME));
}

// Ends the process recorded by the last start, by its id, never by name: a
// graceMs wait for it to end by itself, then SIGTERM and another wait, then
// SIGKILL. The record goes once the process is gone or the id names another
// process.
void stopRecordedLocalSource(int graceMs)
{
    LocalSourceRecord record;
    if (!record.load()) {
        if (QFile::exists(LocalSourceRecord::filePath())) {
            qWarning() << "MacSourceUtils: unreadable record dropped:" << LocalSourceRecord::filePath();
            LocalSourceRecord::remove();
        }
        return;
    }
    const RecordedProcess process = recordedLocalSource(record);
    if (!process.isRunning()) {
        qDebug() << "MacSourceUtils: recorded source" << record.pid()
                 << "no longer runs as this user's desktop source";
        LocalSourceRecord::remove();
        return;
    }
    if (graceMs > 0 && process.waitForEnd(graceMs)) {
        LocalSourceRecord::remove();
        return;
    }
    qDebug() << "MacSourceUtils: sending SIGTERM to source" << record.pid();
    if (process.signal(SIGTERM) && !process.waitForEnd(LocalSourceControl::END_GRACE_MS)) {
        qWarning() << "MacSourceUtils: source" << record.pid() << "did not end, sending SIGKILL";
        if (process.signal(SIGKILL))
            process.waitForEnd(LOCAL_SOURCE_KILL_WAIT_MS);
    }
    if (process.isRunning())
        qWarning() << "MacSourceUtils: source" << record.pid() << "still runs";
    else
        LocalSourceRecord::remove();
}

}

namespace LocalSourceControl {

void setNodeProvider(const NodeProvider& provider)
{
    localSourceNodeProvider() = provider;
}

QSharedPointer<Node> localSourceNode()
{
    if (const NodeProvider& provider = localSourceNodeProvider())
        return provider();
    DCMainWindow* window = DCMainWindow::existingInstance();
    return window ? window->localSourceNode() : QSharedPointer<Node>();
}

bool recordedSourceRuns()
{
    LocalSourceRecord record;
    return record.load() && recordedLocalSource(record).isRunning();
}

void setProgram(const QString& path)
{
    localSourceProgramOverride() = path;
}

QString program()
{
    if (!localSourceProgramOverride().isEmpty())
        return localSourceProgramOverride();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QLatin1String(LOCAL_SOURCE_PROGRAM_NAME);
}

}

bool isLocalSourceRunning()
{
    return !LocalSourceControl::localSourceNode().isNull();
}

bool startLocalSource()
{
    qDebug() << "MacSourceUtils: startLocalSource";
    // One desktop source per user: the one an earlier start left running
    // (its client ended by a signal, or started it where discovery never
    // saw it) would otherwise run on unreachable beside the new one.
    if (LocalSourceControl::recordedSourceRuns()) {
        qDebug() << "MacSourceUtils: ending the source started before";
        stopRecordedLocalSource(0);
    }
    // Detached, so that no process handle is left behind per start, and with
    // its standard channels on the null device: nobody reads them, and a
    // pipe left unread would stop the source once its log filled it.
    const qint64 pid = startDetachedProcess(LocalSourceControl::program(), {});
    if (pid <= 1) {
        qWarning() << "startStandaloneLocalSource: Timeout, source did not start";
        return false;
    }
    // Recorded with its start time: stopping it later, by this run or the
    // next, must never reach another process that got the same id.
    quint64 startTime = 0;
    if (RecordedProcess::startTimeOf(pid, &startTime))
        LocalSourceRecord().save(pid, startTime);
    else
        qWarning() << "MacSourceUtils: source" << pid << "ended at once";
    return true;
}

bool stopLocalSource()
{
    qDebug() << "MacSourceUtils: stopLocalSource";
    const QSharedPointer<Node> node = LocalSourceControl::localSourceNode();
    bool called = false;
    bool answered = false;
    if (node) {
        qDebug() << "MacSourceUtils::stopLocalSource(): Try to stop source using RPC";
        // The answer carries nothing; one that came back before the time-out
        // (or a connection that went with the quitting source) means the
        // source is on its way out.
        const int timeoutMs
            = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT);
        QElapsedTimer waited;
        waited.start();
        node->synchronousCall(QStringLiteral("shutdown"), QVariantList());
        answered = waited.elapsed() < timeoutMs;
        called = true;
    } else {
        qWarning() << "MacSourceUtils: stopLocalSource: local source node is null";
    }
    stopRecordedLocalSource(answered ? LocalSourceControl::END_GRACE_MS : 0);
    return called;
}
