// DeezerController's reading calls: stream addresses and track details,
// editorial selections and radio, the user's library, artists, albums and
// playlists. Their completions are in DeezerControllerAnswers.cpp.
#include "DeezerController.h"

#include "DeezerControllerHelpers.h"
#include "DeezerControllerPrivate.h"

// Asks for the public track object without a token; its completion picks the preview address out
// of it. Both texts go into one arg() call on purpose: with chained calls, an encoded value
// containing "%2F" would have its "%2" taken for a place marker.
void DeezerController::getUrlForPreviewTrack(const QString& trackId) const
{
    // The id is encoded: an "&" or "#" in it would add items or cut the query.
    d->get(d->baseUrl
               + QStringLiteral("/track/%2?%1")
                     .arg(Deezer::join(d->requiredParameters()), Deezer::percentEncoded(trackId)),
           &DeezerControllerPrivate::onGetUrlForPreviewTrackComplete);
}

void DeezerController::getUrlForTrack(const QString& trackId) const
{
    // Signed out, only the preview can be asked for. It is answered by the same signal, so the
    // caller need not know which way was taken.
    if (d->accessToken.isEmpty()) {
        getUrlForPreviewTrack(trackId);
        return;
    }
    QList<Deezer::Parameter> parameters = d->requiredParameters();
    parameters.append({QStringLiteral("track_id"), Deezer::percentEncoded(trackId)});
    parameters.append({QStringLiteral("access_token"), Deezer::percentEncoded(d->accessToken)});
    // This address is built on baseHost, not on baseUrl like the other reading calls, and needs
    // its own processor, which is given the track's number and the secret key. A trackId that is
    // no decimal number in the range of int reaches the processor as 0.
    d->get(
        QStringLiteral("http://%1/streaming_url.php?%2").arg(d->baseHost, Deezer::join(parameters)),
        &DeezerControllerPrivate::onGetUrlForTrackComplete,
        new Deezer::StreamUrlProcessor(trackId.toInt(nullptr, 10), d->secretKey));
}

// The id goes into the path and the query, and unencoded into the processor. No token is sent,
// even when somebody is signed in.
void DeezerController::getTrackInformation(const QString& trackId) const
{
    QList<Deezer::Parameter> parameters = d->requiredParameters();
    parameters.append({QStringLiteral("track_id"), Deezer::percentEncoded(trackId)});
    d->get(d->baseUrl
               + QStringLiteral("/track/%1?%2")
                     .arg(Deezer::percentEncoded(trackId), Deezer::join(parameters)),
           &DeezerControllerPrivate::onGetTrackInfoComplete,
           new Deezer::TrackInfoProcessor(trackId));
}

void DeezerController::getTopRadioStations()
{
    d->get(d->baseUrl + QStringLiteral("/radio?%1").arg(d->readQuery()),
           &DeezerControllerPrivate::onGotTopRadioStations);
}

// The answer is stored as well as announced; until the first one arrives, the two list getters
// below have no categories to give.
void DeezerController::getCategories()
{
    d->get(d->baseUrl + QStringLiteral("/editorial?%1").arg(d->readQuery()),
           &DeezerControllerPrivate::onGotCategories);
}

// The fixed item comes first, so the "&" joins it to the query text: genre 5 asks for
// "/editorial/5/selection?nb_items=100&" followed by the parameters.
void DeezerController::getRecommends(int genre)
{
    d->get(d->baseUrl
               + QStringLiteral("/editorial/%1/selection?nb_items=100&%2")
                     .arg(QString::number(genre), d->readQuery()),
           &DeezerControllerPrivate::onGotRecommends);
}

// The charts processor has to deliver "tracks", "albums" and "artists" as lists at the top of the
// answer, since the completion reads them there.
void DeezerController::getWhatsHot(int code)
{
    d->get(d->baseUrl
               + QStringLiteral("/editorial/%1/charts?nb_items=100&%2")
                     .arg(QString::number(code), d->readQuery()),
           &DeezerControllerPrivate::onGetWhatsHotComplete, new Deezer::ChartsProcessor);
}

QVariantList DeezerController::getCategoriesList() const
{
    return d->categories;
}

QVariantList DeezerController::getChartsCategoryList() const
{
    // A copy, so the extra entry never enters the stored categories and repeated calls do not pile
    // it up. Its id "0" fits getWhatsHot(0), which asks for "/editorial/0/charts".
    QVariantList list = d->categories;
    list.prepend(QVariantMap {{QStringLiteral("id"), QStringLiteral("0")},
                              {QStringLiteral("name"), QStringLiteral("General")},
                              {QStringLiteral("type"), QStringLiteral("editorial")}});
    return list;
}

// "me" in the path names no user, so the token in the query has to tell whose library is meant.
// This holds for the other "/user/me" calls too.
void DeezerController::getMyMusicPlaylists()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/playlists?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicPlaylistsComplete);
}

// The user is encoded because it is free text in the path, where a "/" or "?" would change the
// address. In the pattern %2 stands before %1: the numbers follow the order of the arguments, not
// their places.
void DeezerController::getMyMusicTopTracks(QString user)
{
    d->get(d->baseUrl
               + QStringLiteral("/user/%2/charts?%1")
                     .arg(d->userQuery(), Deezer::percentEncoded(user)),
           &DeezerControllerPrivate::onGetMyMusicTopTracksComplete);
}

void DeezerController::getMyMusicArtists()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/artists?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicArtistsComplete);
}

void DeezerController::getMyMusicAlbums()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/albums?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicAlbumsComplete);
}

void DeezerController::getMyFavouriteTracks()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/tracks?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicTracksComplete);
}

// Keeping the request makes this call the only one whose answer the completion lets through. A
// const method can store it because it lives behind d.
void DeezerController::getArtistInformation(int id) const
{
    d->artistInformationRequest = d->get(
        d->baseUrl + QStringLiteral("/artist/%1?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistInformation);
}

void DeezerController::getArtistTopTracks(int id) const
{
    d->artistTopTracksRequest = d->get(
        d->baseUrl + QStringLiteral("/artist/%1/top?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistTopTracks);
}

void DeezerController::getRelatedArtists(int id) const
{
    d->artistRelatedRequest = d->get(
        d->baseUrl
            + QStringLiteral("/artist/%1/related?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistRelated);
}

// Same address as getRelatedArtists(), but the request is not kept and another signal answers, so
// the two can run side by side without one displacing the other.
void DeezerController::getRelatedArtists2(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/artist/%1/related?%2").arg(QString::number(id), d->readQuery()),
           &DeezerControllerPrivate::onGetArtistRelated2);
}

// Sends no token, so the answer does not depend on who is signed in; the comments below are read
// in the same way.
void DeezerController::getArtistFans(int id) const
{
    d->artistFansRequest = d->get(
        d->baseUrl + QStringLiteral("/artist/%1/fans?%2").arg(QString::number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetArtistFans);
}

void DeezerController::getArtistComments(int id) const
{
    d->artistCommentsRequest = d->get(
        d->baseUrl
            + QStringLiteral("/artist/%1/comments?%2").arg(QString::number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetArtistCommentsComplete);
}

// The id comes as a variant, so it is turned into text and encoded instead of formatted as a
// number. An invalid variant gives an empty path segment.
void DeezerController::getArtistAlbumList(QVariant id)
{
    d->get(d->baseUrl
               + QStringLiteral("/artist/%1/albums?%2")
                     .arg(Deezer::percentEncoded(id.toString()), d->readQuery()),
           &DeezerControllerPrivate::onGetArtistAlbumsComplete);
}

void DeezerController::getArtistAlbumList2(int id)
{
    // This one keeps the request helper's own time-out.
    d->artistAlbumsRequest
        = d->get(d->baseUrl
                     + QStringLiteral("/artist/%1/albums?nb_items=500&%2")
                           .arg(QString::number(id), d->readQuery()),
                 &DeezerControllerPrivate::onGetArtistAlbumsComplete2, nullptr, true);
}

// Differs from getArtistAlbumList2() in three ways: no token, the controller's time-out, and no
// kept request, so each answer is delivered.
void DeezerController::getArtistAlbumList3(int id)
{
    d->get(d->baseUrl
               + QStringLiteral("/artist/%1/albums?nb_items=500&%2")
                     .arg(QString::number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetArtistAlbumsComplete3);
}

// Plays the artist's radio, not the artist's own track list, and is answered by
// radioTracksToPlay(), not tracksToPlay().
void DeezerController::getArtistTracksToPlay(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/artist/%1/radio?%2").arg(QString::number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetRadioTrackListComplete);
}

void DeezerController::getAlbumInformation(int id) const
{
    d->albumInformationRequest = d->get(
        d->baseUrl + QStringLiteral("/album/%1?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetAlbumInformation);
}

// Uses the same address as getAlbumInformation() with another processor, and keeps its request in
// a field of its own, so asking for an album's details does not drop its track list.
void DeezerController::getAlbumList(QVariant id)
{
    d->albumRequest
        = d->get(d->baseUrl
                     + QStringLiteral("/album/%1?%2")
                           .arg(Deezer::percentEncoded(id.toString()), d->readQuery()),
                 &DeezerControllerPrivate::onGetAlbumComplete, new Deezer::AlbumProcessor);
}

void DeezerController::getAlbumComments(int id) const
{
    d->albumCommentsRequest = d->get(
        d->baseUrl
            + QStringLiteral("/album/%1/comments?%2").arg(QString::number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetAlbumCommentsComplete);
}

// The completion drops tracks not marked readable, so the result can be shorter than the album.
void DeezerController::getAlbumTracksToPlay(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/album/%1/tracks?%2").arg(QString::number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetTrackListComplete);
}

void DeezerController::getPlaylist(QVariant id)
{
    d->get(d->baseUrl
               + QStringLiteral("/playlist/%1?%2")
                     .arg(Deezer::percentEncoded(id.toString()), d->readQuery()),
           &DeezerControllerPrivate::onGetPlaylistComplete, new Deezer::PlaylistProcessor);
}

// Reads the same playlist address as getPlaylist(), but as plain JSON and without the token, and
// announces the whole object instead of its tracks.
void DeezerController::getPlaylistInformation(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/playlist/%1?%2").arg(QString::number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetPlaylistInformation);
}

void DeezerController::getPlaylistFans(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/playlist/%1/fans?%2").arg(QString::number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetPlaylistFansComplete);
}

void DeezerController::getPlaylistComments(int id) const
{
    d->get(
        d->baseUrl
            + QStringLiteral("/playlist/%1/comments?%2").arg(QString::number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetPlaylistCommentsComplete);
}

// Shares its completion with getAlbumTracksToPlay(), but sends the token item as well.
// tracksToPlay() does not say which of the two calls it answers.
void DeezerController::getPlaylistTracksToPlay(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/playlist/%1/tracks?%2").arg(QString::number(id), d->userQuery()),
           &DeezerControllerPrivate::onGetTrackListComplete);
}

// Shares its completion with getArtistTracksToPlay(), so unreadable tracks stay in the list.
void DeezerController::getRadioTracksToPlay(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/radio/%1/tracks?%2").arg(QString::number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetRadioTrackListComplete);
}
