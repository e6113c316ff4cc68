#pragma once

#include "TrackFileIdentity.h"

#include <QHash>
#include <QString>

// The files a library's walks leave alone because the program ended while
// reading them (ReadingMarker), each with the identity of the file that
// ended it. Kept in a small file beside the library's database, not in the
// database, whose import may be rolled back: a file that ends the program is
// left alone, and reported, at every later start for as long as it stays
// that file.
class FilesLeftAlone
{
public:
    // The list kept at that path.
    explicit FilesLeftAlone(QString const& listPath);

    // Reads the list; a file that is no longer the one left alone (written
    // to, replaced, gone) leaves it, to be read again.
    void load();
    // Adds the file now at path and writes the list.
    void add(QString const& path);
    // Whether the file of that identity at that path is left alone.
    bool holds(QString const& path, TrackFileIdentity const& identity) const;
    // The same for the file now at path.
    bool holds(QString const& path) const;

private:
    void save() const;

    QString listPath;
    QHash<QString, TrackFileIdentity> files;
};
