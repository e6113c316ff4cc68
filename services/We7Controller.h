#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

// The client's access point to the we7 web API: sign-in with its session
// and streaming handshake, signed requests, the catalogue, stream URLs and
// search, with every outcome announced by a signal. Hosts, keys and secrets
// come from the "services" settings when the controller is made.
class We7Controller : public QObject
{
    Q_OBJECT
public:
    class We7ControllerPrivate;

    static We7Controller* instance();
    // The process-wide controller is instance(); tests make their own.
    We7Controller();
    ~We7Controller() override;

    void login(const QString& username, const QString& password);
    void logout();
    bool loggedIn() const;
    void setHandshakeRequired(bool required);
    QString lastError() const;
    // The cookies the store holds for the sign-in host, by name.
    QVariantMap getCookies() const;
    void refreshUserInfo();

    void getPlaylist(const QString& id) const;
    void getChartInformation(const QString& name) const;
    void getDecadeRadio(const QString& name) const;
    void getFeaturedRadio(const QString& name) const;
    void getTopArtists(const QString& name) const;
    void getRecentReleases(const QString& name) const;
    void getTopAlbums(const QString& name) const;
    void getTopTracks(const QString& name) const;
    void getStation(const QString& ident) const;
    void getGenres() const;
    void getUserPlaylists() const;
    void getUserRadioStations() const;
    void getFeaturedRadioStations() const;
    void getArtistAlbumList(QVariant ids);
    void getAlbumList(QVariant ids);
    // Answered from the cache, inside the call, once an id was answered.
    void getTrackInformation(const QString& id) const;
    void appendToPlaylist(QString playlistId, QStringList trackIds);
    void createPlaylist(QString name, QString description, QStringList trackIds);
    void getUrlForTrack(const QString& trackId) const;
    // A new search of 25 items a page; an empty term does nothing.
    void getSearch(const QString& term, const QString& category) const;

public slots:
    // The next page of the current search.
    void searchMore() const;

signals:
    void loginRequestComplete(bool success);
    void loggedin(bool);
    void featuredRadioStations(QVariant);
    void userRadioStations(QVariant);
    void userPlaylists(QVariant);
    void genres(QVariant);
    void station(QString ident, QVariantMap data);
    void search(QVariant, QString category);
    void moreSearch(QVariant);
    void urlForTrack(QString trackid, QString url);
    void trackInformation(QString, QVariantMap);
    void myTopTracksChanged(QVariantList data);
    void myTopAlbumsChanged(QVariantList data);
    void myTopArtistsChanged(QVariantList data);
    void recentReleasesChanged(QVariantList data);
    void featuredRadioChanged(QVariantList data);
    void decadeRadioChanged(QVariantList data);
    void chartInformation(QString, QVariantList);
    void playlist(QString, QVariantMap);
    void error();
    void albumChanged(QVariantList albumList);
    void searchCategoryChanged(QString);
    void artistChanged(QVariantList albumList);

private:
    We7ControllerPrivate* d;
};
