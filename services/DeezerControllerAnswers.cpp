// DeezerController's completions of the reading calls: each takes its
// answer apart and announces it; the answers of a call that keeps only its
// latest request are dropped when a newer one or cancel() replaced it.
#include "DeezerController.h"

#include "DeezerControllerPrivate.h"

namespace {
// A null request, or an answer that is not an object, gives an empty map, so the completions need
// no check of their own before they read members.
QVariantMap mapOf(RPCRequest* request)
{
    return request ? request->data().toMap() : QVariantMap();
}

// Reads one list member of the answer object, "data" unless another is named. A missing member, or
// one that is not a list, gives an empty list, which the callers cannot tell from a truly empty
// answer.
QVariantList listOf(RPCRequest* request, const char* member = "data")
{
    return mapOf(request).value(QLatin1String(member)).toList();
}

// Keeps the order of the answer and any duplicates. With readableOnly, a track without a
// "readable" member counts as unreadable. For tracks 11 (readable true), 12 (false) and 13 (no
// such member) the result is 11 alone; without the filter it is 11, 12, 13.
QStringList trackIds(RPCRequest* request, bool readableOnly)
{
    QStringList ids;
    for (const QVariant& item : listOf(request)) {
        const QVariantMap track = item.toMap();
        if (readableOnly && !track.value(QStringLiteral("readable")).toBool())
            continue;
        ids << track.value(QStringLiteral("id")).toString();
    }
    return ids;
}
}

// Expects an object with "id" and "url" from the processor getUrlForTrack() passes in. If either
// is missing, the signal still goes out with an empty text in its place.
void DeezerController::DeezerControllerPrivate::onGetUrlForTrackComplete(int)
{
    const QVariantMap answer = mapOf(takeRequest());
    emit urlForTrack(answer.value(QStringLiteral("id")).toString(),
                     answer.value(QStringLiteral("url")).toString());
}

// Announces the "preview" member through the same signal as the full stream, so listeners handle
// both cases alike.
void DeezerController::DeezerControllerPrivate::onGetUrlForPreviewTrackComplete(int)
{
    const QVariantMap answer = mapOf(takeRequest());
    emit urlForTrack(answer.value(QStringLiteral("id")).toString(),
                     answer.value(QStringLiteral("preview")).toString());
}

void DeezerController::DeezerControllerPrivate::onGetArtistInformation(int)
{
    // Taken before the comparison, so that a replaced request is released as well.
    RPCRequest* request = takeRequest();
    // An answer a newer request or cancel() replaced is dropped.
    if (!request || request != artistInformationRequest)
        return;
    emit q->artistInformationChanged(mapOf(request));
}

// If artist 5 is asked for and then artist 7, the kept pointer is that of 7: the answer for 5 is
// dropped whether it comes before or after the one for 7.
void DeezerController::DeezerControllerPrivate::onGetArtistTopTracks(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistTopTracksRequest)
        return;
    emit q->artistTopTracksChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetArtistRelated(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistRelatedRequest)
        return;
    emit q->artistRelatedChanged(listOf(request));
}

// No comparison here: each answer is delivered, in the order of arrival, and the signal does not
// name the artist it belongs to.
void DeezerController::DeezerControllerPrivate::onGetArtistRelated2(int)
{
    emit q->artistRelatedChanged2(listOf(takeRequest()));
}

// The three lists are read as direct members of the answer, not from under "data"; a missing one
// is announced as empty.
void DeezerController::DeezerControllerPrivate::onGetChartsComplete(int)
{
    RPCRequest* request = takeRequest();
    emit q->chartsChanged(listOf(request, "tracks"), listOf(request, "albums"),
                          listOf(request, "artists"));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicTracksComplete(int)
{
    const QVariantList tracks = listOf(takeRequest());
    // The count only: the answer is the user's library.
    qDebug() << "DeezerControllerPrivate::onGetMyMusicTracksComplete:" << tracks.size() << "items";
    emit q->myMusicTracksChanged(tracks);
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicAlbumsComplete(int)
{
    emit q->myMusicAlbumsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicArtistsComplete(int)
{
    emit q->myMusicArtistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicTopTracksComplete(int)
{
    emit q->myMusicTopTracksChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicPlaylistsComplete(int)
{
    emit q->myMusicPlaylistsChanged(listOf(takeRequest()));
}

// The tracks must be a plain list under "tracks" by the time they get here, which is the form
// getPlaylist()'s processor has to deliver.
void DeezerController::DeezerControllerPrivate::onGetPlaylistComplete(int)
{
    emit q->playlistChanged(listOf(takeRequest(), "tracks"));
}

// Hands on the album's tracks, each with the album's cover added as "artwork", because the signal
// carries the tracks only and the cover would otherwise be lost.
void DeezerController::DeezerControllerPrivate::onGetAlbumComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != albumRequest)
        return;
    const QVariantMap album = mapOf(request);
    const QVariant cover = album.value(QStringLiteral("cover"));
    QVariantList tracks = album.value(QStringLiteral("tracks")).toList();
    for (QVariant& item : tracks) {
        // toMap() returns a copy, so the changed map has to be written back into the list below.
        // An "artwork" the track already had is replaced, and without a cover the key is still
        // added with an invalid value.
        QVariantMap track = item.toMap();
        track.insert(QStringLiteral("artwork"), cover);
        item = track;
    }
    emit q->albumChanged(tracks);
}

// The answer to getArtistAlbumList(): the list holds albums, although the signal is called
// artistChanged().
void DeezerController::DeezerControllerPrivate::onGetArtistAlbumsComplete(int)
{
    emit q->artistChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetWhatsHotComplete(int)
{
    RPCRequest* request = takeRequest();
    emit q->whatsHotChanged(listOf(request, "tracks"), listOf(request, "albums"),
                            listOf(request, "artists"));
}

void DeezerController::DeezerControllerPrivate::onGotCategories(int)
{
    // Stored before the signal, which has no argument: listeners fetch the list through
    // getCategoriesList() or getChartsCategoryList(). An answer without a list empties the stored
    // one.
    categories = listOf(takeRequest());
    emit q->categoriesChanged();
}

void DeezerController::DeezerControllerPrivate::onGotRecommends(int)
{
    emit q->recommendsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGotTopRadioStations(int)
{
    emit q->topRadioStationsChanged(listOf(takeRequest()));
}

// Here "data" is an object, not a list as in most answers, and "id" stands beside it to tell
// listeners which track the details belong to.
void DeezerController::DeezerControllerPrivate::onGetTrackInfoComplete(int)
{
    const QVariantMap answer = mapOf(takeRequest());
    emit trackInformation(answer.value(QStringLiteral("id")).toString(),
                          answer.value(QStringLiteral("data")).toMap());
}

// Serves both getArtistTracksToPlay() and getRadioTracksToPlay(). Unreadable tracks are passed on
// too, and an empty list sends no signal, so a caller must not wait for one.
void DeezerController::DeezerControllerPrivate::onGetRadioTrackListComplete(int)
{
    const QStringList ids = trackIds(takeRequest(), false);
    if (!ids.isEmpty())
        emit q->radioTracksToPlay(ids);
}

// Serves albums and playlists alike. When none of the tracks is readable the list is empty and no
// signal is sent.
void DeezerController::DeezerControllerPrivate::onGetTrackListComplete(int)
{
    const QStringList ids = trackIds(takeRequest(), true);
    if (!ids.isEmpty())
        emit q->tracksToPlay(ids);
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistInformation(int)
{
    emit q->playlistInformationChanged(mapOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistFansComplete(int)
{
    emit q->playlistFansChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistCommentsComplete(int)
{
    emit q->playlistCommentsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetAlbumInformation(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != albumInformationRequest)
        return;
    emit q->albumInformationChanged(mapOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetAlbumCommentsComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != albumCommentsRequest)
        return;
    emit q->albumCommentsChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetArtistFans(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistFansRequest)
        return;
    emit q->artistFansChanged(listOf(request));
}

// The numbers do not run in step: this one answers getArtistAlbumList2() with
// artistAlbumsChanged(), while artistAlbumsChanged2() comes from the completion ending in 3.
void DeezerController::DeezerControllerPrivate::onGetArtistAlbumsComplete2(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistAlbumsRequest)
        return;
    emit q->artistAlbumsChanged(listOf(request));
}

// Unlike the completion above it, this delivers each answer, and cancel() does not hold it back.
void DeezerController::DeezerControllerPrivate::onGetArtistAlbumsComplete3(int)
{
    emit q->artistAlbumsChanged2(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetArtistCommentsComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistCommentsRequest)
        return;
    emit q->artistCommentsChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetUserArtists(int)
{
    emit q->userArtistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetUserAlbums(int)
{
    emit q->userAlbumsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetUserPlaylistsComplete(int)
{
    emit q->userPlaylistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetUserTopTracks(int)
{
    emit q->userTopTracksChanged(listOf(takeRequest()));
}
