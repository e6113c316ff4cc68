#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <sys/stat.h>

// Which file a folder library's track is: the canonical path the import
// found it at, with the device and inode, size and modification time
// (nanoseconds) of the regular file there. A scan reads a file again when
// its identity is no longer the stored one; a track served from a file
// whose identity differs has its library rescanned soon.
class TrackFileIdentity
{
public:
    QString canonicalPath;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = -1;
    qint64 modified = 0;

    bool isValid() const { return !canonicalPath.isEmpty() && size >= 0; }
    bool operator==(TrackFileIdentity const& other) const;
    bool operator!=(TrackFileIdentity const& other) const { return !(*this == other); }

    // The identity of the file a path leads to (every link followed); an
    // invalid one when that is no regular file.
    static TrackFileIdentity ofPath(QString const& path);
    // The same for a path known to be canonical (no link is followed).
    static TrackFileIdentity ofCanonicalPath(QString const& canonicalPath);
    // The identity of an opened file's status at a known canonical path.
    static TrackFileIdentity ofStatus(QString const& canonicalPath, struct stat const& status);

    // As it travels between the walker and the database.
    QVariantList toList() const;
    static TrackFileIdentity fromList(QVariantList const& list);
};

Q_DECLARE_METATYPE(TrackFileIdentity)
