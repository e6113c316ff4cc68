#pragma once

#include "DeezerController.h"
#include "DeezerRequest.h"

#include <QNetworkReply>
#include <QSslError>
#include <QUrl>

class DeezerController::DeezerControllerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit DeezerControllerPrivate(DeezerController* q);

    QList<Deezer::Parameter> requiredParameters() const;
    void sendLogin(const QString& user, const QString& password);
    // GETs the address with the JSON processor unless another is given;
    // the request's outcome goes to slot, a give-up to onError().
    RPCRequest* get(const QString& address, void (DeezerControllerPrivate::*slot)(int),
                    RPCRequest::Processor* processor = nullptr, bool defaultTimeout = false);
    RPCRequest* takeRequest();
    // The query of a reading call: "output=json", then the token when one
    // is held.
    QString readQuery() const;
    // The same with the token always (empty when nobody is signed in), or
    // never.
    QString userQuery() const;
    QString plainQuery() const;
    // The query of a changing call: the token alone.
    QString tokenQuery() const;
    // POSTs the body (form-encoded) or, with an empty body and asked,
    // DELETEs; outcome to slot, a give-up to onError().
    RPCRequest* change(const QString& address, const QByteArray& body,
                       void (DeezerControllerPrivate::*slot)(int), bool remove = false);
    void doSearch(bool more);
    // Whether a "next" address is one the client follows: http(s) on the
    // API host and port.
    bool isApiUrl(const QUrl& url) const;

    DeezerController* q;
    QString userName;
    QString accessToken;
    QString searchTerm;
    QString searchCategory;
    QUrl nextSearchUrl;
    QVariantList categories;
    // The latest request of each kind; only compared with a completion's
    // sender, never followed.
    RPCRequest* albumInformationRequest = nullptr;
    RPCRequest* albumRequest = nullptr;
    RPCRequest* albumCommentsRequest = nullptr;
    RPCRequest* artistInformationRequest = nullptr;
    RPCRequest* artistTopTracksRequest = nullptr;
    RPCRequest* artistRelatedRequest = nullptr;
    RPCRequest* artistFansRequest = nullptr;
    RPCRequest* artistAlbumsRequest = nullptr;
    RPCRequest* artistCommentsRequest = nullptr;

    // From the settings, read when the controller is made.
    QString baseHost;
    QString baseUrl;
    QString signInHost;
    QString appId;
    QString secretKey;

signals:
    void loggedin(bool);
    void urlForTrack(QString trackid, QString url);
    void trackInformation(QString, QVariantMap);
    void userInformation(QVariantMap);
    void error();

public slots:
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void onLoginRequestComplete(int code);
    void onLoginError();
    void onError();
    void onGetUrlForTrackComplete(int code);
    void onGetUrlForPreviewTrackComplete(int code);
    void onGetArtistInformation(int code);
    void onGetArtistTopTracks(int code);
    void onGetArtistRelated(int code);
    void onGetArtistRelated2(int code);
    void onGetChartsComplete(int code);
    void onGetMyMusicTracksComplete(int code);
    void onGetMyMusicAlbumsComplete(int code);
    void onGetMyMusicArtistsComplete(int code);
    void onGetMyMusicTopTracksComplete(int code);
    void onGetMyMusicPlaylistsComplete(int code);
    void onGetPlaylistComplete(int code);
    void onGetAlbumComplete(int code);
    void onGetArtistAlbumsComplete(int code);
    void onGetWhatsHotComplete(int code);
    void onGotCategories(int code);
    void onGotRecommends(int code);
    void onGotTopRadioStations(int code);
    void onGetTrackInfoComplete(int code);
    void onGetRadioTrackListComplete(int code);
    void onGetTrackListComplete(int code);
    void onGetPlaylistInformation(int code);
    void onGetPlaylistFansComplete(int code);
    void onGetPlaylistCommentsComplete(int code);
    void onGetAlbumInformation(int code);
    void onGetAlbumCommentsComplete(int code);
    void onGetArtistFans(int code);
    void onGetArtistAlbumsComplete2(int code);
    void onGetArtistAlbumsComplete3(int code);
    void onGetArtistCommentsComplete(int code);
    void onGetUserArtists(int code);
    void onGetUserAlbums(int code);
    void onGetUserPlaylistsComplete(int code);
    void onGetUserTopTracks(int code);
    void onGetSearchComplete(int code);
    void onDeletePlaylist(int code);
    void onDeleteFavouriteAlbum(int code);
    void onDeleteFavouriteArtist(int code);
    void onRemoveTrackFromPlaylist(int code);
    void onTrackAddedToPlaylist(int code);
    void onCommentPosted(int code);
    void onPlaylistCreated(int code);
    void onFavouriteAlbumSet(int code);
    void onFavouriteArtistSet(int code);
    void onFavouriteTrackSet(int code);
    bool loggedIn() const;
    void logout();
};
