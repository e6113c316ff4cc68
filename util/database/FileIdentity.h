#pragma once

#include <QString>

#include <sys/types.h>

// What tells one state of a file from another without reading it: the file
// itself (device and inode), its size and its last modification and status
// change times. A file replaced by another (a rename over it, a delete and a
// new file) or written to since has another identity; a file nobody touched
// keeps its own.
class FileIdentity
{
public:
    // The identity of the file at path now; null when there is no such file.
    static FileIdentity of(const QString& path);

    bool isNull() const { return !m_exists; }
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }

private:
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
};
