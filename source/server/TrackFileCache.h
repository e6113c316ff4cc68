#pragma once

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSharedPointer>
#include <QString>

#include "TrackFileIdentity.h"

class QFile;

// The track files that the server's thread has found for a library's
// tracks, checked and opened, kept for the connection threads to open again
// without asking it. An entry holds only while no library has changed since
// it was made (LibraryGeneration), and only while its path, opened with no
// link followed anywhere along it, still gives the very file that was
// checked: a regular file of the same identity (device and inode, size and
// modification time). Any thread.
class TrackFileCache
{
public:
    // A regular file opened for reading, never blocking on the open (a FIFO
    // or a device is no track), with its identity at that path; null
    // otherwise, with why in `refusal` (a fixed text). With `noLinks`, a
    // link anywhere along the path fails the open too (LinkFreeOpen).
    static QSharedPointer<QFile> openRegular(const QString& path, bool noLinks,
                                             TrackFileIdentity* identity = nullptr,
                                             const char** refusal = nullptr);

    // In the server's thread: the track's file, found under `generation`
    // (read before the library was asked) at its canonical path.
    void remember(const QString& sourceUuid, int trackId, const TrackFileIdentity& identity,
                  quint64 generation);
    // The track's file opened again, or null when nothing that still holds
    // is known (an entry that no longer holds is dropped).
    QSharedPointer<QFile> open(const QString& sourceUuid, int trackId);
    int size() const;

private:
    struct Entry
    {
        TrackFileIdentity identity;
        quint64 generation = 0;
    };
    using Key = QPair<QString, int>;

    void forget(const Key& key, quint64 generation);

    mutable QMutex mutex;
    QHash<Key, Entry> entries;
};
