// DeezerController's changes of the user's favourites, playlists and
// comments, and their completions.
#include "DeezerController.h"

#include "DeezerControllerHelpers.h"
#include "DeezerControllerPrivate.h"

namespace {
// Builds one "name=value" item of a form body. The value is encoded as UTF-8, so "Rock & Pop"
// under "title" becomes "title=Rock%20%26%20Pop" and its "&" cannot start a second item. The name
// is used as it is and must need no encoding.
QByteArray formItem(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// The answer as a truth value: true, "1" or any other text but "", "0"
// and "false"; an object or a list is no text and reads as false.
bool truthOf(RPCRequest* request)
{
    return request && QVariant(request->data().toString()).toBool();
}
}

// The token travels in the address and the track's id in the form body; the other additions below
// divide them in the same way. The result arrives as the flag of favouriteTrackSet().
void DeezerController::addTrackToFavourites(int trackId) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/tracks?%1").arg(d->tokenQuery()),
              formItem("track_id", QString::number(trackId)),
              &DeezerControllerPrivate::onFavouriteTrackSet);
}

void DeezerController::setFavouriteArtist(int artistId) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/artists?%1").arg(d->tokenQuery()),
              formItem("artist_id", QString::number(artistId)),
              &DeezerControllerPrivate::onFavouriteArtistSet);
}

void DeezerController::setFavouriteAlbum(int albumId) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/albums?%1").arg(d->tokenQuery()),
              formItem("album_id", QString::number(albumId)),
              &DeezerControllerPrivate::onFavouriteAlbumSet);
}

// The title needs no preparation by the caller, since formItem() encodes it. An empty one is still
// sent, as "title=".
void DeezerController::createNewPlaylist(QString title) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/playlists?%1").arg(d->tokenQuery()),
              formItem("title", title), &DeezerControllerPrivate::onPlaylistCreated);
}

// The kind becomes the first path segment: "album" with id 42 posts to "/album/42/comments". It is
// not compared with the known kinds, only encoded so that it stays one segment.
void DeezerController::postComment(int id, QString kind, QString comment) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/%1/%2/comments?%3")
                        .arg(Deezer::percentEncoded(kind), QString::number(id), d->tokenQuery()),
              formItem("comment", comment), &DeezerControllerPrivate::onCommentPosted);
}

// The track goes into the body as "songs", the same name the removal below uses in its address.
void DeezerController::addTrackToPlaylist(int trackId, int playlistId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/playlist/%1/tracks?%2")
                        .arg(QString::number(playlistId), d->tokenQuery()),
              formItem("songs", QString::number(trackId)),
              &DeezerControllerPrivate::onTrackAddedToPlaylist);
}

// A DELETE sends no body, so the track's id is part of the query: track 7 of playlist 3 gives
// "/playlist/3/tracks?songs=7&" followed by the token. The last argument, true, is what turns the
// change into a DELETE; without it the same address would receive an empty POST.
void DeezerController::removeTrackFromPlaylist(int trackId, int playlistId) const
{
    d->change(
        d->baseUrl
            + QStringLiteral("/playlist/%1/tracks?songs=%2&%3")
                  .arg(QString::number(playlistId), QString::number(trackId), d->tokenQuery()),
        QByteArray(), &DeezerControllerPrivate::onRemoveTrackFromPlaylist, true);
}

// The token is the first argument but the second item of the query, hence %2 before %1.
void DeezerController::unsetFavouriteAlbum(int albumId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/user/me/albums?album_id=%2&%1")
                        .arg(d->tokenQuery(), QString::number(albumId)),
              QByteArray(), &DeezerControllerPrivate::onDeleteFavouriteAlbum, true);
}

void DeezerController::unsetFavouriteArtist(int artistId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/user/me/artists?artist_id=%2&%1")
                        .arg(d->tokenQuery(), QString::number(artistId)),
              QByteArray(), &DeezerControllerPrivate::onDeleteFavouriteArtist, true);
}

// The playlist is named by the path alone, so the query holds nothing but the token.
void DeezerController::deletePlaylist(int playlistId) const
{
    d->change(
        d->baseUrl
            + QStringLiteral("/playlist/%2?%1").arg(d->tokenQuery(), QString::number(playlistId)),
        QByteArray(), &DeezerControllerPrivate::onDeletePlaylist, true);
}

void DeezerController::DeezerControllerPrivate::onDeletePlaylist(int)
{
    // Called only to release the request; its result is not needed, as the signal carries none.
    // The completions down to onPlaylistCreated() do the same.
    takeRequest();
    emit q->playlistDeleted();
}

void DeezerController::DeezerControllerPrivate::onDeleteFavouriteAlbum(int)
{
    takeRequest();
    emit q->favouriteAlbumDeleted();
}

void DeezerController::DeezerControllerPrivate::onDeleteFavouriteArtist(int)
{
    takeRequest();
    emit q->favouriteArtistDeleted();
}

void DeezerController::DeezerControllerPrivate::onRemoveTrackFromPlaylist(int)
{
    takeRequest();
    emit q->trackRemovedFromPlaylist();
}

void DeezerController::DeezerControllerPrivate::onTrackAddedToPlaylist(int)
{
    takeRequest();
    emit q->trackAddedToPlaylist();
}

void DeezerController::DeezerControllerPrivate::onCommentPosted(int)
{
    takeRequest();
    emit q->commentPosted();
}

// Despite its name the signal carries no id, so a listener that needs the new playlist has to ask
// for the list again, for instance with getMyMusicPlaylists().
void DeezerController::DeezerControllerPrivate::onPlaylistCreated(int)
{
    takeRequest();
    emit q->newPlaylistId();
}

// The three setters report the service's answer as a flag, so listeners must look at it: an answer
// such as an error object arrives here as false, not through error().
void DeezerController::DeezerControllerPrivate::onFavouriteAlbumSet(int)
{
    emit q->favouriteAlbumSet(truthOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onFavouriteArtistSet(int)
{
    emit q->favouriteArtistSet(truthOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onFavouriteTrackSet(int)
{
    emit q->favouriteTrackSet(truthOf(takeRequest()));
}
