#include "DeezerController.h"

#include "DeezerControllerPrivate.h"
#include "ServiceSettings.h"
#include "util/NetworkUtils.h"
#include "util/SignalProxy.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
const QString DEEZER_OUTPUT_FORMAT = QStringLiteral("json");
constexpr int DEEZER_TIMEOUT_SECONDS = 10;

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
}

DeezerController::DeezerControllerPrivate::DeezerControllerPrivate(DeezerController* q)
    : QObject(q)
    , q(q)
{
    baseHost = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST);
    baseUrl = QStringLiteral("http://%1/2.0").arg(baseHost);
    signInHost
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST);
    appId = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_APP_ID);
    secretKey
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SECRET_KEY);
    connect(nam(), &QNetworkAccessManager::sslErrors, this,
        &DeezerControllerPrivate::onSslErrors);
}

QList<Deezer::Parameter> DeezerController::DeezerControllerPrivate::requiredParameters() const
{
    static const QList<Deezer::Parameter> static_defaults {
        { QStringLiteral("output"), DEEZER_OUTPUT_FORMAT }
    };
    return static_defaults;
}

bool DeezerController::DeezerControllerPrivate::loggedIn() const
{
    return !accessToken.isEmpty();
}

void DeezerController::DeezerControllerPrivate::logout()
{
    if (!loggedIn())
        return;
    accessToken.clear();
    userName.clear();
    emit loggedin(false);
}

void DeezerController::DeezerControllerPrivate::sendLogin(
    const QString& user, const QString& password)
{
    const QString passwordHash = md5Hex(password.toUtf8());
    const QString hash
        = md5Hex(appId.toUtf8() + user.toUtf8() + passwordHash.toLatin1() + secretKey.toUtf8());
    const QList<Deezer::Parameter> parameters { { QStringLiteral("app_id"), appId },
        { QStringLiteral("password"), passwordHash }, { QStringLiteral("hash"), hash },
        { QStringLiteral("perms"), QStringLiteral("basic_access,manage_library") } };
    // The name goes last, encoded from its UTF-8 bytes (space as "%20").
    const QString text = QStringLiteral("http://") + signInHost
        + QStringLiteral("/oauth/user_auth.php?") + Deezer::join(parameters)
        + QStringLiteral("&login=") + QString::fromLatin1(QUrl::toPercentEncoding(user));
    QNetworkReply* reply = nam()->get(QNetworkRequest(QUrl(text, QUrl::TolerantMode)));
    auto* request = new RPCRequest(reply, new Deezer::JSONProcessor);
    request->setTimeout(DEEZER_TIMEOUT_SECONDS);
    connect(request, &RPCRequest::complete, this,
        &DeezerControllerPrivate::onLoginRequestComplete);
    connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onLoginError);
}

void DeezerController::DeezerControllerPrivate::onSslErrors(
    QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Certificates are checked: the reply fails on its errors. Only the
    // host is named, never the query (it carries the access token).
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    qWarning() << "DeezerControllerPrivate::onSslErrors:" << reply->url().host() << texts;
}

void DeezerController::DeezerControllerPrivate::onLoginRequestComplete(int code)
{
    auto* request = qobject_cast<RPCRequest*>(sender());
    QVariantMap answer;
    if (request) {
        request->deleteLater();
        answer = request->data().toMap();
    }
    accessToken = answer.value(QStringLiteral("access_token")).toString();
    const bool success = code == 200 && !accessToken.isEmpty();
    if (!success) {
        qWarning() << "DeezerControllerPrivate::onLoginRequestComplete: failed to login";
        logout();
    }
    emit q->loginRequestComplete(success);
    emit loggedin(success);
}

void DeezerController::DeezerControllerPrivate::onLoginError()
{
    auto* request = qobject_cast<RPCRequest*>(sender());
    QVariant data;
    if (request) {
        request->deleteLater();
        data = request->data();
    }
    qWarning() << "DeezerController::onLoginError:" << data;
    logout();
    emit error();
}

RPCRequest* DeezerController::DeezerControllerPrivate::get(const QString& address,
    void (DeezerControllerPrivate::*slot)(int), RPCRequest::Processor* processor)
{
    QNetworkReply* reply = nam()->get(QNetworkRequest(QUrl(address, QUrl::TolerantMode)));
    auto* request = new RPCRequest(reply, processor ? processor : new Deezer::JSONProcessor);
    request->setTimeout(DEEZER_TIMEOUT_SECONDS);
    connect(request, &RPCRequest::complete, this, slot);
    connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onError);
    return request;
}

RPCRequest* DeezerController::DeezerControllerPrivate::takeRequest()
{
    auto* request = qobject_cast<RPCRequest*>(sender());
    if (request)
        request->deleteLater();
    return request;
}

void DeezerController::DeezerControllerPrivate::onError()
{
    RPCRequest* request = takeRequest();
    qWarning() << "DeezerController::onError:" << (request ? request->data() : QVariant());
    emit error();
}

void DeezerController::DeezerControllerPrivate::onGetUrlForTrackComplete(int)
{
    RPCRequest* request = takeRequest();
    const QVariantMap answer = request ? request->data().toMap() : QVariantMap();
    emit urlForTrack(answer.value(QStringLiteral("id")).toString(),
        answer.value(QStringLiteral("url")).toString());
}

void DeezerController::DeezerControllerPrivate::onGetUrlForPreviewTrackComplete(int)
{
    RPCRequest* request = takeRequest();
    const QVariantMap answer = request ? request->data().toMap() : QVariantMap();
    emit urlForTrack(answer.value(QStringLiteral("id")).toString(),
        answer.value(QStringLiteral("preview")).toString());
}

QString DeezerController::DeezerControllerPrivate::readQuery() const
{
    QList<Deezer::Parameter> parameters = requiredParameters();
    if (!accessToken.isEmpty())
        parameters.append({ QStringLiteral("access_token"),
            QString::fromLatin1(QUrl::toPercentEncoding(accessToken)) });
    return Deezer::join(parameters);
}

void DeezerController::DeezerControllerPrivate::onGetArtistInformation(int)
{
    RPCRequest* request = takeRequest();
    // An answer a newer request or cancel() replaced is dropped.
    if (!request || request != artistInformationRequest)
        return;
    emit q->artistInformationChanged(request->data().toMap());
}

void DeezerController::DeezerControllerPrivate::onGetArtistTopTracks(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistTopTracksRequest)
        return;
    emit q->artistTopTracksChanged(
        request->data().toMap().value(QStringLiteral("data")).toList());
}

void DeezerController::DeezerControllerPrivate::onGetArtistRelated(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistRelatedRequest)
        return;
    emit q->artistRelatedChanged(request->data().toMap().value(QStringLiteral("data")).toList());
}

void DeezerController::DeezerControllerPrivate::onGetArtistRelated2(int)
{
    RPCRequest* request = takeRequest();
    const QVariantMap answer = request ? request->data().toMap() : QVariantMap();
    emit q->artistRelatedChanged2(answer.value(QStringLiteral("data")).toList());
}

DeezerController* DeezerController::instance()
{
    static DeezerController* static_controller = new DeezerController;
    return static_controller;
}

DeezerController::DeezerController()
    : d(new DeezerControllerPrivate(this))
{
    proxySignals(d, this);
}

DeezerController::~DeezerController() = default;

QString DeezerController::accessToken() const
{
    return d->accessToken;
}

void DeezerController::setAccessToken(const QString& token)
{
    d->accessToken = token;
}

bool DeezerController::loggedIn() const
{
    return d->loggedIn();
}

QString DeezerController::lastError() const
{
    return QString();
}

void DeezerController::login(const QString& user, const QString& password)
{
    if (d->loggedIn() && d->userName == user) {
        qDebug() << "already logged in";
        emit loginRequestComplete(true);
        emit loggedin(true);
        return;
    }
    d->userName = user;
    d->sendLogin(user, password);
}

void DeezerController::logout()
{
    d->logout();
}

void DeezerController::cancel()
{
    d->albumInformationRequest = nullptr;
    d->albumRequest = nullptr;
    d->albumCommentsRequest = nullptr;
    d->artistInformationRequest = nullptr;
    d->artistTopTracksRequest = nullptr;
    d->artistRelatedRequest = nullptr;
    d->artistFansRequest = nullptr;
    d->artistAlbumsRequest = nullptr;
    d->artistCommentsRequest = nullptr;
}

void DeezerController::getUrlForPreviewTrack(const QString& trackId) const
{
    // The id is encoded: an "&" or "#" in it would add items or cut the query.
    d->get(d->baseUrl
            + QStringLiteral("/track/%2?%1")
                  .arg(Deezer::join(d->requiredParameters()),
                      QString::fromLatin1(QUrl::toPercentEncoding(trackId))),
        &DeezerControllerPrivate::onGetUrlForPreviewTrackComplete);
}

void DeezerController::getUrlForTrack(const QString& trackId) const
{
    if (d->accessToken.isEmpty()) {
        getUrlForPreviewTrack(trackId);
        return;
    }
    QList<Deezer::Parameter> parameters = d->requiredParameters();
    parameters.append({ QStringLiteral("track_id"),
        QString::fromLatin1(QUrl::toPercentEncoding(trackId)) });
    parameters.append({ QStringLiteral("access_token"),
        QString::fromLatin1(QUrl::toPercentEncoding(d->accessToken)) });
    d->get(QStringLiteral("http://%1/streaming_url.php?%2")
               .arg(d->baseHost, Deezer::join(parameters)),
        &DeezerControllerPrivate::onGetUrlForTrackComplete,
        new Deezer::StreamUrlProcessor(trackId.toInt(nullptr, 10), d->secretKey));
}

void DeezerController::getArtistInformation(int id) const
{
    d->artistInformationRequest = d->get(d->baseUrl
            + QStringLiteral("/artist/%1?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistInformation);
}

void DeezerController::getArtistTopTracks(int id) const
{
    d->artistTopTracksRequest = d->get(d->baseUrl
            + QStringLiteral("/artist/%1/top?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistTopTracks);
}

void DeezerController::getRelatedArtists(int id) const
{
    d->artistRelatedRequest = d->get(d->baseUrl
            + QStringLiteral("/artist/%1/related?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistRelated);
}

void DeezerController::getRelatedArtists2(int id) const
{
    d->get(d->baseUrl
            + QStringLiteral("/artist/%1/related?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistRelated2);
}
