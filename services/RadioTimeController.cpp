/*
 * Builds TuneIn request URLs, sends them through one network access manager and turns the answers
 * into signals, cached data or response objects. Account, genre, preset and stream requests end in
 * a slot of RadioTimeControllerPrivate, which takes the reply from sender() and parses or logs it.
 * Search, browse and describe hand the caller a shared RadioTimeResponse instead. Sign-in takes
 * two requests: auth first, then join once auth has answered with status 200. The serial, the
 * password and the signed-in flag live in the private object and are shared by these flows.
 */
#include "RadioTimeController.h"

#include "M3UPlaylist.h"
#include "RadioTimeControllerPrivate.h"
#include "RadioTimeOutlineParser.h"
#include "ReplyLimits.h"
#include "ServiceSettings.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>

#include <algorithm>

namespace {
const QString PASSWORD_MASK = QStringLiteral("********");
const QString FORMATS = QStringLiteral("&formats=mp3,aac");
const QString RENDER_JSON = QStringLiteral("&render=json");
// In seconds, compared with "less than": a description aged 240 is still served, one aged 241 is
// fetched again.
constexpr int DESCRIBE_MAX_AGE = 241;
}

RadioTimeControllerPrivate::RadioTimeControllerPrivate(
    RadioTimeController* controller, bool logging)
    : QObject(controller)
    , controller(controller)
    , logger(logging)
{
    host = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST);
    secureHost
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST);
    partnerId
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_PARTNER_ID);
    timeoutMs = Settings::getValue<int>(Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT);
    maxBytes
        = Settings::getValue<qint64>(Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES);
    connect(&manager, &QNetworkAccessManager::sslErrors, this,
        &RadioTimeControllerPrivate::onSSLErrors);
}

QString RadioTimeControllerPrivate::encoded(const QString& value)
{
    // From the UTF-8 bytes, every reserved character escaped: "+" would
    // read as a space, "&" and "#" would end the value.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString RadioTimeControllerPrivate::scrub(QString text) const
{
    // The password as typed, and as every rendering of a URL shows it
    // (Qt's error texts name the account URL with its query).
    QStringList forms;
    if (!password.isEmpty())
        forms << password << encoded(password);
    // QUrl itself renders the password in several formattings, since a text may carry any of them.
    // For "a b" the forms include "a%20b" and "a b"; mid(2) cuts off the "x=" that only serves to
    // make a query item.
    QUrl probe;
    probe.setQuery(QStringLiteral("x=") + encoded(password), QUrl::StrictMode);
    for (QUrl::ComponentFormattingOptions option :
        { QUrl::ComponentFormattingOptions(QUrl::PrettyDecoded),
            QUrl::ComponentFormattingOptions(QUrl::FullyEncoded),
            QUrl::ComponentFormattingOptions(QUrl::FullyDecoded),
            QUrl::ComponentFormattingOptions(QUrl::DecodeReserved),
            QUrl::ComponentFormattingOptions(QUrl::EncodeUnicode) })
        forms << probe.query(option).mid(2);
    // An empty form would match between all characters of the text and scatter masks through it.
    forms.removeAll(QString());
    // Longest first, because a shorter form can be part of a longer one: with the password "a%",
    // replacing "a%" before "a%25" would leave a stray "25" behind the mask.
    std::sort(forms.begin(), forms.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& form : forms) {
        if (!form.isEmpty())
            text.replace(form, PASSWORD_MASK);
    }
    // And whatever a URL rendering made of it between "password=" and the
    // next item.
    static const QRegularExpression item(QStringLiteral("(password=)[^&\\s\"']*"));
    text.replace(item, QStringLiteral("\\1") + PASSWORD_MASK);
    return text;
}

QNetworkReply* RadioTimeControllerPrivate::get(const QUrl& url, bool agent)
{
    ++requestCount;
    logger.line() << "TuneIn request number " << requestCount;
    QNetworkRequest request(url);
    if (agent)
        RadioTimeController::addAgentHeader(request);
    // Qt delivers the reply's signals from the event loop, so callers still have time to connect
    // to finished() after this returns.
    QNetworkReply* reply = manager.get(request);
    ReplyLimits::apply(reply, timeoutMs, maxBytes);
    return reply;
}

// Deletion goes through deleteLater, so the response outlives the signal handler in which its last
// reference is dropped, as can happen when describe's failure handler removes the cache entry.
QSharedPointer<RadioTimeResponse> RadioTimeControllerPrivate::request(const QString& url)
{
    return QSharedPointer<RadioTimeResponse>(
        new RadioTimeResponse(get(QUrl(url, QUrl::TolerantMode))), &QObject::deleteLater);
}

// Only the partner id and the item values are encoded; the command and the item names go in as
// they are and must already be fit for a URL. A username "a&b" becomes "&username=a%26b", and
// strict parsing then takes the escapes as written.
QUrl RadioTimeControllerPrivate::accountUrl(
    const QString& command, const QList<QPair<QString, QString>>& items) const
{
    QString text = QStringLiteral("https://") + secureHost
        + QStringLiteral("/Account.ashx?partnerid=") + encoded(partnerId)
        + QStringLiteral("&c=") + command;
    for (const auto& item : items)
        text += QLatin1Char('&') + item.first + QLatin1Char('=') + encoded(item.second);
    return QUrl(text, QUrl::StrictMode);
}

// Schedules the deletion up front, so each early return in a handler releases the reply; the
// object stays readable until control is back in the event loop. sender() is set only while a slot
// runs from a signal, so the handlers must not be called directly.
QNetworkReply* RadioTimeControllerPrivate::takeReply()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply)
        reply->deleteLater();
    return reply;
}

void RadioTimeControllerPrivate::onSSLErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Certificates are checked: an error fails the request (its flow reports
    // false); ignoring them would let anyone on the path read and forge the
    // account requests.
    qWarning() << "onSSLErrors" << "got SSL errors for:" << scrub(reply->url().toString());
    for (const QSslError& error : errors) {
        qWarning() << error.errorString();
        if (!error.certificate().isNull())
            qWarning() << "onSSLErrors" << "\tcertificate:"
                       << error.certificate().subjectInfo(QSslCertificate::CommonName).join(", ");
    }
}

// First step of sign-in. A failure here ends the flow with signInCompleted(false); success emits
// nothing yet, because the answer to join decides the result.
void RadioTimeControllerPrivate::onAuthFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onAuthFinished";
    if (reply->error() != QNetworkReply::NoError) {
        logger.line() << "TuneIn onAuthFinished() network error: " << scrub(reply->errorString());
        emit controller->signInCompleted(false);
        return;
    }
    RadioTimeOutlineParser parser;
    if (!parser.parse(reply->readAll())) {
        logger.line() << "TuneIn onAuthFinished() failed parsing OPML";
        emit controller->signInCompleted(false);
        return;
    }
    if (parser.status() != 200) {
        logger.line() << "TuneIn onAuthFinished() unexpected status " << parser.status();
        emit controller->signInCompleted(false);
        return;
    }
    logger.line() << "TuneIn onAuthFinished() ok";
    // Unset values are left out rather than sent empty. The name and password were stored by
    // signIn; the serial is there only if setSerial supplied one.
    QList<QPair<QString, QString>> items;
    if (!username.isEmpty())
        items.append({ QStringLiteral("username"), username });
    if (!password.isEmpty())
        items.append({ QStringLiteral("password"), password });
    if (!serial.isEmpty())
        items.append({ QStringLiteral("serial"), serial });
    QNetworkReply* join = get(accountUrl(QStringLiteral("join"), items), false);
    connect(join, &QNetworkReply::finished, this, &RadioTimeControllerPrivate::onSignInFinished);
}

// Second step of sign-in. The flag drops first and rises only on a parsed answer with status 200,
// so the single emit at the end reports every outcome.
void RadioTimeControllerPrivate::onSignInFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onSignInFinished";
    signedIn = false;
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "onSignInFinished(): network error " << scrub(reply->errorString());
    } else {
        RadioTimeOutlineParser parser;
        if (!parser.parse(reply->readAll())) {
            qWarning() << "onSignInFinished(): failed to parse OPML";
        } else if (parser.status() == 200) {
            signedIn = true;
            logger.line() << "onSignInFinished" << " ok";
        } else {
            logger.line() << "onSignInFinished(): got OPML status " << parser.status();
        }
    }
    emit controller->signInCompleted(signedIn);
}

// Answers testSignedIn. Clearing the flag first means each early return leaves the controller
// signed out.
void RadioTimeControllerPrivate::onQueryFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onQueryFinished";
    signedIn = false;
    if (reply->error() != QNetworkReply::NoError) {
        logger.line() << "network error";
        emit controller->signInCompleted(false);
        return;
    }
    RadioTimeOutlineParser parser;
    if (!parser.parse(reply->readAll())) {
        logger.line() << "unable to parse";
        emit controller->signInCompleted(false);
        return;
    }
    if (parser.status() != 200) {
        logger.line() << "bad status";
        emit controller->signInCompleted(false);
        return;
    }
    // A status of 200 is not enough: the answer can still carry this fault code, which counts as
    // signed out.
    if (parser.faultCode() == QLatin1String("validation.deviceNotAssociated")) {
        logger.line() << "device not associated";
        emit controller->signInCompleted(false);
        return;
    }
    signedIn = true;
    logger.line() << "sign in OK";
    emit controller->signInCompleted(true);
}

void RadioTimeControllerPrivate::onSignOutFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onSignOutFinished";
    if (reply->error() != QNetworkReply::NoError) {
        logger.line() << "TuneIn onSignOutFinished() network error: "
                      << scrub(reply->errorString());
        emit controller->signOutCompleted(false);
        return;
    }
    RadioTimeOutlineParser parser;
    if (!parser.parse(reply->readAll())) {
        logger.line() << "TuneIn onSignOutFinished() failed to parse OPML";
        emit controller->signOutCompleted(false);
        return;
    }
    if (parser.status() != 200) {
        logger.line() << "TuneIn onSignOutFinished() got unexpected status: " << parser.status();
        emit controller->signOutCompleted(false);
        return;
    }
    logger.line() << "TuneIn onSignOutFinished() ok";
    // Cleared only on a confirmed sign-out; after a failure the flag keeps its value.
    signedIn = false;
    emit controller->signOutCompleted(true);
}

void RadioTimeControllerPrivate::onGetGenresFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onGetGenresFinished";
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "onGetGenresFinished" << reply->errorString();
        return;
    }
    RadioTimeOutlineParser parser;
    if (!parser.parse(reply->readAll())) {
        qWarning() << "onGetGenresFinished"
                   << "parsing genre data failed";
        return;
    }
    // A repeated guide_id overwrites the earlier name. An outline without one lands under the
    // empty key, which genreFromId never looks up.
    for (const auto& outline : parser.parsedOutlines())
        genres.insert(outline.value(QStringLiteral("guide_id")),
            outline.value(QStringLiteral("text")));
    // Set only after a complete parse, so a failed fetch can be repeated by calling fetchGenres
    // again.
    genresFetched = true;
}

void RadioTimeControllerPrivate::onPresetFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onPresetFinished";
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "onPresetFinished"
                   << "Retrieving setting preset: " << reply->errorString();
        return;
    }
    // The outcome goes to the log alone: no signal follows a preset change.
    logger.line() << reply->readAll();
}

void RadioTimeControllerPrivate::onFetchStreamFinished()
{
    QNetworkReply* reply = takeReply();
    logger.line() << "onFetchStreamFinished";
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Retrieving stream URLs failed" << reply->errorString();
        return;
    }
    auto* playlist = new M3UPlaylist;
    // The track comes from the property that fetchStreamUrls set on the reply, so answers arriving
    // in another order still match their tracks.
    playlist->setTrackId(TrackId(reply->property("track").toString(), false));
    // Connected before parseString, so a result emitted during that call is not missed.
    connect(playlist, &M3UPlaylist::parseComplete, this,
        &RadioTimeControllerPrivate::parseM3UPlaylistComplete);
    // Only the bytes before the first NUL count: "ab\0cd" is parsed as "ab". Without a NUL,
    // indexOf gives -1 and the whole answer is used.
    const QByteArray bytes = reply->readAll();
    const int nul = bytes.indexOf('\0');
    playlist->parseString(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));
}

// Passes the result on and disposes of the playlist, which was created without a parent.
// deleteLater is needed because the playlist is still emitting the signal that runs this slot.
void RadioTimeControllerPrivate::parseM3UPlaylistComplete(TrackId track, QStringList urls)
{
    emit controller->parseM3UPlaylistComplete(track, urls);
    if (QObject* playlist = sender())
        playlist->deleteLater();
}

namespace {

RadioTimeController* theController = nullptr;

// The controller's network manager runs a thread that only its destruction
// ends: left to the end of the process it went on working while the
// libraries' globals were destroyed and crashed the exit. The controller
// therefore goes with the application object.
void deleteController()
{
    delete theController;
    theController = nullptr;
}

}

RadioTimeController* RadioTimeController::instance()
{
    if (!theController) {
        theController = new RadioTimeController(
            QCoreApplication::arguments().contains(QStringLiteral("tuneinlogging")));
        // The post routine runs when the application object is destroyed; without such an object
        // there is nothing to tie the controller to. After deleteController the pointer is null,
        // so another call would create a new controller.
        if (QCoreApplication::instance())
            qAddPostRoutine(deleteController);
    }
    return theController;
}

// The private object becomes a QObject child of this one and is deleted with it, hence the
// defaulted destructor.
RadioTimeController::RadioTimeController(bool logging)
    : d(new RadioTimeControllerPrivate(this, logging))
{
}

RadioTimeController::~RadioTimeController() = default;

QString RadioTimeController::partnerID() const
{
    return d->partnerId;
}

QString RadioTimeController::serial() const
{
    return d->serial;
}

bool RadioTimeController::isSignedIn() const
{
    return d->signedIn;
}

void RadioTimeController::setSerial(const QString& serial)
{
    d->logger.line() << "setSerial" << " serial: " << serial;
    d->serial = serial;
    d->signedIn = false;
}

void RadioTimeController::clearSerial()
{
    d->serial.clear();
    d->signedIn = false;
}

void RadioTimeController::addAgentHeader(QNetworkRequest& request)
{
    request.setRawHeader("User-Agent", "OrvaneDTC 1.0");
}

// An empty argument selects the stored serial. The result starts with "&" and so must follow a
// path that already holds a "?".
QString RadioTimeController::credentialString(const QString& serial) const
{
    return QStringLiteral("&partnerId=") + d->partnerId + QStringLiteral("&serial=")
        + RadioTimeControllerPrivate::encoded(serial.isEmpty() ? d->serial : serial);
}

// With the path "/Describe.ashx?c=genres" this gives the host, the path, then "&partnerId=",
// "&serial=" and "&formats=mp3,aac", in that order. Values inside the path must be encoded by the
// caller.
QString RadioTimeController::makeUrl(const QString& path, const QString& serial) const
{
    d->logger.line() << "makeUrl" << " path: " << path << " serial: " << serial;
    return QStringLiteral("http://") + d->host + path + credentialString(serial) + FORMATS;
}

QString RadioTimeController::makeSecureUrl(const QString& path) const
{
    d->logger.line() << "makeSecureUrl" << " path: " << path;
    return QStringLiteral("https://") + d->secureHost + path + credentialString(QString())
        + FORMATS;
}

void RadioTimeController::signIn(const QString& username, const QString& password)
{
    // The password itself never reaches the log.
    d->logger.line() << "signIn" << " uname: " << username << " pw: " << PASSWORD_MASK;
    if (username.isEmpty() || password.isEmpty()) {
        // Emitted before signIn returns and without a request, so receivers have to be connected
        // beforehand.
        emit signInCompleted(false);
        return;
    }
    // Kept for the join request; scrub also needs the password, so it must be stored before a
    // reply can be logged.
    d->username = username;
    d->password = password;
    QNetworkReply* reply = d->get(d->accountUrl(QStringLiteral("auth"),
        { { QStringLiteral("username"), username }, { QStringLiteral("password"), password } }));
    connect(reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onAuthFinished);
}

void RadioTimeController::testSignedIn()
{
    if (d->serial.isEmpty()) {
        emit signInCompleted(false);
        return;
    }
    QNetworkReply* reply = d->get(
        d->accountUrl(QStringLiteral("query"), { { QStringLiteral("serial"), d->serial } }));
    connect(reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onQueryFinished);
}

void RadioTimeController::signOut()
{
    d->logger.line() << "signOut";
    QNetworkReply* reply = d->get(
        d->accountUrl(QStringLiteral("drop"), { { QStringLiteral("serial"), d->serial } }));
    connect(reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onSignOutFinished);
}

QSharedPointer<RadioTimeResponse> RadioTimeController::search(const QString& query)
{
    d->logger.line() << "search" << " query: " << query;
    return d->request(
        makeUrl(QStringLiteral("/Search.ashx?query=") + RadioTimeControllerPrivate::encoded(query),
            QString())
        + RENDER_JSON);
}

// The URL must already contain a query, because the JSON option is appended with "&".
QSharedPointer<RadioTimeResponse> RadioTimeController::browseUrl(const QString& url) const
{
    d->logger.line() << "browseUrl" << " url: " << url;
    return d->request(url + RENDER_JSON);
}

QSharedPointer<RadioTimeResponse> RadioTimeController::browse(
    const QString& id, const QString& serial) const
{
    d->logger.line() << "browse" << " id: " << id << " serial: " << serial;
    return browseUrl(makeUrl(
        QStringLiteral("/Browse.ashx?c=") + RadioTimeControllerPrivate::encoded(id), serial));
}

QSharedPointer<RadioTimeResponse> RadioTimeController::describe(const QString& id)
{
    d->logger.line() << "describe" << " id: " << id;
    const auto cached = d->describeCache.constFind(id);
    if (cached != d->describeCache.constEnd()) {
        if (cached.value()->ageSeconds() < DESCRIBE_MAX_AGE)
            return cached.value();
        d->describeCache.remove(id);
    }
    QSharedPointer<RadioTimeResponse> response = d->request(
        makeUrl(QStringLiteral("/Describe.ashx?id=") + RadioTimeControllerPrivate::encoded(id),
            QString())
        + RENDER_JSON);
    // Stored before the answer arrives, so further calls for the same id can share this request
    // instead of sending their own.
    d->describeCache.insert(id, response);
    // A failed description leaves the cache, so the next describe asks
    // again instead of being served the failure for good.
    QWeakPointer<RadioTimeResponse> weak = response;
    // The weak pointer avoids a cycle: a strong one captured here would be held by the response's
    // own connection and keep the response alive. Comparing it with the entry leaves a newer
    // response for the same id in the cache when an older one fails late.
    connect(response.data(), &RadioTimeResponse::failed, d, [this, id, weak] {
        const auto entry = d->describeCache.constFind(id);
        if (entry != d->describeCache.constEnd() && entry.value() == weak)
            d->describeCache.remove(id);
    });
    return response;
}

// The names arrive later and without a signal; until then genreFromId returns an empty string.
void RadioTimeController::fetchGenres()
{
    d->logger.line() << "fetchGenres";
    if (d->genresFetched)
        return;
    QNetworkReply* reply = d->get(
        QUrl(makeUrl(QStringLiteral("/Describe.ashx?c=genres"), QString()), QUrl::TolerantMode));
    connect(
        reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onGetGenresFinished);
}

QString RadioTimeController::genreFromId(const QString& id) const
{
    if (id.isEmpty())
        return QString();
    const auto found = d->genres.constFind(id);
    if (found != d->genres.constEnd())
        return found.value();
    d->logger.line() << "unknown radiotime genre:" << id;
    return QString();
}

// makeSecureUrl uses the stored serial, so the preset goes to whatever serial is set at the time
// of the call.
void RadioTimeController::addPreset(const QString& id)
{
    d->logger.line() << "addPreset" << " id: " << id;
    QNetworkReply* reply = d->get(QUrl(
        makeSecureUrl(QStringLiteral("/Preset.ashx?c=add&id=")
            + RadioTimeControllerPrivate::encoded(id))
            + RENDER_JSON,
        QUrl::TolerantMode));
    connect(reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onPresetFinished);
}

void RadioTimeController::removePreset(const QString& id)
{
    d->logger.line() << "removePreset" << " preset: " << id;
    QNetworkReply* reply = d->get(QUrl(
        makeSecureUrl(QStringLiteral("/Preset.ashx?c=remove&id=")
            + RadioTimeControllerPrivate::encoded(id))
            + RENDER_JSON,
        QUrl::TolerantMode));
    connect(reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onPresetFinished);
}

// The result arrives through the signal parseM3UPlaylistComplete. A track of another protocol or a
// failed request only produces a warning, so a caller must not wait for the signal
// unconditionally.
void RadioTimeController::fetchStreamUrls(const TrackId& track)
{
    d->logger.line() << "fetchStreamUrls" << " trackId: " << track.toString();
    if (track.protocol() != QLatin1String("TuneIn")) {
        qWarning() << "passed bad TrackId to TuneIn:" << track;
        return;
    }
    QNetworkReply* reply = d->get(QUrl(
        makeUrl(QStringLiteral("/Tune.ashx?id=") + RadioTimeControllerPrivate::encoded(track.id()),
            QString()),
        QUrl::TolerantMode));
    reply->setProperty("track", track.toString());
    connect(
        reply, &QNetworkReply::finished, d, &RadioTimeControllerPrivate::onFetchStreamFinished);
}
