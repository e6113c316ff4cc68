#pragma once

#include "util/TrackId.h"

#include <QObject>
#include <QStringList>

// Resolves a stream playlist text (M3U or PLS) into the stream URLs it
// names, fetching nested playlists breadth first. Every resolution ends in
// exactly one parseComplete(); its creator then deletes the object.
class M3UPlaylist : public QObject
{
    Q_OBJECT
public:
    class M3UPlaylistPrivate;

    M3UPlaylist();
    ~M3UPlaylist() override;

    void setTrackId(const TrackId& id);
    // Parses one playlist text, then fetches the next pending playlist or
    // reports the result.
    void parseString(const QString& text);
    // The line parsers: they add stream URLs and pending playlists and
    // fetch nothing.
    void parseM3U(const QStringList& lines);
    void parsePLS(const QStringList& lines);
    void parseURL(const QString& text);

    QStringList urls() const;
    QStringList pending() const;

signals:
    void parseComplete(TrackId trackid, QStringList urls);

private:
    M3UPlaylistPrivate* d;
};
