#include "FileModCache.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

FileModCache::FileModCache(QObject* parent)
    : QObject(parent)
{
}

bool FileModCache::isPathCached(const QString& path, int& id) const
{
    const QFileInfo info(path);
    if (!info.exists()) {
        qWarning() << "passed non-existant file to isPathCached:" << path;
        return false;
    }
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd())
        return false;
    id = it->id;
    // File times carry milliseconds while saved entries keep whole seconds:
    // compare seconds, or every file would look changed after a restart.
    return it->modified.isValid()
        && it->modified.toSecsSinceEpoch() == info.lastModified().toSecsSinceEpoch();
}

void FileModCache::updatePath(const QString& path, int id)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    m_entries.insert(path, Entry { modified, id });
    // Its row replaces the skipped mark the owner kept for the path.
    m_skipped.remove(path);
    emit entryChanged(path, id, modified, QByteArray());
}

void FileModCache::restorePath(const QString& path, int id, const QDateTime& time)
{
    m_entries.insert(path, Entry { time, id });
}

void FileModCache::setPathSkipped(const QString& path)
{
    const QByteArray identity = fileIdentity(path);
    const auto it = m_skipped.constFind(path);
    if (it != m_skipped.constEnd() && it.value() == identity)
        return;
    m_skipped.insert(path, identity);
    emit entryChanged(path, -1, QDateTime(), identity);
}

void FileModCache::restoreSkipped(const QString& path, const QByteArray& identity)
{
    m_skipped.insert(path, identity);
}

bool FileModCache::isPathSkipped(const QString& path) const
{
    const auto it = m_skipped.constFind(path);
    // A track may stand there now: a file written in place (a download
    // completed), renamed over it, or put back.
    return it != m_skipped.constEnd() && !it.value().isNull() && it.value() == fileIdentity(path);
}

QByteArray FileModCache::fileIdentity(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArrayLiteral("missing");
    return QByteArray::number(qulonglong(status.st_dev)) + ':'
        + QByteArray::number(qulonglong(status.st_ino)) + ':'
        + QByteArray::number(qlonglong(status.st_size)) + ':'
        + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(status.st_mtim.tv_nsec));
}

void FileModCache::dropAllSkipped()
{
    m_skipped.clear();
}

void FileModCache::forgetIds(const QSet<int>& ids)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (ids.contains(it->id))
            it = m_entries.erase(it);
        else
            ++it;
    }
}
