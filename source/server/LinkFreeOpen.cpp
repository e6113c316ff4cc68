#include "LinkFreeOpen.h"

#include <QList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> forcedWalk {false};
std::atomic<bool> openat2Refused {false};

int retryOnInterrupt(int (*call)(int, const char*, int), int dir, const char* name, int flags)
{
    int fd;
    do {
        fd = call(dir, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int plainOpenat(int dir, const char* name, int flags)
{
    return ::openat(dir, name, flags);
}

int kernelOpenat2(int, const char* path, int flags)
{
    struct open_how how = {};
    how.flags = quint64(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
}

void closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

}

int LinkFreeOpen::open(const QByteArray& path, int flags)
{
    if (!usesComponentWalk()) {
        const int fd = retryOnInterrupt(kernelOpenat2, AT_FDCWD, path.constData(), flags);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        // Missing or filtered out: the answer will not change for this
        // process. (Opening for reading, a real EPERM of the file is refused
        // by the walk too.)
        openat2Refused = true;
    }
    return openByComponents(path, flags);
}

int LinkFreeOpen::openByComponents(const QByteArray& path, int flags)
{
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    if (path.isEmpty() || names.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // O_PATH: a folder that may be searched but not listed is passed
    // through, as a path lookup would.
    const int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int dir = retryOnInterrupt(plainOpenat, AT_FDCWD, path.startsWith('/') ? "/" : ".",
                               folderFlags);
    if (dir < 0)
        return -1;
    for (int i = 0; i < names.size(); ++i) {
        const bool last = i == names.size() - 1;
        const char* name = names.at(i).constData();
        const int next
            = retryOnInterrupt(plainOpenat, dir, name, last ? flags | O_NOFOLLOW : folderFlags);
        if (next < 0) {
            // A link in place of a folder fails as "not a folder": told as
            // the link it is, as openat2() tells it.
            struct stat status;
            if (!last && errno == ENOTDIR && ::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(status.st_mode))
                errno = ELOOP;
            closeKeepingErrno(dir);
            return -1;
        }
        ::close(dir);
        dir = next;
    }
    return dir;
}

void LinkFreeOpen::forceComponentWalk(bool on)
{
    forcedWalk = on;
}

bool LinkFreeOpen::usesComponentWalk()
{
    return forcedWalk || openat2Refused;
}
