#pragma once

#include <QtCore/qnamespace.h>

// Item data roles of the client's list models, read by the delegates, the
// cover grid, the collage and the views. Each role keeps its historic number n
// as an offset from Qt::UserRole (n - 32), so the numbers stay those the
// models have always used while Qt::UserRole itself moved; code names the
// roles, never the numbers.
namespace ItemRoles {

constexpr int role(int n)
{
    return Qt::UserRole + (n - 32);
}

enum Role {
    // The row's database id (a genre's id in the genre chooser's models).
    IdRole = role(33),
    // The value that groups rows under one cover (an album's identity).
    GroupRole = role(34),
    // The playlist a row belongs to.
    PlaylistIdRole = role(35),
    // The name of the row's artist (a track's performer, an album's artist).
    ArtistNameRole = role(36),
    // A playlist row's entry position in its playlist (the master's order,
    // not the row shown).
    PlaylistPositionRole = role(37),
    // The item's artwork id or URL, as text.
    ArtworkIdRole = role(40),
    // Every track id of a track list, in its order, as one list value.
    TrackIdsRole = role(42),
    // Header roles of the list views: hide the column, its initial width in
    // pixels, the last column.
    HeaderHiddenRole = role(43),
    HeaderWidthRole = role(44),
    HeaderLastColumnRole = role(46),
    // The uuid, as text, of the player a row belongs to (a line input's).
    RoomNodeRole = role(47),
    // The first display line (an album's title, an artist's name).
    FirstLineRole = role(54),
    // True for the row that the current room plays now.
    NowPlayingRole = role(55),
    // The text of the row's fourth column.
    FourthColumnRole = role(56),
    // The user list's sort key.
    SortKeyRole = role(57),
    // Whether the item is present (a line input plugged in), bool.
    AvailableRole = role(58),
    // Whether a media server's object can be played (bool).
    DlnaPlayableRole = role(59),
    // The second display line (an album's artist, a subtitle).
    SecondLineRole = role(60),
    // A constant (450) on the we7 pages' chart lists.
    We7ChartRole = role(61),
    // The kind of a Deezer row ("artist", "album", "playlist", "track", "radio").
    DeezerKindRole = role(62),
    // The number of tracks the row stands for (an album's, an artist's).
    TrackCountRole = role(63),
    // The kind of a we7 row ("artist", "album", "track", "radio").
    We7KindRole = role(64),
    // Whether the row can be played (bool).
    PlayableRole = role(65),
    // The duration in seconds.
    DurationRole = role(67),
    // The title of a track's album (Deezer track rows).
    AlbumTitleRole = role(68),
    // The position of a queue row's entry in the players' queue, which
    // holds entries the list does not show (a role of ours, no historic
    // number).
    QueueIndexRole = role(90),
};

}
