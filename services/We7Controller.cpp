/*
 * Talks to the we7 web API: it builds the request URLs, signs some of them with the access token
 * and reports the parsed answers by signals. A call on We7Controller goes through get() or send()
 * of the private object, which starts an RPCRequest with a processor for the answer; the connected
 * slot claims that request by takeRequest() and emits the result. login() fetches the tokens and
 * the session cookie and, if required, starts the handshake whose times and key getUrlForTrack()
 * needs. Searches also share a term, a category and an offset, which getSearch() sets and
 * searchMore() goes on from.
 */
#include "We7Controller.h"

#include "ServiceSettings.h"
#include "We7ControllerPrivate.h"
#include "We7Processors.h"
#include "util/NetworkUtils.h"
#include "util/SignalProxy.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QUrl>

using We7::Parameter;

namespace {
const QString APP_VERSION = QStringLiteral("1");
const QString FORMAT = QStringLiteral("json");
// send() gives this limit to every request it starts.
constexpr int WE7_TIMEOUT_SECONDS = 3;
// Entries per search page, and the step by which doSearch() moves its offset.
constexpr int SEARCH_PAGE = 25;
const QString IMAGE_SIZES = QStringLiteral("imageSizes");
const QString DETAIL = QStringLiteral("detail");
const QString CHART_NAME = QStringLiteral("chartName");

// Ready-made parameters for the calls below. The three detail ones share one parameter name, so a
// call lists just one of them.
const Parameter imageSizes {IMAGE_SIZES, QStringLiteral("64")};
const Parameter detailLow {DETAIL, QStringLiteral("low")};
const Parameter detailMedium {DETAIL, QStringLiteral("medium")};
const Parameter detailFull {DETAIL, QStringLiteral("full")};

// The genres the we7 page lists, in its order.
const QString GENRE_IDS = QStringLiteral("71,16,23,20,18,17,12,9,6,30,7,2,4,15,19,11,3");

// Hashes the UTF-8 bytes of the text and returns 32 lower-case hex digits, the form in which the
// handshake and stream hashes are sent.
QString md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A value typed by the user goes into the query encoded from its UTF-8
// bytes: an "&" or "=" in it would otherwise add or cut parameters, and
// non-ASCII characters would travel encoded twice.
QString encoded(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // The text is cut at an embedded NUL, so nothing after it reaches the query.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // Letters, digits and the characters "-", ".", "_" and "~" stay as they are. "a&b" becomes
    // "a%26b", and "é", two bytes in UTF-8, becomes "%C3%A9".
    return QString::fromLatin1(bytes.toPercentEncoding());
}
}

We7Controller::We7ControllerPrivate::We7ControllerPrivate(We7Controller* q)
    : QObject(q)
    , q(q)
{
    using namespace Settings;
    // The settings are read once, here. As instance() keeps a single controller, a setting changed
    // later isn't picked up by it.
    apiKey = getValue<QString>(SECTION_SERVICES + WE7_API_KEY);
    oauthClientId = apiKey;
    streamingSecret = getValue<QString>(SECTION_SERVICES + WE7_STREAMING_SECRET);
    oauthClientSecret = getValue<QString>(SECTION_SERVICES + WE7_OAUTH_CLIENT_SECRET);
    host = getValue<QString>(SECTION_SERVICES + WE7_HOST);
    secureHost = getValue<QString>(SECTION_SERVICES + WE7_SECURE_HOST);
    baseURL = QStringLiteral("http://%1").arg(host);
    baseSecURL = QStringLiteral("https://%1").arg(secureHost);
    // The signature names the API host and its port, 80 unless the setting
    // carries another.
    const QUrl api(baseURL);
    // With the host setting "example.org:8080", baseHost is "example.org" and port is "8080".
    // QUrl::host() leaves the port out, so the two must be kept apart for the signature.
    baseHost = api.host();
    port = QString::number(api.port(80));
    connect(nam(), &QNetworkAccessManager::sslErrors, this, &We7ControllerPrivate::onSslErrors);
}

// get() puts these before a call's own parameters and startHandshake() adds to them; the token
// request in login() goes without them.
QList<Parameter> We7Controller::We7ControllerPrivate::requiredParameters() const
{
    return {{QStringLiteral("apiKey"), apiKey},
            {QStringLiteral("appVersion"), APP_VERSION},
            {QStringLiteral("format"), FORMAT}};
}

// All three values are needed: the two tokens come from the body of the token answer, the session
// id from a cookie that came with it.
bool We7Controller::We7ControllerPrivate::loggedIn() const
{
    return !accessToken.isEmpty() && !refreshToken.isEmpty() && !sessionId.isEmpty();
}

// Forgets the sign-in on this side only; no request goes to the service.
void We7Controller::We7ControllerPrivate::logout()
{
    if (!loggedIn())
        return;
    accessToken.clear();
    refreshToken.clear();
    sessionId.clear();
    userName.clear();
}

// Every request of the controller starts here, as a GET with the common timeout. The caller must
// connect the returned request's signals to slots that call takeRequest(), since that is what
// deletes it. An empty authorize value adds no header.
RPCRequest* We7Controller::We7ControllerPrivate::send(const QString& url,
                                                      const QByteArray& authorize,
                                                      RPCRequest::Processor* processor)
{
    // Tolerant parsing encodes characters such as a space by itself but keeps valid sequences, so
    // a "%26" made by encoded() isn't encoded a second time.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (!authorize.isEmpty())
        request.setRawHeader("Authorize", authorize);
    auto* rpc = new RPCRequest(nam()->get(request), processor);
    rpc->setTimeout(WE7_TIMEOUT_SECONDS);
    return rpc;
}

// Sends an API call over plain HTTP and connects its outcome: success goes to slot, failure or
// timeout to onError(). A null slot stands for onPlaylistEditComplete(), which suits calls whose
// success isn't reported. The request is returned already running, so that a caller can attach
// properties to it, as doSearch() does.
RPCRequest* We7Controller::We7ControllerPrivate::get(const QString& path,
                                                     const QList<Parameter>& parameters,
                                                     RPCRequest::Processor* processor,
                                                     void (We7ControllerPrivate::*slot)(int),
                                                     bool sign, const QString& ids)
{
    const QList<Parameter> all = requiredParameters() + parameters;
    const QString query = We7::join(all);
    // A path with "%1" places the query and the ids itself: "/x?%1&ids=%2" with the query "a=1"
    // and the ids "7,9" gives "/x?a=1&ids=7,9". The arg() call with two values fills both markers
    // in one pass, so a percent sequence within the query isn't taken for a marker.
    const QString url = path.contains(QLatin1String("%1"))
        ? baseURL + path.arg(query, ids)
        : baseURL + path + QLatin1Char('?') + query;
    QByteArray authorize;
    if (sign) {
        // The signature is made from the same parameter list as the query; the two must not drift
        // apart. The ids argument isn't part of that list, and the calls that use it leave sign
        // false.
        authorize = We7::createAuthorizationHeader(QStringLiteral("GET"), baseHost, port, path, all,
                                                   accessToken, macKey)
                        .toUtf8();
    }
    RPCRequest* request = send(url, authorize, processor);
    connect(request, &RPCRequest::complete, this,
            slot ? slot : &We7ControllerPrivate::onPlaylistEditComplete);
    connect(request, &RPCRequest::timeoutOrError, this, &We7ControllerPrivate::onError);
    return request;
}

// Finds the request whose signal called the current slot and schedules its deletion. It works only
// while that slot runs, because it relies on sender(). The request can still be read until control
// is back in the event loop. The result is null when the sender is no RPCRequest, so callers check
// it.
RPCRequest* We7Controller::We7ControllerPrivate::takeRequest()
{
    auto* request = qobject_cast<RPCRequest*>(sender());
    if (request)
        request->deleteLater();
    return request;
}

void We7Controller::We7ControllerPrivate::onSslErrors(QNetworkReply* reply,
                                                      const QList<QSslError>& errors)
{
    // Certificates are checked (the sign-in carries the password): the
    // reply fails on its errors. Only the host is named, never the query.
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    qWarning() << "We7Controller::onSslErrors:" << reply->url().host() << texts;
}

// Sign-in and handshake.

void We7Controller::We7ControllerPrivate::onLoginRequestComplete(int code)
{
    RPCRequest* request = takeRequest();
    const QVariantMap answer = request ? request->data().toMap() : QVariantMap();
    // A missing answer or key leaves an empty string here, which loggedIn() then counts as not
    // signed in.
    accessToken = answer.value(QStringLiteral("access_token")).toString();
    refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    macKey = answer.value(QStringLiteral("secret")).toString();
    // The former session id is dropped first, so an answer without the cookie counts as a failed
    // sign-in and doesn't go on under the old session.
    sessionId.clear();
    if (request) {
        // The session id isn't in the answer's body: it is the JSESSIONID cookie that the shared
        // cookie jar holds for the request's final URL.
        for (const QNetworkCookie& cookie :
             nam()->cookieJar()->cookiesForUrl(request->finalUrl())) {
            if (cookie.name() == "JSESSIONID") {
                sessionId = QString::fromLatin1(cookie.value());
                break;
            }
        }
    }
    if (code != 200 || sessionId.isEmpty()) {
        qWarning() << "We7Controller::onLoginRequestComplete: failed to login";
        logout();
        // Told like a refusal: the sign-in dialog waits for this answer.
        emit loginRequestComplete(false);
        emit loggedin(false);
        return;
    }
    // With a handshake required the two signals wait for onHandshakeRequestComplete(), so
    // listeners hear of the sign-in when the values for streaming are there.
    if (handshakeRequired) {
        startHandshake();
        return;
    }
    // The session id is known to be present here, so the result depends on the two tokens.
    emit loginRequestComplete(loggedIn());
    emit loggedin(loggedIn());
}

void We7Controller::We7ControllerPrivate::onLoginError()
{
    RPCRequest* request = takeRequest();
    qWarning() << "We7Controller::onLoginError:" << (request ? request->data() : QVariant());
    logout();
    emit error();
    // A refused or failed token request (the transfer fails on an error
    // status) is a failed sign-in all the same.
    emit loginRequestComplete(false);
    emit loggedin(false);
}

void We7Controller::We7ControllerPrivate::startHandshake()
{
    QList<Parameter> parameters = requiredParameters();
    // The streaming secret isn't sent itself, only hashed together with the session id: for the
    // session "S1" and the secret "abc" the text "S1abc" is hashed.
    parameters << Parameter {QStringLiteral("handshakeHash"), md5Hex(sessionId + streamingSecret)}
               << Parameter {QStringLiteral("sessionId"), sessionId} << detailMedium;
    // Sent by send() and not by get(), because a failure has its own slot, onHandshakeError().
    RPCRequest* request
        = send(baseURL + QStringLiteral("/api/0.1/streaming/handshake?") + We7::join(parameters),
               QByteArray(), new We7::JSONProcessor);
    connect(request, &RPCRequest::complete, this,
            &We7ControllerPrivate::onHandshakeRequestComplete);
    connect(request, &RPCRequest::timeoutOrError, this, &We7ControllerPrivate::onHandshakeError);
}

void We7Controller::We7ControllerPrivate::onHandshakeRequestComplete(int)
{
    RPCRequest* request = takeRequest();
    const QVariantMap answer = request ? request->data().toMap() : QVariantMap();
    // The local time is taken as the server's time is read, so the pair gives getUrlForTrack() the
    // offset between the two clocks. The offset includes the time the answer took to travel.
    localHandshakeTime = qint64(We7::msecsSinceEpoch());
    bool ok = false;
    // A handshakeTime that is missing or not a number counts as 0.
    serverHandshakeTime = answer.value(QStringLiteral("handshakeTime")).toLongLong(&ok);
    if (!ok)
        serverHandshakeTime = 0;
    privateKey = answer.value(QStringLiteral("privateKey")).toString();
    emit loginRequestComplete(loggedIn());
    emit loggedin(loggedIn());
}

void We7Controller::We7ControllerPrivate::onHandshakeError()
{
    RPCRequest* request = takeRequest();
    qWarning() << "We7Controller::onHandshakeError:" << (request ? request->data() : QVariant());
    emit error();
}

void We7Controller::We7ControllerPrivate::onError()
{
    RPCRequest* request = takeRequest();
    qWarning() << "We7Controller::onError:" << (request ? request->data() : QVariant());
    emit error();
}

// Completions of the catalogue calls.

namespace {
// A null request gives an empty map, so the completions below then emit empty values. The map is
// returned by value and doesn't depend on the request, which takeRequest() has already marked for
// deletion.
QVariantMap dataOf(RPCRequest* request)
{
    return request ? request->data().toMap() : QVariantMap();
}
}

// The id goes out with the data, because several requests may run at once and a listener has to
// tell which one was answered.
void We7Controller::We7ControllerPrivate::onGetPlaylistComplete(int)
{
    const QVariantMap data = dataOf(takeRequest());
    emit playlist(data.value(QStringLiteral("id")).toString(),
                  data.value(QStringLiteral("data")).toMap());
}

void We7Controller::We7ControllerPrivate::onGetChartInfoComplete(int)
{
    const QVariantMap data = dataOf(takeRequest());
    emit chartInformation(data.value(QStringLiteral("id")).toString(),
                          data.value(QStringLiteral("data")).toList());
}

// Reads the same key as onGetRadioComplete(). The slots are separate because only the signal tells
// a listener which of the two lists arrived; the two album slots below are a pair of the same
// kind.
void We7Controller::We7ControllerPrivate::onDecadeRadioComplete(int)
{
    emit decadeRadioChanged(dataOf(takeRequest()).value(QStringLiteral("radioStation")).toList());
}

void We7Controller::We7ControllerPrivate::onGetRadioComplete(int)
{
    emit featuredRadioChanged(dataOf(takeRequest()).value(QStringLiteral("radioStation")).toList());
}

void We7Controller::We7ControllerPrivate::onGetTopArtistsComplete(int)
{
    emit myTopArtistsChanged(dataOf(takeRequest()).value(QStringLiteral("artists")).toList());
}

void We7Controller::We7ControllerPrivate::onGetRecentReleasesComplete(int)
{
    emit recentReleasesChanged(dataOf(takeRequest()).value(QStringLiteral("albums")).toList());
}

void We7Controller::We7ControllerPrivate::onGetTopAlbumsComplete(int)
{
    emit myTopAlbumsChanged(dataOf(takeRequest()).value(QStringLiteral("albums")).toList());
}

void We7Controller::We7ControllerPrivate::onGetTopTracksComplete(int)
{
    emit myTopTracksChanged(dataOf(takeRequest()).value(QStringLiteral("data")).toList());
}

void We7Controller::We7ControllerPrivate::onGetStationComplete(int)
{
    const QVariantMap data = dataOf(takeRequest());
    emit station(data.value(QStringLiteral("id")).toString(),
                 data.value(QStringLiteral("data")).toMap());
}

// The parsed answer goes on whole, without a key being picked from it. The three slots that follow
// do the same, and a null request gives an invalid QVariant.
void We7Controller::We7ControllerPrivate::onGetGenresComplete(int)
{
    RPCRequest* request = takeRequest();
    emit genres(request ? request->data() : QVariant());
}

void We7Controller::We7ControllerPrivate::onGetUserPlaylistsComplete(int)
{
    RPCRequest* request = takeRequest();
    emit userPlaylists(request ? request->data() : QVariant());
}

void We7Controller::We7ControllerPrivate::onGetUserRadioStationsComplete(int)
{
    RPCRequest* request = takeRequest();
    emit userRadioStations(request ? request->data() : QVariant());
}

void We7Controller::We7ControllerPrivate::onGetFeaturedRadioStationsComplete(int)
{
    RPCRequest* request = takeRequest();
    emit featuredRadioStations(request ? request->data() : QVariant());
}

// Emitted on the controller itself and not on the private object, as onGetAlbumComplete() does
// too.
void We7Controller::We7ControllerPrivate::onGetArtistAlbumsComplete(int)
{
    emit q->artistChanged(dataOf(takeRequest()).value(QStringLiteral("data")).toList());
}

void We7Controller::We7ControllerPrivate::onGetAlbumComplete(int)
{
    // The tracks lie two levels down, under "data" and then "tracks". If either level is missing
    // the conversions give an empty list, and the signal still goes out.
    emit q->albumChanged(dataOf(takeRequest())
                             .value(QStringLiteral("data"))
                             .toMap()
                             .value(QStringLiteral("tracks"))
                             .toList());
}

void We7Controller::We7ControllerPrivate::onGetTrackInfoComplete(int)
{
    const QVariantMap data = dataOf(takeRequest());
    const QString id = data.value(QStringLiteral("id")).toString();
    const QVariantMap info = data.value(QStringLiteral("data")).toMap();
    // Kept so that getTrackInformation() can answer the next call for this id without a request.
    // logout() leaves the cache as it is.
    trackInfoCache.insert(id, info);
    emit trackInformation(id, info);
}

void We7Controller::We7ControllerPrivate::onGetUrlForTrackComplete(int)
{
    const QVariantMap data = dataOf(takeRequest());
    emit urlForTrack(data.value(QStringLiteral("id")).toString(),
                     data.value(QStringLiteral("url")).toString());
}

void We7Controller::We7ControllerPrivate::onGetSearchComplete(int)
{
    RPCRequest* request = takeRequest();
    if (!request)
        return;
    // An answer to an earlier search term is dropped.
    if (request->property("searchTerm").toString() != searchTerm)
        return;
    const QVariantMap data = request->data().toMap();
    // The mark was put on the request when it was sent. It has to travel with the request, as
    // first and later pages come back through this same slot.
    if (request->property("searchMore").toBool())
        emit moreSearch(data);
    else
        emit q->search(data, searchType);
}

void We7Controller::We7ControllerPrivate::onGetUserInfoComplete(int)
{
    takeRequest();
}

void We7Controller::We7ControllerPrivate::onPlaylistEditComplete(int)
{
    // Nobody is told of a playlist edit that worked; the request still
    // goes (it was leaked on every success).
    takeRequest();
}

// Requests the page at searchOffset for the current term and category. The limit parameter holds
// the page's start and end: after getSearch() the first request sends "0,25" and the next one
// "25,50".
void We7Controller::We7ControllerPrivate::doSearch(bool more)
{
    if (searchTerm.isEmpty())
        return;
    const QList<Parameter> parameters {
        imageSizes,
        {QStringLiteral("type"), searchType},
        {QStringLiteral("limit"),
         QStringLiteral("%1,%2").arg(searchOffset).arg(searchOffset + SEARCH_PAGE)},
        {QStringLiteral("query"), encoded(searchTerm)},
        detailMedium};
    // Moved on at sending and not at the answer, so a further call asks for the following page
    // even while this one is still under way.
    searchOffset += SEARCH_PAGE;
    RPCRequest* request = get(QStringLiteral("/api/0.1/search"), parameters,
                              new We7::SearchProcessor, &We7ControllerPrivate::onGetSearchComplete);
    // onGetSearchComplete() reads both properties, so they must be set before control returns to
    // the event loop, where the answer arrives.
    request->setProperty("searchTerm", searchTerm);
    request->setProperty("searchMore", more);
    emit q->searchCategoryChanged(searchType);
}

// The controller.

We7Controller* We7Controller::instance()
{
    // Built on the first call and not deleted here, so callers share one sign-in, one search and
    // one track cache.
    static We7Controller* static_controller = new We7Controller;
    return static_controller;
}

We7Controller::We7Controller()
    : d(new We7ControllerPrivate(this))
{
    // Many results are emitted on d while callers hold the controller, so the signals of the two
    // objects are tied together here.
    proxySignals(d, this);
}

// d was made as a child QObject of the controller and goes with it.
We7Controller::~We7Controller() = default;

void We7Controller::login(const QString& username, const QString& password)
{
    // If this user is signed in already, both signals are emitted within this call and no request
    // is sent. Listeners must therefore be connected before login() is called.
    if (d->loggedIn() && d->userName == username) {
        emit loginRequestComplete(true);
        emit loggedin(true);
        return;
    }
    d->userName = username;
    // The user name and password are typed text and so pass through encoded(): "p&q" is sent as
    // "p%26q" and can't start a new parameter.
    const QList<Parameter> parameters {{QStringLiteral("grant_type"), QStringLiteral("password")},
                                       {QStringLiteral("client_id"), d->oauthClientId},
                                       {QStringLiteral("client_secret"), d->oauthClientSecret},
                                       {QStringLiteral("username"), encoded(username)},
                                       {QStringLiteral("password"), encoded(password)},
                                       detailMedium};
    RPCRequest* request
        = d->send(d->baseSecURL + QStringLiteral("/oauth/2/token?") + We7::join(parameters),
                  QByteArray(), new We7::JSONProcessor);
    // Both signals go to slots of d, where takeRequest() deletes the request whichever way it
    // ends.
    connect(request, &RPCRequest::complete, d, &We7ControllerPrivate::onLoginRequestComplete);
    connect(request, &RPCRequest::timeoutOrError, d, &We7ControllerPrivate::onLoginError);
}

void We7Controller::logout()
{
    d->logout();
}

bool We7Controller::loggedIn() const
{
    return d->loggedIn();
}

// Read when the answer to a token request arrives, so a change made while a sign-in is under way
// still counts for it. It doesn't start a handshake for a session that already exists.
void We7Controller::setHandshakeRequired(bool required)
{
    d->handshakeRequired = required;
}

QString We7Controller::lastError() const
{
    return QString();
}

QVariantMap We7Controller::getCookies() const
{
    QVariantMap cookies;
    // These are the cookies the jar would send to the sign-in host. Of two with the same name the
    // later one in the jar's list stays, since insert() replaces the value.
    for (const QNetworkCookie& cookie : nam()->cookieJar()->cookiesForUrl(QUrl(d->baseSecURL))) {
        cookies.insert(QString::fromLatin1(cookie.name()), cookie.value());
    }
    return cookies;
}

void We7Controller::refreshUserInfo()
{
    // The last argument asks for a signed request, which uses the access token, so the user should
    // be signed in. The calls for the user's playlists and stations and for a track's URL pass it
    // too.
    d->get(QStringLiteral("/api/0.1/user/userInfo"), {detailMedium}, new We7::JSONProcessor,
           &We7ControllerPrivate::onGetUserInfoComplete, true);
}

void We7Controller::getPlaylist(const QString& id) const
{
    d->get(QStringLiteral("/api/0.1/playlistsInfo"),
           {imageSizes, {QStringLiteral("ids"), id}, detailMedium}, new We7::PlaylistProcessor(id),
           &We7ControllerPrivate::onGetPlaylistComplete);
}

void We7Controller::getChartInformation(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {imageSizes, {CHART_NAME, name}, detailMedium},
           new We7::ChartInfoProcessor(name), &We7ControllerPrivate::onGetChartInfoComplete);
}

// This call and the five after it use the same chartInfo path as getChartInformation(). What sets
// them apart is the processor that reads the answer and the slot whose signal carries it.
void We7Controller::getDecadeRadio(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {{CHART_NAME, name}, imageSizes, detailMedium},
           new We7::RadioInfoProcessor, &We7ControllerPrivate::onDecadeRadioComplete);
}

void We7Controller::getFeaturedRadio(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {{CHART_NAME, name}, imageSizes, detailMedium},
           new We7::RadioInfoProcessor, &We7ControllerPrivate::onGetRadioComplete);
}

void We7Controller::getTopArtists(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {{CHART_NAME, name}, imageSizes, detailMedium},
           new We7::ArtistProcessor, &We7ControllerPrivate::onGetTopArtistsComplete);
}

void We7Controller::getRecentReleases(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {{CHART_NAME, name}, imageSizes, detailLow},
           new We7::AlbumInfoProcessor, &We7ControllerPrivate::onGetRecentReleasesComplete);
}

void We7Controller::getTopAlbums(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {{CHART_NAME, name}, imageSizes, detailLow},
           new We7::AlbumInfoProcessor, &We7ControllerPrivate::onGetTopAlbumsComplete);
}

void We7Controller::getTopTracks(const QString& name) const
{
    d->get(QStringLiteral("/api/0.1/chartInfo"), {{CHART_NAME, name}, detailMedium, imageSizes},
           new We7::TracksInfoProcessor(name), &We7ControllerPrivate::onGetTopTracksComplete);
}

void We7Controller::getStation(const QString& ident) const
{
    d->get(QStringLiteral("/api/0.1/radio/getStation"),
           {imageSizes, detailMedium, {QStringLiteral("stationIdent"), ident}},
           new We7::StationProcessor(ident), &We7ControllerPrivate::onGetStationComplete);
}

void We7Controller::getGenres() const
{
    d->get(QStringLiteral("/api/0.1/genresInfo"),
           {imageSizes, detailMedium, {QStringLiteral("ids"), GENRE_IDS}}, new We7::JSONProcessor,
           &We7ControllerPrivate::onGetGenresComplete);
}

void We7Controller::getUserPlaylists() const
{
    d->get(QStringLiteral("/api/0.1/userPlaylistsInfo"), {imageSizes, detailMedium},
           new We7::JSONProcessor, &We7ControllerPrivate::onGetUserPlaylistsComplete, true);
}

void We7Controller::getUserRadioStations() const
{
    d->get(QStringLiteral("/api/0.1/radio/userStations"), {imageSizes, detailMedium},
           new We7::JSONProcessor, &We7ControllerPrivate::onGetUserRadioStationsComplete, true);
}

void We7Controller::getFeaturedRadioStations() const
{
    d->get(QStringLiteral("/api/0.1/radio/featuredStations"), {imageSizes, detailMedium},
           new We7::JSONProcessor, &We7ControllerPrivate::onGetFeaturedRadioStationsComplete);
}

void We7Controller::getArtistAlbumList(QVariant ids)
{
    // The path is a template for get(): "%1" takes the query and "%2" the ids. The ids must
    // convert to a string; a variant that can't, such as a map, gives an empty value.
    d->get(QStringLiteral("/api/0.1/artistsInfo?%1&ids=%2"), {imageSizes, detailFull},
           new We7::ArtistsInfoProcessor, &We7ControllerPrivate::onGetArtistAlbumsComplete, false,
           ids.toString());
}

void We7Controller::getAlbumList(QVariant ids)
{
    d->get(QStringLiteral("/api/0.1/albumsInfo?%1&ids=%2"), {imageSizes, detailMedium},
           new We7::AlbumProcessor, &We7ControllerPrivate::onGetAlbumComplete, false,
           ids.toString());
}

void We7Controller::getTrackInformation(const QString& id) const
{
    // A cached track is reported within this call, before it returns, while others are reported
    // when the answer arrives; callers must be ready for both. The cast is there because this
    // method is const and the signal isn't.
    const auto cached = d->trackInfoCache.constFind(id);
    if (cached != d->trackInfoCache.constEnd()) {
        emit const_cast<We7Controller*>(this)->trackInformation(id, cached.value());
        return;
    }
    d->get(QStringLiteral("/api/0.1/tracksInfo"),
           {imageSizes, detailMedium, {QStringLiteral("ids"), id}}, new We7::TrackInfoProcessor(id),
           &We7ControllerPrivate::onGetTrackInfoComplete);
}

void We7Controller::appendToPlaylist(QString playlistId, QStringList trackIds)
{
    // The null slot means that a successful edit raises no signal, while a failed one ends in
    // onError(). The track ids travel as one value: "5" and "8" become "5,8".
    d->get(QStringLiteral("/api/0.1/addToPlaylist"),
           {{QStringLiteral("playlistId"), playlistId},
            detailMedium,
            {QStringLiteral("trackIds"), trackIds.join(QLatin1Char(','))}},
           new We7::AddToPlaylistProcessor(playlistId), nullptr);
}

void We7Controller::createPlaylist(QString name, QString description, QStringList trackIds)
{
    QList<Parameter> parameters {{QStringLiteral("playlistName"), name}, detailMedium};
    // An empty description or track list is left out of the query and not sent as an empty
    // parameter.
    if (!description.isEmpty())
        parameters << Parameter {QStringLiteral("playlistDescription"), description};
    if (!trackIds.isEmpty())
        parameters << Parameter {QStringLiteral("trackIds"), trackIds.join(QLatin1Char(','))};
    d->get(QStringLiteral("/api/0.1/createPlaylist"), parameters, new We7::CreatePlaylistProcessor,
           nullptr);
}

// Needs a finished handshake, since the private key and both handshake times come from it, and a
// session id from the sign-in. The answer is reported by urlForTrack().
void We7Controller::getUrlForTrack(const QString& trackId) const
{
    // The server's clock as the client estimates it now.
    const quint64 expected
        = We7::msecsSinceEpoch() - quint64(d->localHandshakeTime) + quint64(d->serverHandshakeTime);
    // If the handshake brought the server time 5000 at the local time 2000, a call at the local
    // time 2600 expects the server at 5600.
    const QString expectedText = QString::number(expected);
    // The hash joins the track id, the expected time, the private key and the streaming secret in
    // this order. The last two aren't sent themselves. The request must carry the very text of the
    // time that was hashed, so expectedText serves for both.
    const QString streamHash = md5Hex(trackId + expectedText + d->privateKey + d->streamingSecret);
    d->get(
        QStringLiteral("/api/0.1/streaming/streamInfo"),
        {{QStringLiteral("trackId"), trackId},
         {QStringLiteral("serverHandshakeTime"), QString::number(quint64(d->serverHandshakeTime))},
         {QStringLiteral("expectedServerTime"), expectedText},
         {QStringLiteral("streamHash"), streamHash},
         {QStringLiteral("sessionId"), d->sessionId},
         {QStringLiteral("playSource"), QStringLiteral("TRACK")},
         detailMedium},
        new We7::TrackUrlProcessor(trackId), &We7ControllerPrivate::onGetUrlForTrackComplete, true);
}

void We7Controller::getSearch(const QString& term, const QString& category) const
{
    // An empty term is ignored and leaves the former search in place, so searchMore() still
    // continues that one.
    if (term.isEmpty())
        return;
    // doSearch() reads these three values, so they are set first. A new term also makes
    // onGetSearchComplete() drop answers to the former one that are still to come.
    d->searchTerm = term;
    d->searchType = category;
    d->searchOffset = 0;
    d->doSearch(false);
}

// Continues the last getSearch() with its term and category, from the offset doSearch() left
// behind. Before the first search the term is empty and no request is sent.
void We7Controller::searchMore() const
{
    d->doSearch(true);
}
