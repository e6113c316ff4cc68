#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <list>

// The artwork cache's pixmaps by key, held against a byte limit: when a new
// pixmap takes the total above it, the least recently used ones are let go
// (never the one just stored), so that they load again when next asked.
class ArtworkStore
{
public:
    explicit ArtworkStore(qint64 maxBytes = 0);

    // 0 or less: no limit.
    void setMaxBytes(qint64 maxBytes);
    qint64 maxBytes() const { return m_maxBytes; }
    qint64 heldBytes() const { return m_heldBytes; }

    bool contains(const QString& key) const { return m_entries.contains(key); }
    // Marks the pixmap under the key as the most recently used and gives it,
    // leaving it held; a null pixmap when none.
    QPixmap touch(const QString& key);
    void insert(const QString& key, const QPixmap& pixmap);
    void remove(const QString& key);
    QStringList keys() const { return m_entries.keys(); }
    int size() const { return m_entries.size(); }
    void clear();

    static qint64 bytesOf(const QPixmap& pixmap);

private:
    struct Entry
    {
        QPixmap pixmap;
        std::list<QString>::iterator use;
    };
    void evict(const QString& keep);

    QHash<QString, Entry> m_entries;
    // Least recently used first.
    std::list<QString> m_uses;
    qint64 m_maxBytes = 0;
    qint64 m_heldBytes = 0;
};
