/*
 * Mirrors one album out of a shared, asynchronous client. Setting the id stores it, calls the
 * client's cancel() and sends new requests; the answers come back as controller signals, whose
 * slots store the data and then emit on the public object. The getters therefore return whatever
 * arrived last and never fetch. An accepted header answer also starts the requests for the
 * artist's albums and related artists, which need the artist id found in it.
 */
#include "DeezerAlbum.h"

#include "DeezerAlbumPrivate.h"
#include "DeezerController.h"
#include "DeezerEntityRules.h"

// The public object is also the QObject parent and deletes this one, so its destructor has nothing
// to do. The client is a single shared instance, and its signals reach every object connected to
// them.
DeezerAlbum::DeezerAlbumPrivate::DeezerAlbumPrivate(DeezerAlbum* q)
    : QObject(q)
    , q(q)
{
    DeezerController* c = DeezerController::instance();
    connect(c, &DeezerController::albumInformationChanged, this,
            &DeezerAlbumPrivate::albumInformation);
    connect(c, &DeezerController::albumChanged, this, &DeezerAlbumPrivate::onAlbumTrackList);
    connect(c, &DeezerController::albumCommentsChanged, this, &DeezerAlbumPrivate::onAlbumComments);
    connect(c, &DeezerController::artistAlbumsChanged2, this, &DeezerAlbumPrivate::onArtistDisc);
    connect(c, &DeezerController::commentPosted, this, &DeezerAlbumPrivate::onCommentPosted);
}

// Id 0 still cancels, but then sends nothing and leaves the old fields in place.
void DeezerAlbum::DeezerAlbumPrivate::getAlbum(int albumId)
{
    DeezerController* c = DeezerController::instance();
    c->cancel();
    // Id 0 names no album.
    if (albumId == 0)
        return;
    c->getAlbumInformation(albumId);
    c->getAlbumList(QVariant(albumId));
}

void DeezerAlbum::DeezerAlbumPrivate::albumInformation(QVariantMap album)
{
    // The information answer is not dropped by the client's cancel(): a
    // late one for the album shown before must not overwrite this header.
    if (!DeezerEntityRules::isFor(album, id))
        return;
    // A key absent from the answer reads as an empty value, so nothing of the previous header
    // remains.
    title = album.value(QStringLiteral("title")).toString();
    const QVariantMap artistMap = album.value(QStringLiteral("artist")).toMap();
    artist = artistMap.value(QStringLiteral("name")).toString();
    const int artistId = artistMap.value(QStringLiteral("id")).toInt();
    releaseDate = album.value(QStringLiteral("release_date")).toString();
    recordLabel = album.value(QStringLiteral("label")).toString();
    artwork = album.value(QStringLiteral("cover")).toString();
    // Once: connected on every arrival, each later list came as many times
    // as information answers had arrived.
    DeezerController* c = DeezerController::instance();
    connect(c, &DeezerController::artistAlbumsChanged, this, &DeezerAlbumPrivate::onArtistDisc,
            Qt::UniqueConnection);
    connect(c, &DeezerController::artistRelatedChanged2, this,
            &DeezerAlbumPrivate::onRelatedArtists, Qt::UniqueConnection);
    c->getArtistAlbumList3(artistId);
    c->getRelatedArtists2(artistId);
    // Emitted after the fields are filled, so a listener can read them at once; the two artist
    // lists are announced by their own signals.
    emit q->isLoaded();
}

void DeezerAlbum::DeezerAlbumPrivate::onAlbumTrackList(QVariantList list)
{
    trackList = list;
    emit q->newTrackList();
}

void DeezerAlbum::DeezerAlbumPrivate::onAlbumComments(QVariantList list)
{
    comments = list;
    emit q->newAlbumComments();
}

// Serves two client signals: artistAlbumsChanged2 from construction on, and artistAlbumsChanged
// once a header has been accepted. The later list replaces the earlier one.
void DeezerAlbum::DeezerAlbumPrivate::onArtistDisc(QVariantList list)
{
    artistDiscography = list;
    emit q->newAlbums();
}

void DeezerAlbum::DeezerAlbumPrivate::onRelatedArtists(QVariantList list)
{
    relatedArtists = list;
    emit q->newRelatedArtists();
}

// The slot takes no argument, so any posted comment reloads the comments of the album held here.
void DeezerAlbum::DeezerAlbumPrivate::onCommentPosted()
{
    if (id != 0)
        DeezerController::instance()->getAlbumComments(id);
}

DeezerAlbum::DeezerAlbum()
    : d(new DeezerAlbumPrivate(this))
{
}

DeezerAlbum::~DeezerAlbum() = default;

void DeezerAlbum::id(int albumId)
{
    // Stored before the requests go out, because albumInformation() compares each answer with it.
    d->id = albumId;
    d->getAlbum(albumId);
}

void DeezerAlbum::postComment(QString comment)
{
    if (d->id != 0)
        DeezerController::instance()->postComment(d->id, QStringLiteral("album"), comment);
}

QString DeezerAlbum::title() const
{
    return d->title;
}

QString DeezerAlbum::artist() const
{
    return d->artist;
}

QString DeezerAlbum::releaseDate() const
{
    return d->releaseDate;
}

QString DeezerAlbum::recordLabel() const
{
    return d->recordLabel;
}

QString DeezerAlbum::artwork() const
{
    return d->artwork;
}

int DeezerAlbum::getId() const
{
    return d->id;
}

QVariantList DeezerAlbum::trackList() const
{
    return d->trackList;
}

QVariantList DeezerAlbum::comments() const
{
    return d->comments;
}

QVariantList DeezerAlbum::artistDiscography() const
{
    return d->artistDiscography;
}

QVariantList DeezerAlbum::relatedArtists() const
{
    return d->relatedArtists;
}
