#pragma once

#include <QByteArray>

// Opens a file by a path along which no component may be a symbolic link
// (nor a /proc "magic" link): the kernel's openat2() with
// RESOLVE_NO_SYMLINKS where it is there, else a walk that opens the path's
// folders one by one from its start, each with O_NOFOLLOW, and the last
// component with O_NOFOLLOW too. openat2() is missing before Linux 5.6, and
// container seccomp filters may answer it with ENOSYS or EPERM; once it has
// answered so, the walk is used from then on. Any thread.
class LinkFreeOpen
{
public:
    // A file descriptor opened with `flags`, or -1 with errno set (ELOOP
    // for a link anywhere along the path).
    static int open(const QByteArray& path, int flags);
    // The walk alone, as used where openat2() is refused.
    static int openByComponents(const QByteArray& path, int flags);

    // For tests: take the walk whether or not openat2() is there.
    static void forceComponentWalk(bool on);
    // Whether opens take the walk now (forced, or openat2() refused).
    static bool usesComponentWalk();
};
