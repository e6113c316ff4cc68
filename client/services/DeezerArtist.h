#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// One Deezer artist as the Deezer page shows it: its information, top
// tracks, related artists, albums, fans and comments, as the Deezer client
// delivers them. id() points it at an artist; the signals tell what arrived.
class DeezerArtist : public QObject
{
    Q_OBJECT
public:
    class DeezerArtistPrivate;

    DeezerArtist();
    ~DeezerArtist() override;

    // Stores the id and loads the artist (again, for the same id).
    void id(int artistId);
    void postComment(QString comment);

    QString name() const;
    int numberAlbums() const;
    int numberFans() const;
    QString picture() const;
    int getId() const;
    bool hasRadio() const;
    QVariantList topTracks() const;
    QVariantList relatedArtists() const;
    QVariantList artistFans() const;
    QVariantList albumsList() const;
    QVariantList artistComments() const;

signals:
    void isLoaded();
    void newTopTracks();
    void newRelatedArtists();
    void newFans();
    void newAlbums();
    void newComments();

private:
    DeezerArtistPrivate* d;
};
