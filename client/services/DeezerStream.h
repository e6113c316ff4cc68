#pragma once

#include <QModelIndex>
#include <QString>
#include <QVariantMap>

// The stream descriptions the Deezer page hands to a room, which sends each
// to its players as "loadStreamFromJSON": {"type": "deezer", "streamData":
// {...}} with the signed-in user's access token in the stream data.
namespace DeezerStream {

// What playing the row plays: a track with every later readable track of
// its list ("ids"), or the album, artist, playlist or radio channel of the
// row under its kind; any other kind carries the token only.
QVariantMap forRow(const QModelIndex& row, const QString& token);
// The radio channel of an artist.
QVariantMap forArtistRadio(int artistId, const QString& token);
// The description as it may be logged: without the token.
QVariantMap withoutToken(const QVariantMap& description);

}
