/*
 * Mirrors one artist out of the shared client. Setting the id stores it, calls the client's
 * cancel() and sends four requests side by side: information, top tracks, related artists and
 * albums. Controller signals bring the answers to the private slots, which store the data and then
 * emit the matching signal on the public object. The getters only read what is stored, so they
 * give defaults or older data until an answer arrives.
 */
#include "DeezerArtist.h"

#include "DeezerArtistPrivate.h"
#include "DeezerController.h"
#include "DeezerEntityRules.h"

// Being a child of the public object, this one is deleted with it. The connections are made once
// here, so pointing the object at another artist adds none.
DeezerArtist::DeezerArtistPrivate::DeezerArtistPrivate(DeezerArtist* q)
    : QObject(q)
    , q(q)
{
    DeezerController* c = DeezerController::instance();
    connect(c, &DeezerController::artistInformationChanged, this,
            &DeezerArtistPrivate::artistInformation);
    connect(c, &DeezerController::artistTopTracksChanged, this,
            &DeezerArtistPrivate::onArtistTopTracks);
    connect(c, &DeezerController::artistRelatedChanged, this, &DeezerArtistPrivate::onArtistRelated);
    connect(c, &DeezerController::artistFansChanged, this, &DeezerArtistPrivate::onArtistFans);
    // DeezerAlbum connects to this same signal after its header arrives, so a change to what the
    // client sends with it affects both classes.
    connect(c, &DeezerController::artistAlbumsChanged, this, &DeezerArtistPrivate::onArtistAlbums);
    connect(c, &DeezerController::artistCommentsChanged, this,
            &DeezerArtistPrivate::onArtistComments);
    connect(c, &DeezerController::commentPosted, this, &DeezerArtistPrivate::onCommentPosted);
}

// None of the requests waits for another, so the lists may arrive before the information does.
// With id 0 the cancel still happens, but the stored data stays and no signal is emitted.
void DeezerArtist::DeezerArtistPrivate::getArtist(int artistId)
{
    DeezerController* c = DeezerController::instance();
    c->cancel();
    // Id 0 names no artist.
    if (artistId == 0)
        return;
    c->getArtistInformation(artistId);
    c->getArtistTopTracks(artistId);
    c->getRelatedArtists(artistId);
    c->getArtistAlbumList2(artistId);
}

// With artist 27 stored, an answer whose id is 13 is dropped without a signal, while one with id
// 27 fills the fields.
void DeezerArtist::DeezerArtistPrivate::artistInformation(QVariantMap artist)
{
    if (!DeezerEntityRules::isFor(artist, id))
        return;
    name = artist.value(QStringLiteral("name")).toString();
    numberAlbums = artist.value(QStringLiteral("nb_album")).toInt();
    numberFans = artist.value(QStringLiteral("nb_fan")).toInt();
    hasRadio = artist.value(QStringLiteral("radio")).toBool();
    picture = artist.value(QStringLiteral("picture")).toString();
    emit q->isLoaded();
}

void DeezerArtist::DeezerArtistPrivate::onArtistTopTracks(QVariantList list)
{
    topTracks = list;
    emit q->newTopTracks();
}

void DeezerArtist::DeezerArtistPrivate::onArtistRelated(QVariantList list)
{
    relatedArtists = list;
    emit q->newRelatedArtists();
}

void DeezerArtist::DeezerArtistPrivate::onArtistFans(QVariantList list)
{
    fans = list;
    emit q->newFans();
}

void DeezerArtist::DeezerArtistPrivate::onArtistAlbums(QVariantList list)
{
    albums = list;
    emit q->newAlbums();
}

void DeezerArtist::DeezerArtistPrivate::onArtistComments(QVariantList list)
{
    comments = list;
    emit q->newComments();
}

// Reloads the list instead of appending the new comment, since the signal hands this slot no text.
void DeezerArtist::DeezerArtistPrivate::onCommentPosted()
{
    if (id != 0)
        DeezerController::instance()->getArtistComments(id);
}

DeezerArtist::DeezerArtist()
    : d(new DeezerArtistPrivate(this))
{
}

DeezerArtist::~DeezerArtist() = default;

void DeezerArtist::id(int artistId)
{
    // Must precede getArtist(): the information answer is tested against the stored id, not
    // against the id requested.
    d->id = artistId;
    d->getArtist(artistId);
}

void DeezerArtist::postComment(QString comment)
{
    if (d->id != 0)
        DeezerController::instance()->postComment(d->id, QStringLiteral("artist"), comment);
}

QString DeezerArtist::name() const
{
    return d->name;
}

int DeezerArtist::numberAlbums() const
{
    return d->numberAlbums;
}

int DeezerArtist::numberFans() const
{
    return d->numberFans;
}

QString DeezerArtist::picture() const
{
    return d->picture;
}

int DeezerArtist::getId() const
{
    return d->id;
}

bool DeezerArtist::hasRadio() const
{
    return d->hasRadio;
}

QVariantList DeezerArtist::topTracks() const
{
    return d->topTracks;
}

QVariantList DeezerArtist::relatedArtists() const
{
    return d->relatedArtists;
}

QVariantList DeezerArtist::artistFans() const
{
    return d->fans;
}

QVariantList DeezerArtist::albumsList() const
{
    return d->albums;
}

QVariantList DeezerArtist::artistComments() const
{
    return d->comments;
}
