#include "FileModCache.h"

#include <QDebug>
#include <QFileInfo>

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
    emit entryChanged(path, id, modified);
}

void FileModCache::restorePath(const QString& path, int id, const QDateTime& time)
{
    m_entries.insert(path, Entry { time, id });
}

void FileModCache::setPathSkipped(const QString& path)
{
    if (m_skipped.contains(path))
        return;
    m_skipped.insert(path);
    emit entryChanged(path, -1, QDateTime());
}

bool FileModCache::isPathSkipped(const QString& path) const
{
    return m_skipped.contains(path);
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
