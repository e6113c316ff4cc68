/*
 * Writes a process id and its start time as one line of text and reads them back with strict
 * checks. Saving goes through QSaveFile, so a failed write leaves the earlier record in place, and
 * the members change only after the commit. Loading clears the members first, so they are both 0
 * after any failure.
 */
#include "LocalSourceRecord.h"

#include "Platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char LOCAL_SOURCE_RECORD_NAME[] = "local-source.pid";
// "<pid> <start time>\n": a few dozen bytes; anything longer is not ours.
const qint64 LOCAL_SOURCE_RECORD_MAX = 64;

}

QString LocalSourceRecord::filePath()
{
    return systemDataPath() + QLatin1Char('/') + QLatin1String(LOCAL_SOURCE_RECORD_NAME);
}

bool LocalSourceRecord::load()
{
    m_pid = 0;
    m_startTime = 0;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Simplifying drops the final newline, so "4321 99887\n" gives exactly two fields; an empty
    // file gives one empty field and is refused.
    const QList<QByteArray> fields = file.read(LOCAL_SOURCE_RECORD_MAX).simplified().split(' ');
    if (fields.size() != 2)
        return false;
    bool pidOk = false;
    bool timeOk = false;
    const qint64 pid = fields.at(0).toLongLong(&pidOk);
    const quint64 startTime = fields.at(1).toULongLong(&timeOk);
    // Never 0, -1 or init: kill() would reach a group or everything.
    if (!pidOk || !timeOk || pid <= 1)
        return false;
    m_pid = pid;
    m_startTime = startTime;
    return true;
}

bool LocalSourceRecord::save(qint64 pid, quint64 startTime)
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "MacSourceUtils: cannot write" << path << ":" << file.errorString();
        return false;
    }
    file.write(QByteArray::number(pid) + ' ' + QByteArray::number(startTime) + '\n');
    // An error in the unchecked write above also shows up here, since commit() fails after one.
    if (!file.commit()) {
        qWarning() << "MacSourceUtils: cannot write" << path << ":" << file.errorString();
        return false;
    }
    m_pid = pid;
    m_startTime = startTime;
    return true;
}

void LocalSourceRecord::remove()
{
    QFile::remove(filePath());
}
