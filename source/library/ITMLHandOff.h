#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Where the library file's reader hands what it keeps: one track or playlist
// at a time, in document order. The import thread carries each to the main
// thread and waits for it to be stored; a parse on its own (a test, a fuzz
// run) can collect them directly.
class ITMLHandOff
{
public:
    virtual ~ITMLHandOff() = default;

    // The track's id in the library's database, -1 when it was not stored.
    virtual int importTrack(QString persistentId, QVariantMap data, QByteArray cover) = 0;
    virtual void importPlaylist(QString persistentId, QVariantMap data) = 0;
    // The library file's own persistent id, for a library that has none yet.
    virtual void setLibraryId(QString id) = 0;
    virtual void importFailed(QString msg) = 0;
};
