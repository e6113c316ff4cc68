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
        RPCRequest::Processor* processor = nullptr);
    RPCRequest* takeRequest();
    // The query of a reading call: "output=json", then the token when one
    // is held.
    QString readQuery() const;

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
    bool loggedIn() const;
    void logout();
};
