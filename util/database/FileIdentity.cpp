/*
 * Fills an identity from a single stat call, without opening the file, and compares two of them
 * field by field.
 */
#include "FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace {

qint64 nanoseconds(const struct timespec& time)
{
    // Widened before the multiplication, so a 32-bit tv_sec cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}

FileIdentity FileIdentity::of(const QString& path)
{
    FileIdentity identity;
    struct stat status;
    // Any failure of stat gives the null identity, a directory that may not be searched as well as
    // a missing file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return identity;
    identity.m_exists = true;
    identity.m_device = status.st_dev;
    identity.m_inode = status.st_ino;
    identity.m_size = status.st_size;
#ifdef __APPLE__
    identity.m_modifiedNs = nanoseconds(status.st_mtimespec);
    identity.m_changedNs = nanoseconds(status.st_ctimespec);
#else
    identity.m_modifiedNs = nanoseconds(status.st_mtim);
    identity.m_changedNs = nanoseconds(status.st_ctim);
#endif
    return identity;
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    if (!m_exists || !other.m_exists)
        return m_exists == other.m_exists;
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size
        && m_modifiedNs == other.m_modifiedNs && m_changedNs == other.m_changedNs;
}
