/*
 * Builds a file's identity from its path and status, compares identities field by field and turns
 * them into a list and back. ofPath resolves the links and hands over to ofCanonicalPath, which
 * takes the status and leaves the regular-file check to ofStatus. A failure on the way gives a
 * default identity, which isValid() rejects.
 */
#include "TrackFileIdentity.h"

#include <QFile>
#include <QFileInfo>

bool TrackFileIdentity::operator==(TrackFileIdentity const& other) const
{
    return canonicalPath == other.canonicalPath && device == other.device
        && inode == other.inode && size == other.size && modified == other.modified;
}

TrackFileIdentity TrackFileIdentity::ofPath(QString const& path)
{
    return ofCanonicalPath(QFileInfo(path).canonicalFilePath());
}

TrackFileIdentity TrackFileIdentity::ofCanonicalPath(QString const& canonical)
{
    if (canonical.isEmpty())
        return {};
    struct stat status;
    // A link put at this path since it was resolved is not followed, and then fails the
    // regular-file check.
    if (::lstat(QFile::encodeName(canonical).constData(), &status) != 0)
        return {};
    return ofStatus(canonical, status);
}

TrackFileIdentity TrackFileIdentity::ofStatus(QString const& canonicalPath,
                                              struct stat const& status)
{
    TrackFileIdentity identity;
    if (!S_ISREG(status.st_mode))
        return identity;
    identity.canonicalPath = canonicalPath;
    identity.device = qint64(status.st_dev);
    identity.inode = qint64(status.st_ino);
    identity.size = qint64(status.st_size);
    // Nanoseconds in one number: 2 s and 5 ns give 2000000005.
    identity.modified = qint64(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return identity;
}

QVariantList TrackFileIdentity::toList() const
{
    return {canonicalPath, device, inode, size, modified};
}

TrackFileIdentity TrackFileIdentity::fromList(QVariantList const& list)
{
    TrackFileIdentity identity;
    // Count and order must match toList(); a list of another length gives an invalid identity.
    if (list.size() != 5)
        return identity;
    identity.canonicalPath = list.at(0).toString();
    identity.device = list.at(1).toLongLong();
    identity.inode = list.at(2).toLongLong();
    identity.size = list.at(3).toLongLong();
    identity.modified = list.at(4).toLongLong();
    return identity;
}
