#include "DeezerController.h"

#include "DeezerControllerPrivate.h"
#include "ServiceSettings.h"
#include "ServiceUrls.h"
#include "util/NetworkUtils.h"
#include "util/SignalProxy.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
constexpr int DEEZER_TIMEOUT_SECONDS = 10;

// Ids and texts the caller gives are encoded: an "&", "=", "+" or "#" in
// them would add parameters or cut off the token.
QString percentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
}

DeezerController::DeezerControllerPrivate::DeezerControllerPrivate(DeezerController* q)
    : QObject(q)
    , q(q)
{
    baseHost = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST);
    baseUrl = Deezer::apiBase();
    signInHost
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST);
    appId = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_APP_ID);
    secretKey
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SECRET_KEY);
    connect(nam(), &QNetworkAccessManager::sslErrors, this, &DeezerControllerPrivate::onSslErrors);
}

QList<Deezer::Parameter> DeezerController::DeezerControllerPrivate::requiredParameters() const
{
    return Deezer::requiredParameters();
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

void DeezerController::DeezerControllerPrivate::sendLogin(const QString& user,
                                                          const QString& password)
{
    const QString passwordHash = md5Hex(password.toUtf8());
    const QString hash
        = md5Hex(appId.toUtf8() + user.toUtf8() + passwordHash.toLatin1() + secretKey.toUtf8());
    const QList<Deezer::Parameter> parameters {
        {QStringLiteral("app_id"), appId},
        {QStringLiteral("password"), passwordHash},
        {QStringLiteral("hash"), hash},
        {QStringLiteral("perms"), QStringLiteral("basic_access,manage_library")}};
    // The name goes last, encoded from its UTF-8 bytes (space as "%20").
    const QString text = QStringLiteral("http://") + signInHost
        + QStringLiteral("/oauth/user_auth.php?") + Deezer::join(parameters)
        + QStringLiteral("&login=") + QString::fromLatin1(QUrl::toPercentEncoding(user));
    QNetworkReply* reply = nam()->get(QNetworkRequest(QUrl(text, QUrl::TolerantMode)));
    auto* request = new RPCRequest(reply, new Deezer::JSONProcessor);
    request->setTimeout(DEEZER_TIMEOUT_SECONDS);
    connect(request, &RPCRequest::complete, this, &DeezerControllerPrivate::onLoginRequestComplete);
    connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onLoginError);
}

void DeezerController::DeezerControllerPrivate::onSslErrors(QNetworkReply* reply,
                                                            const QList<QSslError>& errors)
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

RPCRequest* DeezerController::DeezerControllerPrivate::get(
    const QString& address, void (DeezerControllerPrivate::*slot)(int),
    RPCRequest::Processor* processor, bool defaultTimeout)
{
    QNetworkReply* reply = nam()->get(QNetworkRequest(QUrl(address, QUrl::TolerantMode)));
    auto* request = new RPCRequest(reply, processor ? processor : new Deezer::JSONProcessor);
    if (!defaultTimeout)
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
        parameters.append({QStringLiteral("access_token"),
                           QString::fromLatin1(QUrl::toPercentEncoding(accessToken))});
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
    emit q->artistTopTracksChanged(request->data().toMap().value(QStringLiteral("data")).toList());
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
    parameters.append(
        {QStringLiteral("track_id"), QString::fromLatin1(QUrl::toPercentEncoding(trackId))});
    parameters.append({QStringLiteral("access_token"),
                       QString::fromLatin1(QUrl::toPercentEncoding(d->accessToken))});
    d->get(
        QStringLiteral("http://%1/streaming_url.php?%2").arg(d->baseHost, Deezer::join(parameters)),
        &DeezerControllerPrivate::onGetUrlForTrackComplete,
        new Deezer::StreamUrlProcessor(trackId.toInt(nullptr, 10), d->secretKey));
}

void DeezerController::getArtistInformation(int id) const
{
    d->artistInformationRequest = d->get(
        d->baseUrl + QStringLiteral("/artist/%1?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistInformation);
}

void DeezerController::getArtistTopTracks(int id) const
{
    d->artistTopTracksRequest = d->get(
        d->baseUrl + QStringLiteral("/artist/%1/top?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistTopTracks);
}

void DeezerController::getRelatedArtists(int id) const
{
    d->artistRelatedRequest = d->get(
        d->baseUrl
            + QStringLiteral("/artist/%1/related?%2").arg(QString::number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistRelated);
}

void DeezerController::getRelatedArtists2(int id) const
{
    d->get(d->baseUrl
               + QStringLiteral("/artist/%1/related?%2").arg(QString::number(id), d->readQuery()),
           &DeezerControllerPrivate::onGetArtistRelated2);
}

// Queries by token rule.

QString DeezerController::DeezerControllerPrivate::userQuery() const
{
    QList<Deezer::Parameter> parameters = requiredParameters();
    parameters.append({QStringLiteral("access_token"), percentEncoded(accessToken)});
    return Deezer::join(parameters);
}

QString DeezerController::DeezerControllerPrivate::plainQuery() const
{
    return Deezer::join(requiredParameters());
}

QString DeezerController::DeezerControllerPrivate::tokenQuery() const
{
    return Deezer::join({{QStringLiteral("access_token"), percentEncoded(accessToken)}});
}

RPCRequest*
DeezerController::DeezerControllerPrivate::change(const QString& address, const QByteArray& body,
                                                  void (DeezerControllerPrivate::*slot)(int),
                                                  bool remove)
{
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    QNetworkReply* reply;
    if (remove) {
        reply = nam()->deleteResource(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = nam()->post(request, body);
    }
    auto* rpc = new RPCRequest(reply, new Deezer::JSONProcessor);
    rpc->setTimeout(DEEZER_TIMEOUT_SECONDS);
    connect(rpc, &RPCRequest::complete, this, slot);
    connect(rpc, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onError);
    return rpc;
}

bool DeezerController::DeezerControllerPrivate::isApiUrl(const QUrl& url) const
{
    return Deezer::isApiUrl(url, QUrl(baseUrl));
}

void DeezerController::DeezerControllerPrivate::doSearch(bool more)
{
    if (searchTerm.isEmpty())
        return;
    RPCRequest* request;
    if (more) {
        if (nextSearchUrl.isEmpty())
            return;
        QNetworkReply* reply = nam()->get(QNetworkRequest(nextSearchUrl));
        request = new RPCRequest(reply, new Deezer::JSONProcessor);
        request->setTimeout(DEEZER_TIMEOUT_SECONDS);
        connect(request, &RPCRequest::complete, this,
                &DeezerControllerPrivate::onGetSearchComplete);
        connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onError);
    } else {
        QString kind;
        if (searchCategory == QLatin1String("albums"))
            kind = QStringLiteral("/album");
        else if (searchCategory == QLatin1String("artists"))
            kind = QStringLiteral("/artist");
        QList<Deezer::Parameter> parameters = requiredParameters();
        parameters.append({QStringLiteral("q"), percentEncoded(searchTerm)});
        if (!accessToken.isEmpty())
            parameters.append({QStringLiteral("access_token"), percentEncoded(accessToken)});
        request = get(baseUrl + QStringLiteral("/search%2?%1").arg(Deezer::join(parameters), kind),
                      &DeezerControllerPrivate::onGetSearchComplete);
    }
    request->setProperty("searchTerm", searchTerm);
    request->setProperty("searchMore", more);
    emit q->searchCategoryChanged(searchCategory);
}

// Completions.

namespace {
QVariantMap mapOf(RPCRequest* request)
{
    return request ? request->data().toMap() : QVariantMap();
}

QVariantList listOf(RPCRequest* request, const char* member = "data")
{
    return mapOf(request).value(QLatin1String(member)).toList();
}

// The answer as a truth value: true, "1" or any other text but "", "0"
// and "false"; an object or a list is no text and reads as false.
bool truthOf(RPCRequest* request)
{
    return request && QVariant(request->data().toString()).toBool();
}

QStringList trackIds(RPCRequest* request, bool readableOnly)
{
    QStringList ids;
    for (const QVariant& item : listOf(request)) {
        const QVariantMap track = item.toMap();
        if (readableOnly && !track.value(QStringLiteral("readable")).toBool())
            continue;
        ids << track.value(QStringLiteral("id")).toString();
    }
    return ids;
}
}

void DeezerController::DeezerControllerPrivate::onGetChartsComplete(int)
{
    RPCRequest* request = takeRequest();
    emit q->chartsChanged(listOf(request, "tracks"), listOf(request, "albums"),
                          listOf(request, "artists"));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicTracksComplete(int)
{
    const QVariantList tracks = listOf(takeRequest());
    // The count only: the answer is the user's library.
    qDebug() << "DeezerControllerPrivate::onGetMyMusicTracksComplete:" << tracks.size() << "items";
    emit q->myMusicTracksChanged(tracks);
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicAlbumsComplete(int)
{
    emit q->myMusicAlbumsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicArtistsComplete(int)
{
    emit q->myMusicArtistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicTopTracksComplete(int)
{
    emit q->myMusicTopTracksChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetMyMusicPlaylistsComplete(int)
{
    emit q->myMusicPlaylistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistComplete(int)
{
    emit q->playlistChanged(listOf(takeRequest(), "tracks"));
}

void DeezerController::DeezerControllerPrivate::onGetAlbumComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != albumRequest)
        return;
    const QVariantMap album = mapOf(request);
    const QVariant cover = album.value(QStringLiteral("cover"));
    QVariantList tracks = album.value(QStringLiteral("tracks")).toList();
    for (QVariant& item : tracks) {
        QVariantMap track = item.toMap();
        track.insert(QStringLiteral("artwork"), cover);
        item = track;
    }
    emit q->albumChanged(tracks);
}

void DeezerController::DeezerControllerPrivate::onGetArtistAlbumsComplete(int)
{
    emit q->artistChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetWhatsHotComplete(int)
{
    RPCRequest* request = takeRequest();
    emit q->whatsHotChanged(listOf(request, "tracks"), listOf(request, "albums"),
                            listOf(request, "artists"));
}

void DeezerController::DeezerControllerPrivate::onGotCategories(int)
{
    categories = listOf(takeRequest());
    emit q->categoriesChanged();
}

void DeezerController::DeezerControllerPrivate::onGotRecommends(int)
{
    emit q->recommendsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGotTopRadioStations(int)
{
    emit q->topRadioStationsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetTrackInfoComplete(int)
{
    const QVariantMap answer = mapOf(takeRequest());
    emit trackInformation(answer.value(QStringLiteral("id")).toString(),
                          answer.value(QStringLiteral("data")).toMap());
}

void DeezerController::DeezerControllerPrivate::onGetRadioTrackListComplete(int)
{
    const QStringList ids = trackIds(takeRequest(), false);
    if (!ids.isEmpty())
        emit q->radioTracksToPlay(ids);
}

void DeezerController::DeezerControllerPrivate::onGetTrackListComplete(int)
{
    const QStringList ids = trackIds(takeRequest(), true);
    if (!ids.isEmpty())
        emit q->tracksToPlay(ids);
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistInformation(int)
{
    emit q->playlistInformationChanged(mapOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistFansComplete(int)
{
    emit q->playlistFansChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetPlaylistCommentsComplete(int)
{
    emit q->playlistCommentsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetAlbumInformation(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != albumInformationRequest)
        return;
    emit q->albumInformationChanged(mapOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetAlbumCommentsComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != albumCommentsRequest)
        return;
    emit q->albumCommentsChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetArtistFans(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistFansRequest)
        return;
    emit q->artistFansChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetArtistAlbumsComplete2(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistAlbumsRequest)
        return;
    emit q->artistAlbumsChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetArtistAlbumsComplete3(int)
{
    emit q->artistAlbumsChanged2(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetArtistCommentsComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request != artistCommentsRequest)
        return;
    emit q->artistCommentsChanged(listOf(request));
}

void DeezerController::DeezerControllerPrivate::onGetUserArtists(int)
{
    emit q->userArtistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetUserAlbums(int)
{
    emit q->userAlbumsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetUserPlaylistsComplete(int)
{
    emit q->userPlaylistsChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetUserTopTracks(int)
{
    emit q->userTopTracksChanged(listOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onGetSearchComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request || request->property("searchTerm").toString() != searchTerm)
        return;
    const bool more = request->property("searchMore").toBool();
    const QVariantMap answer = mapOf(request);
    nextSearchUrl = QUrl(answer.value(QStringLiteral("next")).toString());
    // The next page is fetched as given: only from the API itself, never
    // from another host or port or a local file.
    if (!nextSearchUrl.isEmpty() && !isApiUrl(nextSearchUrl)) {
        qWarning() << "DeezerControllerPrivate::onGetSearchComplete: not following a next page at"
                   << ServiceUrls::forLog(nextSearchUrl);
        nextSearchUrl.clear();
    }
    const QVariant value = answer.value(QStringLiteral("data"));
    if (more)
        emit q->moreSearch(value);
    else
        emit q->search(value, searchCategory, !nextSearchUrl.isEmpty());
}

void DeezerController::DeezerControllerPrivate::onDeletePlaylist(int)
{
    takeRequest();
    emit q->playlistDeleted();
}

void DeezerController::DeezerControllerPrivate::onDeleteFavouriteAlbum(int)
{
    takeRequest();
    emit q->favouriteAlbumDeleted();
}

void DeezerController::DeezerControllerPrivate::onDeleteFavouriteArtist(int)
{
    takeRequest();
    emit q->favouriteArtistDeleted();
}

void DeezerController::DeezerControllerPrivate::onRemoveTrackFromPlaylist(int)
{
    takeRequest();
    emit q->trackRemovedFromPlaylist();
}

void DeezerController::DeezerControllerPrivate::onTrackAddedToPlaylist(int)
{
    takeRequest();
    emit q->trackAddedToPlaylist();
}

void DeezerController::DeezerControllerPrivate::onCommentPosted(int)
{
    takeRequest();
    emit q->commentPosted();
}

void DeezerController::DeezerControllerPrivate::onPlaylistCreated(int)
{
    takeRequest();
    emit q->newPlaylistId();
}

void DeezerController::DeezerControllerPrivate::onFavouriteAlbumSet(int)
{
    emit q->favouriteAlbumSet(truthOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onFavouriteArtistSet(int)
{
    emit q->favouriteArtistSet(truthOf(takeRequest()));
}

void DeezerController::DeezerControllerPrivate::onFavouriteTrackSet(int)
{
    emit q->favouriteTrackSet(truthOf(takeRequest()));
}

// Calls.

namespace {
QString number(int id)
{
    return QString::number(id);
}

QByteArray formItem(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}
}

void DeezerController::getTopRadioStations()
{
    d->get(d->baseUrl + QStringLiteral("/radio?%1").arg(d->readQuery()),
           &DeezerControllerPrivate::onGotTopRadioStations);
}

void DeezerController::getCategories()
{
    d->get(d->baseUrl + QStringLiteral("/editorial?%1").arg(d->readQuery()),
           &DeezerControllerPrivate::onGotCategories);
}

void DeezerController::getRecommends(int genre)
{
    d->get(d->baseUrl
               + QStringLiteral("/editorial/%1/selection?nb_items=100&%2")
                     .arg(number(genre), d->readQuery()),
           &DeezerControllerPrivate::onGotRecommends);
}

void DeezerController::getWhatsHot(int code)
{
    d->get(d->baseUrl
               + QStringLiteral("/editorial/%1/charts?nb_items=100&%2")
                     .arg(number(code), d->readQuery()),
           &DeezerControllerPrivate::onGetWhatsHotComplete, new Deezer::ChartsProcessor);
}

QVariantList DeezerController::getCategoriesList() const
{
    return d->categories;
}

QVariantList DeezerController::getChartsCategoryList() const
{
    QVariantList list = d->categories;
    list.prepend(QVariantMap {{QStringLiteral("id"), QStringLiteral("0")},
                              {QStringLiteral("name"), QStringLiteral("General")},
                              {QStringLiteral("type"), QStringLiteral("editorial")}});
    return list;
}

void DeezerController::getMyMusicPlaylists()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/playlists?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicPlaylistsComplete);
}

void DeezerController::getMyMusicTopTracks(QString user)
{
    d->get(d->baseUrl + QStringLiteral("/user/%2/charts?%1").arg(d->userQuery(), percentEncoded(user)),
           &DeezerControllerPrivate::onGetMyMusicTopTracksComplete);
}

void DeezerController::getMyMusicArtists()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/artists?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicArtistsComplete);
}

void DeezerController::getMyMusicAlbums()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/albums?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicAlbumsComplete);
}

void DeezerController::getMyFavouriteTracks()
{
    d->get(d->baseUrl + QStringLiteral("/user/me/tracks?%1").arg(d->userQuery()),
           &DeezerControllerPrivate::onGetMyMusicTracksComplete);
}

void DeezerController::getArtistFans(int id) const
{
    d->artistFansRequest
        = d->get(d->baseUrl + QStringLiteral("/artist/%1/fans?%2").arg(number(id), d->plainQuery()),
                 &DeezerControllerPrivate::onGetArtistFans);
}

void DeezerController::getArtistComments(int id) const
{
    d->artistCommentsRequest = d->get(
        d->baseUrl + QStringLiteral("/artist/%1/comments?%2").arg(number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetArtistCommentsComplete);
}

void DeezerController::getArtistAlbumList(QVariant id)
{
    d->get(d->baseUrl
               + QStringLiteral("/artist/%1/albums?%2").arg(percentEncoded(id.toString()), d->readQuery()),
           &DeezerControllerPrivate::onGetArtistAlbumsComplete);
}

void DeezerController::getArtistAlbumList2(int id)
{
    // This one keeps the request helper's own time-out.
    d->artistAlbumsRequest = d->get(
        d->baseUrl
            + QStringLiteral("/artist/%1/albums?nb_items=500&%2").arg(number(id), d->readQuery()),
        &DeezerControllerPrivate::onGetArtistAlbumsComplete2, nullptr, true);
}

void DeezerController::getArtistAlbumList3(int id)
{
    d->get(
        d->baseUrl
            + QStringLiteral("/artist/%1/albums?nb_items=500&%2").arg(number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetArtistAlbumsComplete3);
}

void DeezerController::getArtistTracksToPlay(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/artist/%1/radio?%2").arg(number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetRadioTrackListComplete);
}

void DeezerController::getAlbumInformation(int id) const
{
    d->albumInformationRequest
        = d->get(d->baseUrl + QStringLiteral("/album/%1?%2").arg(number(id), d->readQuery()),
                 &DeezerControllerPrivate::onGetAlbumInformation);
}

void DeezerController::getAlbumList(QVariant id)
{
    d->albumRequest = d->get(
        d->baseUrl + QStringLiteral("/album/%1?%2").arg(percentEncoded(id.toString()), d->readQuery()),
        &DeezerControllerPrivate::onGetAlbumComplete, new Deezer::AlbumProcessor);
}

void DeezerController::getAlbumComments(int id) const
{
    d->albumCommentsRequest = d->get(
        d->baseUrl + QStringLiteral("/album/%1/comments?%2").arg(number(id), d->plainQuery()),
        &DeezerControllerPrivate::onGetAlbumCommentsComplete);
}

void DeezerController::getAlbumTracksToPlay(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/album/%1/tracks?%2").arg(number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetTrackListComplete);
}

void DeezerController::getPlaylist(QVariant id)
{
    d->get(d->baseUrl
               + QStringLiteral("/playlist/%1?%2").arg(percentEncoded(id.toString()), d->readQuery()),
           &DeezerControllerPrivate::onGetPlaylistComplete, new Deezer::PlaylistProcessor);
}

void DeezerController::getPlaylistInformation(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/playlist/%1?%2").arg(number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetPlaylistInformation);
}

void DeezerController::getPlaylistFans(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/playlist/%1/fans?%2").arg(number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetPlaylistFansComplete);
}

void DeezerController::getPlaylistComments(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/playlist/%1/comments?%2").arg(number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetPlaylistCommentsComplete);
}

void DeezerController::getPlaylistTracksToPlay(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/playlist/%1/tracks?%2").arg(number(id), d->userQuery()),
           &DeezerControllerPrivate::onGetTrackListComplete);
}

void DeezerController::getRadioTracksToPlay(int id) const
{
    d->get(d->baseUrl + QStringLiteral("/radio/%1/tracks?%2").arg(number(id), d->plainQuery()),
           &DeezerControllerPrivate::onGetRadioTrackListComplete);
}

void DeezerController::getTrackInformation(const QString& trackId) const
{
    QList<Deezer::Parameter> parameters = d->requiredParameters();
    parameters.append({QStringLiteral("track_id"), percentEncoded(trackId)});
    d->get(
        d->baseUrl + QStringLiteral("/track/%1?%2").arg(percentEncoded(trackId), Deezer::join(parameters)),
        &DeezerControllerPrivate::onGetTrackInfoComplete, new Deezer::TrackInfoProcessor(trackId));
}

void DeezerController::getSearch(const QString& term, const QString& category) const
{
    if (term.isEmpty())
        return;
    d->searchTerm = term;
    d->searchCategory = category;
    d->doSearch(false);
}

void DeezerController::searchMore() const
{
    d->doSearch(true);
}

void DeezerController::addTrackToFavourites(int trackId) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/tracks?%1").arg(d->tokenQuery()),
              formItem("track_id", number(trackId)), &DeezerControllerPrivate::onFavouriteTrackSet);
}

void DeezerController::setFavouriteArtist(int artistId) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/artists?%1").arg(d->tokenQuery()),
              formItem("artist_id", number(artistId)),
              &DeezerControllerPrivate::onFavouriteArtistSet);
}

void DeezerController::setFavouriteAlbum(int albumId) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/albums?%1").arg(d->tokenQuery()),
              formItem("album_id", number(albumId)), &DeezerControllerPrivate::onFavouriteAlbumSet);
}

void DeezerController::createNewPlaylist(QString title) const
{
    d->change(d->baseUrl + QStringLiteral("/user/me/playlists?%1").arg(d->tokenQuery()),
              formItem("title", title), &DeezerControllerPrivate::onPlaylistCreated);
}

void DeezerController::postComment(int id, QString kind, QString comment) const
{
    d->change(
        d->baseUrl
            + QStringLiteral("/%1/%2/comments?%3").arg(percentEncoded(kind), number(id), d->tokenQuery()),
        formItem("comment", comment), &DeezerControllerPrivate::onCommentPosted);
}

void DeezerController::addTrackToPlaylist(int trackId, int playlistId) const
{
    d->change(
        d->baseUrl
            + QStringLiteral("/playlist/%1/tracks?%2").arg(number(playlistId), d->tokenQuery()),
        formItem("songs", number(trackId)), &DeezerControllerPrivate::onTrackAddedToPlaylist);
}

void DeezerController::removeTrackFromPlaylist(int trackId, int playlistId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/playlist/%1/tracks?songs=%2&%3")
                        .arg(number(playlistId), number(trackId), d->tokenQuery()),
              QByteArray(), &DeezerControllerPrivate::onRemoveTrackFromPlaylist, true);
}

void DeezerController::unsetFavouriteAlbum(int albumId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/user/me/albums?album_id=%2&%1")
                        .arg(d->tokenQuery(), number(albumId)),
              QByteArray(), &DeezerControllerPrivate::onDeleteFavouriteAlbum, true);
}

void DeezerController::unsetFavouriteArtist(int artistId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/user/me/artists?artist_id=%2&%1")
                        .arg(d->tokenQuery(), number(artistId)),
              QByteArray(), &DeezerControllerPrivate::onDeleteFavouriteArtist, true);
}

void DeezerController::deletePlaylist(int playlistId) const
{
    d->change(d->baseUrl
                  + QStringLiteral("/playlist/%2?%1").arg(d->tokenQuery(), number(playlistId)),
              QByteArray(), &DeezerControllerPrivate::onDeletePlaylist, true);
}
