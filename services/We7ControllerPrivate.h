/*
 * Holds the working side of the web API client: sign-in state, the current search, cached track
 * details and host settings, with the slots that take answers. A request starts in get(), which
 * pairs a processor that reads the body with the completion slot for its result; give-ups go to
 * onError(). The outcome leaves through signals named like those of We7Controller. Because this
 * state sits behind a pointer, const methods of the public class can still change it.
 */
#pragma once

#include "RPCRequest.h"
#include "We7Controller.h"
#include "We7Request.h"

#include <QMap>
#include <QNetworkReply>
#include <QSslError>

class We7Controller::We7ControllerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit We7ControllerPrivate(We7Controller* q);

    QList<We7::Parameter> requiredParameters() const;
    // Sends a GET of path with the required parameters and the given ones
    // ("%1&ids=%2" paths take the joined parameters and ids instead),
    // signed when asked; complete(int) goes to slot (none: the request is
    // just disposed of), a give-up to onError().
    RPCRequest* get(const QString& path, const QList<We7::Parameter>& parameters,
                    RPCRequest::Processor* processor, void (We7ControllerPrivate::*slot)(int),
                    bool sign = false, const QString& ids = QString());
    RPCRequest* send(const QString& url, const QByteArray& authorize,
                     RPCRequest::Processor* processor);
    RPCRequest* takeRequest();
    void startHandshake();
    void doSearch(bool more);

    We7Controller* q;
    QString userName;
    QString accessToken;
    QString refreshToken;
    QString macKey;
    QString sessionId;
    // Starts as true; setHandshakeRequired() on the public class is the switch for it.
    bool handshakeRequired = true;
    // Signed, unlike the result of We7::msecsSinceEpoch(), so a difference between the two
    // handshake times can be negative without wrapping.
    qint64 localHandshakeTime = 0;
    qint64 serverHandshakeTime = 0;
    QString privateKey;
    // On a hit the answer is given inside getTrackInformation(), so a receiver must be connected
    // before that call. A QMap evicts nothing by itself.
    QMap<QString, QVariantMap> trackInfoCache;
    // There is one set of search fields, so one current search: searchMore() takes no arguments
    // and depends on what the last search left here.
    QString searchTerm;
    QString searchType;
    int searchOffset = 0;

    // From the settings, read when the controller is made.
    QString apiKey;
    QString streamingSecret;
    QString oauthClientId;
    QString oauthClientSecret;
    QString host;
    QString secureHost;
    // The host and port lines of signatures.
    QString baseHost;
    // Kept as text because normalizedRequest() signs it as a line of its own; "443" and "0443"
    // would give different signatures.
    QString port;
    QString baseURL;
    QString baseSecURL;

signals:
    // Each signal has a namesake with the same argument types in We7Controller, which allows
    // signal-to-signal connections as long as both change together. The public search,
    // albumChanged, searchCategoryChanged and artistChanged have no counterpart here.
    void loginRequestComplete(bool success);
    void loggedin(bool);
    void featuredRadioStations(QVariant);
    void userRadioStations(QVariant);
    void userPlaylists(QVariant);
    void genres(QVariant);
    void station(QString ident, QVariantMap data);
    void moreSearch(QVariant data);
    void urlForTrack(QString trackid, QString url);
    void trackInformation(QString, QVariantMap);
    void chartInformation(QString, QVariantList);
    void myTopTracksChanged(QVariantList);
    void myTopAlbumsChanged(QVariantList);
    void myTopArtistsChanged(QVariantList);
    void featuredRadioChanged(QVariantList);
    void decadeRadioChanged(QVariantList);
    void recentReleasesChanged(QVariantList);
    void playlist(QString, QVariantMap);
    void error();

public slots:
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    // The slots taking an int fit the member pointer that get() expects; those without one, such
    // as onError(), cannot be passed there.
    void onLoginRequestComplete(int code);
    void onLoginError();
    void onHandshakeRequestComplete(int code);
    void onHandshakeError();
    void onError();
    void onGetPlaylistComplete(int);
    void onGetChartInfoComplete(int);
    void onDecadeRadioComplete(int);
    void onGetRadioComplete(int);
    void onGetTopArtistsComplete(int);
    void onGetRecentReleasesComplete(int);
    void onGetTopAlbumsComplete(int);
    void onGetTopTracksComplete(int);
    void onGetStationComplete(int);
    void onGetGenresComplete(int);
    void onGetUserPlaylistsComplete(int);
    void onGetUserRadioStationsComplete(int);
    void onGetFeaturedRadioStationsComplete(int);
    void onGetArtistAlbumsComplete(int);
    void onGetAlbumComplete(int);
    void onGetTrackInfoComplete(int);
    void onGetUrlForTrackComplete(int);
    void onGetSearchComplete(int);
    void onGetUserInfoComplete(int);
    void onPlaylistEditComplete(int);
    // Differs from the signal loggedin(bool) only in the case of one letter: this one is asked,
    // the signal announces.
    bool loggedIn() const;
    void logout();
};
