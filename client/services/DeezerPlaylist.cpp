/*
 * Mirrors one playlist out of the shared client and passes on edits to the user's playlists.
 * Setting the id requests the tracks and the information; controller signals bring the answers to
 * the private slots, which store them and emit on the public object. Edits change no stored list
 * directly: the client reports that a track was added or removed, and the slots then request fresh
 * data. Creating playlists and listing them work without an id.
 */
#include "DeezerPlaylist.h"

#include "DeezerController.h"
#include "DeezerEntityRules.h"
#include "DeezerPlaylistPrivate.h"

// All connections are made once, for the life of the object. As a child of the public object, this
// one is deleted with it.
DeezerPlaylist::DeezerPlaylistPrivate::DeezerPlaylistPrivate(DeezerPlaylist* q)
    : QObject(q)
    , q(q)
{
    DeezerController* c = DeezerController::instance();
    connect(c, &DeezerController::playlistInformationChanged, this,
            &DeezerPlaylistPrivate::playlistInformation);
    connect(c, &DeezerController::playlistChanged, this,
            &DeezerPlaylistPrivate::onPlaylistTrackList);
    connect(c, &DeezerController::playlistCommentsChanged, this,
            &DeezerPlaylistPrivate::onPlaylistComments);
    connect(c, &DeezerController::playlistFansChanged, this, &DeezerPlaylistPrivate::onPlaylistFans);
    connect(c, &DeezerController::newPlaylistId, this, &DeezerPlaylistPrivate::onPlaylistCreated);
    connect(c, &DeezerController::commentPosted, this, &DeezerPlaylistPrivate::onCommentPosted);
    connect(c, &DeezerController::myMusicPlaylistsChanged, this,
            &DeezerPlaylistPrivate::onPlaylistsChanged);
    connect(c, &DeezerController::trackAddedToPlaylist, this,
            &DeezerPlaylistPrivate::onTrackAddedToPlaylist);
    connect(c, &DeezerController::trackRemovedFromPlaylist, this,
            &DeezerPlaylistPrivate::onTrackRemovedFromPlaylist);
}

// Also serves as the reload after an edit, when the id is unchanged. It does not call the client's
// cancel(), so requests already under way are left alone.
void DeezerPlaylist::DeezerPlaylistPrivate::getPlaylist(int playlistId)
{
    // Id 0 names no playlist: before id() nothing is reloaded.
    if (playlistId == 0)
        return;
    DeezerController* c = DeezerController::instance();
    c->getPlaylist(QVariant(playlistId));
    c->getPlaylistInformation(playlistId);
}

void DeezerPlaylist::DeezerPlaylistPrivate::createNewPlaylist(QString title)
{
    DeezerController::instance()->createNewPlaylist(title);
}

void DeezerPlaylist::DeezerPlaylistPrivate::playlistInformation(QVariantMap playlist)
{
    // With playlist 50 stored, an answer naming 51 is dropped and isLoaded() is not emitted.
    if (!DeezerEntityRules::isFor(playlist, id))
        return;
    // The creator is a nested map; if it or its id is missing, the chain of lookups ends in 0.
    creatorId = playlist.value(QStringLiteral("creator")).toMap().value(QStringLiteral("id")).toInt();
    title = playlist.value(QStringLiteral("title")).toString();
    duration = playlist.value(QStringLiteral("duration")).toInt();
    rating = playlist.value(QStringLiteral("rating")).toInt();
    picture = playlist.value(QStringLiteral("picture")).toString();
    emit q->isLoaded();
}

void DeezerPlaylist::DeezerPlaylistPrivate::onPlaylistTrackList(QVariantList list)
{
    trackList = list;
    emit q->newTrackList();
}

void DeezerPlaylist::DeezerPlaylistPrivate::onPlaylistComments(QVariantList list)
{
    comments = list;
    emit q->newComments();
}

void DeezerPlaylist::DeezerPlaylistPrivate::onPlaylistFans(QVariantList list)
{
    fans = list;
    emit q->newFans();
}

// Only passes the news on. The stored playlists stay as they were until loadAllPlaylists() is
// called and its answer arrives.
void DeezerPlaylist::DeezerPlaylistPrivate::onPlaylistCreated()
{
    emit q->myMusicChanged();
}

void DeezerPlaylist::DeezerPlaylistPrivate::onCommentPosted()
{
    if (id != 0)
        DeezerController::instance()->getPlaylistComments(id);
}

// This list belongs to the user, not to the playlist held here, so it is not tied to the stored
// id.
void DeezerPlaylist::DeezerPlaylistPrivate::onPlaylistsChanged(QVariantList list)
{
    playlists = list;
    emit q->newPlaylists();
}

// The slot is not told which playlist received the track, so it refreshes both the user's
// playlists and the one held here. Without an id only the first request goes out.
void DeezerPlaylist::DeezerPlaylistPrivate::onTrackAddedToPlaylist()
{
    DeezerController::instance()->getMyMusicPlaylists();
    getPlaylist(id);
}

// Reloads the playlist held here, whichever one lost the track; getPlaylist() ignores id 0.
void DeezerPlaylist::DeezerPlaylistPrivate::onTrackRemovedFromPlaylist()
{
    getPlaylist(id);
}

DeezerPlaylist::DeezerPlaylist()
    : d(new DeezerPlaylistPrivate(this))
{
}

DeezerPlaylist::~DeezerPlaylist() = default;

void DeezerPlaylist::id(int playlistId)
{
    // Stored first, because playlistInformation() compares the answer with this field.
    d->id = playlistId;
    d->getPlaylist(playlistId);
}

void DeezerPlaylist::postComment(QString comment)
{
    if (d->id != 0)
        DeezerController::instance()->postComment(d->id, QStringLiteral("playlist"), comment);
}

void DeezerPlaylist::newPlaylist(QString title)
{
    d->createNewPlaylist(title);
}

void DeezerPlaylist::loadAllPlaylists()
{
    DeezerController::instance()->getMyMusicPlaylists();
}

// Only sends the request: trackList() keeps the track until the client reports the removal and the
// reloaded list arrives.
void DeezerPlaylist::removeTrackFromPlaylist(int trackId)
{
    // Before id() there is no playlist to remove the track from.
    if (d->id != 0)
        DeezerController::instance()->removeTrackFromPlaylist(trackId, d->id);
}

QString DeezerPlaylist::title() const
{
    return d->title;
}

int DeezerPlaylist::duration() const
{
    return d->duration;
}

QString DeezerPlaylist::picture() const
{
    return d->picture;
}

int DeezerPlaylist::creatorId() const
{
    return d->creatorId;
}

int DeezerPlaylist::rating() const
{
    return d->rating;
}

int DeezerPlaylist::getId() const
{
    return d->id;
}

QVariantList DeezerPlaylist::trackList() const
{
    return d->trackList;
}

QVariantList DeezerPlaylist::fans() const
{
    return d->fans;
}

QVariantList DeezerPlaylist::comments() const
{
    return d->comments;
}

QVariantList DeezerPlaylist::playlists() const
{
    return d->playlists;
}
