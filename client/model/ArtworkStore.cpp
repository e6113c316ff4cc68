/*
 * Keeps pixmaps in a hash and their keys in a list ordered by use. Each hash entry holds the
 * iterator of its key's list node, so the node is moved or erased without a search. Storing a
 * pixmap or changing the limit evicts from the front of the list.
 */
#include "ArtworkStore.h"

ArtworkStore::ArtworkStore(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{
}

void ArtworkStore::setMaxBytes(qint64 maxBytes)
{
    m_maxBytes = maxBytes;
    evict(QString());
}

qint64 ArtworkStore::bytesOf(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return 0;
    // Depth is in bits: 100 x 100 at depth 32 counts 40,000 bytes.
    return qint64(pixmap.width()) * pixmap.height() * qMax(pixmap.depth(), 8) / 8;
}

QPixmap ArtworkStore::touch(const QString& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return QPixmap();
    // splice() moves the node itself, so the stored iterator stays valid.
    m_uses.splice(m_uses.end(), m_uses, it->use);
    return it->pixmap;
}

void ArtworkStore::insert(const QString& key, const QPixmap& pixmap)
{
    // Takes a replaced pixmap's bytes off the total first.
    remove(key);
    m_uses.push_back(key);
    m_entries.insert(key, Entry {pixmap, std::prev(m_uses.end())});
    m_heldBytes += bytesOf(pixmap);
    evict(key);
}

void ArtworkStore::remove(const QString& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_heldBytes -= bytesOf(it->pixmap);
    m_uses.erase(it->use);
    m_entries.erase(it);
}

void ArtworkStore::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_heldBytes = 0;
}

void ArtworkStore::evict(const QString& keep)
{
    if (m_maxBytes <= 0)
        return;
    auto use = m_uses.begin();
    while (m_heldBytes > m_maxBytes && use != m_uses.end()) {
        if (*use == keep) {
            ++use;
            continue;
        }
        // Copied, and the iterator advanced, because remove() erases this node.
        const QString key = *use;
        ++use;
        remove(key);
    }
}
