#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// One Deezer user as the Deezer page shows it: the profile, the charts and
// the four library lists (playlists, favourite albums, artists and tracks),
// fetched straight from the web API with the signed-in user's token. The
// stored lists are the first pages; further pages go out by the more...
// signals to whoever appends them.
class DeezerUser : public QObject
{
    Q_OBJECT
public:
    class DeezerUserPrivate;

    DeezerUser();
    ~DeezerUser() override;

    // A numeric Deezer user id or "me" (the signed-in user): stores it and
    // fetches the information, charts and library lists.
    void id(QString userId);
    QString getId() const;

    // One page of a library list: the first (fetchMore false) or the one
    // the last answer of that list named (nothing when it named none).
    void getUserPlaylists(QString userId, bool fetchMore) const;
    void getUserAlbums(QString userId, bool fetchMore) const;
    void getUserArtists(QString userId, bool fetchMore) const;
    // Always the signed-in user's favourite tracks.
    void getUserTracks(bool fetchMore) const;

    void moreUserPlaylists();
    void moreFavouriteAlbums();
    void moreFavouriteArtists();
    void moreFavouriteTracks();

    QString username() const;
    QString picture() const;
    QString country() const;
    // Valid once isLoaded() was emitted.
    int accountType() const;
    // At most 25 entries.
    QVariantList topTracks() const;
    QVariantList playlists() const;
    QVariantList favouriteAlbums() const;
    QVariantList favourtiteArtists() const;
    QVariantList favouriteTracks() const;

signals:
    void isLoaded();
    void newTopTracks();
    // A first page was stored; fetchMore: a further page exists.
    void newPlaylists(bool fetchMore);
    void newAlbums(bool fetchMore);
    void newArtists(bool fetchMore);
    void newTracks(bool fetchMore);
    // A further page: the answer's "data", as it came.
    void moreUserAlbums(QVariant data);
    void moreUserArtists(QVariant data);
    void moreUserPlaylists(QVariant data);
    void moreUserTracks(QVariant data);
    void userInformationChanged(QVariantMap user);
    // The whole charts list, before it is cut to 25.
    void userTopTracksChanged(QVariantList topTracks);
    void userPlaylistsChanged(QVariantList playlists, bool fetchMore);
    void userAlbumsChanged(QVariantList albums, bool fetchMore);
    void userArtistsChanged(QVariantList artists, bool fetchMore);
    void myMusicTracksChanged(QVariantList tracks, bool fetchMore);
    // A request failed after its retries.
    void error();

private:
    DeezerUserPrivate* d;
};
