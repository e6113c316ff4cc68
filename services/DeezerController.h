#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

// The client's access point to the Deezer web API: sign-in and session,
// with every outcome announced by a signal. Hosts, application id and
// secret key come from the "services" settings when the controller is made.
class DeezerController : public QObject
{
    Q_OBJECT
public:
    class DeezerControllerPrivate;

    static DeezerController* instance();
    // The process-wide controller is instance(); tests make their own.
    DeezerController();
    ~DeezerController() override;

    QString accessToken() const;
    void setAccessToken(const QString& token);
    bool loggedIn() const;
    QString lastError() const;
    void login(const QString& user, const QString& password);
    void logout();
    // Drops the answers still under way of the calls that keep only their
    // latest request.
    void cancel();

    // The stream address of a track (its preview when nobody is signed
    // in), answered by urlForTrack().
    void getUrlForTrack(const QString& trackId) const;
    void getUrlForPreviewTrack(const QString& trackId) const;

    // Editorial selections and radio.
    void getTopRadioStations();
    void getCategories();
    // The categories of the last answer to getCategories(), and the same
    // with the general chart in front.
    QVariantList getCategoriesList() const;
    QVariantList getChartsCategoryList() const;

    // The signed-in user's library.
    void getMyMusicPlaylists();
    void getMyMusicTopTracks(QString user);
    void getMyMusicArtists();
    void getMyMusicAlbums();
    void getMyFavouriteTracks();

    // Artists, albums and playlists; of the calls that keep their latest
    // request, only its answer is delivered.
    void getArtistInformation(int id) const;
    void getArtistTopTracks(int id) const;
    void getRelatedArtists(int id) const;
    void getRelatedArtists2(int id) const;
    void getArtistFans(int id) const;
    void getArtistComments(int id) const;
    void getArtistAlbumList(QVariant id);
    void getArtistAlbumList2(int id);
    void getArtistAlbumList3(int id);
    void getArtistTracksToPlay(int id) const;
    void getAlbumInformation(int id) const;
    void getAlbumList(QVariant id);
    void getAlbumComments(int id) const;
    void getAlbumTracksToPlay(int id) const;
    void getPlaylist(QVariant id);
    void getPlaylistInformation(int id) const;
    void getPlaylistFans(int id) const;
    void getPlaylistComments(int id) const;
    void getPlaylistTracksToPlay(int id) const;
    void getRadioTracksToPlay(int id) const;
    void getTrackInformation(const QString& trackId) const;

    // A search of a category ("albums", "artists", anything else for
    // tracks); an empty term does nothing.
    void getSearch(const QString& term, const QString& category) const;

    // Changes of the user's favourites and playlists.
    void addTrackToFavourites(int trackId) const;
    void setFavouriteArtist(int artistId) const;
    void setFavouriteAlbum(int albumId) const;
    void createNewPlaylist(QString title) const;
    // kind: "artist", "album" or "playlist".
    void postComment(int id, QString kind, QString comment) const;
    void addTrackToPlaylist(int trackId, int playlistId) const;
    void removeTrackFromPlaylist(int trackId, int playlistId) const;
    void unsetFavouriteAlbum(int albumId) const;
    void unsetFavouriteArtist(int artistId) const;
    void deletePlaylist(int playlistId) const;

public slots:
    // The next page of the current search, when the last answer named one.
    void searchMore() const;
    void getWhatsHot(int code);
    void getRecommends(int genre);

signals:
    void loginRequestComplete(bool success);
    void loggedin(bool);
    void urlForTrack(QString trackid, QString url);
    void trackInformation(QString, QVariantMap);
    void chartsChanged(QVariantList tracks, QVariantList albums, QVariantList artists);
    void myMusicTracksChanged(QVariantList favouriteTracks);
    void myMusicAlbumsChanged(QVariantList favouriteAlbums);
    void myMusicArtistsChanged(QVariantList favouriteArtists);
    void myMusicTopTracksChanged(QVariantList userTopTracks);
    void myMusicPlaylistsChanged(QVariantList myMusicPlaylist);
    void playlistChanged(QVariantList myPlaylist);
    void albumChanged(QVariantList albumList);
    void artistChanged(QVariantList albumList);
    void whatsHotChanged(QVariantList tracks, QVariantList albums, QVariantList artists);
    void topRadioStationsChanged(QVariantList stations);
    void error();
    void tracksToPlay(QStringList trackIds);
    void radioTracksToPlay(QStringList trackIds);
    void search(QVariant, QString category, bool fetchMore);
    void moreSearch(QVariant);
    void categoriesChanged();
    void recommendsChanged(QVariantList recommends);
    void searchCategoryChanged(QString);
    void artistInformationChanged(QVariantMap artist);
    void artistTopTracksChanged(QVariantList topTracks);
    void artistRelatedChanged(QVariantList related);
    void artistRelatedChanged2(QVariantList related);
    void artistFansChanged(QVariantList fans);
    void artistAlbumsChanged(QVariantList albums);
    void artistAlbumsChanged2(QVariantList albums);
    void artistCommentsChanged(QVariantList comments);
    void albumInformationChanged(QVariantMap album);
    void albumCommentsChanged(QVariantList comments);
    void playlistCommentsChanged(QVariantList comments);
    void playlistFansChanged(QVariantList fans);
    void playlistInformationChanged(QVariantMap playlist);
    void favouriteAlbumSet(bool b);
    void favouriteArtistSet(bool b);
    void favouriteTrackSet(bool b);
    void favouriteAlbumDeleted();
    void favouriteArtistDeleted();
    void userInformationChanged(QVariantMap user);
    void userTopTracksChanged(QVariantList topTracks);
    void userPlaylistsChanged(QVariantList playlists);
    void userAlbumsChanged(QVariantList albums);
    void userArtistsChanged(QVariantList artists);
    void newPlaylistId();
    void commentPosted();
    void playlistDeleted();
    void trackAddedToPlaylist();
    void trackRemovedFromPlaylist();

private:
    DeezerControllerPrivate* d;
};
