#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// One Deezer album as the Deezer page shows it: its header, tracks and
// comments, and its artist's discography and related artists, as the
// Deezer client delivers them. id() points it at an album; the signals
// tell what arrived.
class DeezerAlbum : public QObject
{
    Q_OBJECT
public:
    class DeezerAlbumPrivate;

    DeezerAlbum();
    ~DeezerAlbum() override;

    // Stores the id and loads the album (again, for the same id).
    void id(int albumId);
    void postComment(QString comment);

    QString title() const;
    QString artist() const;
    QString releaseDate() const;
    QString recordLabel() const;
    QString artwork() const;
    int getId() const;
    QVariantList trackList() const;
    QVariantList comments() const;
    QVariantList artistDiscography() const;
    QVariantList relatedArtists() const;

signals:
    void isLoaded();
    void newTrackList();
    void newAlbumComments();
    void newAlbums();
    void newRelatedArtists();

private:
    DeezerAlbumPrivate* d;
};
