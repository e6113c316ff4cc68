#include "TrackFileCache.h"

#include "LibraryGeneration.h"
#include "LinkFreeOpen.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries kept at most; a library played through fills it again as it goes.
const int TRACK_FILE_CACHE_LIMIT = 4096;

int openTrackFileDescriptor(const QByteArray& path, bool noLinks)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (noLinks)
        return LinkFreeOpen::open(path, flags);
    int fd;
    do {
        fd = ::open(path.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

const char* refusalOfOpenError(int error)
{
    switch (error) {
    case ELOOP:
        return "a link on its path";
    case ENOENT:
    case ENOTDIR:
        return "no file at its path";
    case EACCES:
    case EPERM:
        return "not readable";
    default:
        return "cannot be opened";
    }
}

}

QSharedPointer<QFile> TrackFileCache::openRegular(const QString& path, bool noLinks,
                                                  TrackFileIdentity* identity,
                                                  const char** refusal)
{
    const char* ignored = nullptr;
    const char*& why = refusal ? *refusal : ignored;
    why = "no file at its path";
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    const int fd = openTrackFileDescriptor(QFile::encodeName(path), noLinks);
    if (fd < 0) {
        why = refusalOfOpenError(errno);
        return {};
    }
    // The type is checked on what was opened, not on the name.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return {};
    }
    // Reads of a regular file never wait anyway; cleared all the same.
    ::fcntl(fd, F_SETFL, 0);
    QSharedPointer<QFile> file(new QFile);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = "cannot be opened";
        return {};
    }
    if (identity)
        *identity = TrackFileIdentity::ofStatus(path, info);
    why = nullptr;
    return file;
}

void TrackFileCache::remember(const QString& sourceUuid, int trackId,
                              const TrackFileIdentity& identity, quint64 generation)
{
    if (generation == 0 || generation != LibraryGeneration::current() || !identity.isValid())
        return;
    QMutexLocker locker(&mutex);
    if (entries.size() >= TRACK_FILE_CACHE_LIMIT)
        entries.clear();
    entries.insert(Key(sourceUuid, trackId), Entry {identity, generation});
}

QSharedPointer<QFile> TrackFileCache::open(const QString& sourceUuid, int trackId)
{
    const Key key(sourceUuid, trackId);
    Entry entry;
    {
        QMutexLocker locker(&mutex);
        const auto it = entries.constFind(key);
        if (it == entries.constEnd())
            return {};
        entry = it.value();
    }
    const quint64 generation = LibraryGeneration::current();
    if (generation == 0 || entry.generation != generation) {
        forget(key, entry.generation);
        return {};
    }
    // The path was canonical when it was checked: with no link along it
    // now either, it still leads where it did, inside the library, and the
    // file there is still the one checked, unchanged.
    TrackFileIdentity now;
    QSharedPointer<QFile> file = openRegular(entry.identity.canonicalPath, true, &now);
    if (!file || now != entry.identity) {
        forget(key, entry.generation);
        return {};
    }
    return file;
}

int TrackFileCache::size() const
{
    QMutexLocker locker(&mutex);
    return entries.size();
}

void TrackFileCache::forget(const Key& key, quint64 generation)
{
    QMutexLocker locker(&mutex);
    // Unless the server's thread has put a newer entry there meanwhile.
    const auto it = entries.find(key);
    if (it != entries.end() && it.value().generation == generation)
        entries.erase(it);
}
