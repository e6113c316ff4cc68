/*
 * Fetches a user's profile, charts and library lists from the Deezer web API and keeps them for
 * the getters. A request leaves through send(); its answer reaches an onGet... slot, is unpacked
 * by deezerUserAnswer() and goes to a take... method, which emits a signal of the public object.
 * The private object listens to those same signals, stores the value and then announces it.
 * Further library pages leave that path: they go out by a more... signal and are not stored. The
 * next-page address kept for each list links one page to the following one.
 */
#include "DeezerUser.h"

#include "DeezerController.h"
#include "DeezerRequest.h"
#include "DeezerUserPrivate.h"
#include "ServiceUrls.h"
#include "util/NetworkUtils.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
// Seconds each retry of a user query may take.
constexpr int DEEZER_USER_TIMEOUT_SECONDS = 3;
constexpr int DEEZER_USER_TOP_TRACKS = 25;
// Stands in the path where a numeric id would, and is also what getLibraryPage() compares with to
// decide about the token.
const QString DEEZER_USER_ME = QStringLiteral("me");

// A value as it may stand in a query or a path segment: an "&", "=", "+",
// "#" or "/" in it would add parameters, cut off the token or change the
// path.
QString deezerUserEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The path must arrive with its values already encoded. An empty path gives the API base itself,
// which takeLibraryAnswer() uses as the measure for next-page addresses.
QUrl deezerUserUrl(const QString& path)
{
    return QUrl(Deezer::apiBase() + path, QUrl::TolerantMode);
}
}

DeezerUser::DeezerUserPrivate::DeezerUserPrivate(DeezerUser* q)
    : QObject(q)
    , q(q)
{
    // These connections are made while the public object is being constructed, ahead of those of
    // its users. Qt calls directly connected slots in the order of connection, so the value is
    // stored before an outside listener of the same signal runs.
    connect(q, &DeezerUser::userInformationChanged, this, &DeezerUserPrivate::gotUserInformation);
    connect(q, &DeezerUser::userTopTracksChanged, this, &DeezerUserPrivate::onUserTopTracks);
    connect(q, &DeezerUser::userPlaylistsChanged, this, &DeezerUserPrivate::onUserPlaylists);
    connect(q, &DeezerUser::userAlbumsChanged, this, &DeezerUserPrivate::onUserAlbums);
    connect(q, &DeezerUser::userArtistsChanged, this, &DeezerUserPrivate::onUserArtists);
    connect(q, &DeezerUser::myMusicTracksChanged, this, &DeezerUserPrivate::onUserTracks);
}

// Starts six independent requests whose answers may come in any order. Until a list's answer
// arrives, its getter still returns what was stored before, even if that belongs to another user.
void DeezerUser::DeezerUserPrivate::getUser(const QString& userId)
{
    id = userId;
    getUserInformation2(userId);
    getUserTopTracks(userId);
    getLibraryPage(Library::Playlists, userId, false);
    getLibraryPage(Library::Albums, userId, false);
    getLibraryPage(Library::Artists, userId, false);
    getLibraryPage(Library::Tracks, userId, false);
}

QString DeezerUser::DeezerUserPrivate::query(bool withToken) const
{
    QList<Deezer::Parameter> parameters = Deezer::requiredParameters();
    if (withToken)
        parameters.append({QStringLiteral("access_token"),
                           deezerUserEncoded(DeezerController::instance()->accessToken())});
    return Deezer::join(parameters);
}

RPCRequest* DeezerUser::DeezerUserPrivate::send(const QUrl& url,
                                                void (DeezerUserPrivate::*slot)(int))
{
    auto* request = new RPCRequest(nam()->get(QNetworkRequest(url)), new Deezer::JSONProcessor);
    // Owned here as well: requests still under way when the user object
    // goes have nobody left to delete them.
    request->setParent(this);
    request->setTimeout(DEEZER_USER_TIMEOUT_SECONDS);
    // The slot receives only a status number, so it finds the request and its data through
    // sender().
    connect(request, &RPCRequest::complete, this, slot);
    connect(request, &RPCRequest::timeoutOrError, this, &DeezerUserPrivate::onError);
    return request;
}

// Returns a reference because takeLibraryAnswer() writes the address through it and
// getLibraryPage() reads it. Tracks leaves the switch and takes the final return, so there is a
// result on every path.
QUrl& DeezerUser::DeezerUserPrivate::nextPage(Library list)
{
    switch (list) {
    case Library::Playlists:
        return nextPlaylistsPage;
    case Library::Albums:
        return nextAlbumsPage;
    case Library::Artists:
        return nextArtistsPage;
    case Library::Tracks:
        break;
    }
    return nextTracksPage;
}

void DeezerUser::DeezerUserPrivate::getLibraryPage(Library list, const QString& userId,
                                                   bool fetchMore)
{
    // The handler for Tracks is the starting value; the other cases replace it.
    void (DeezerUserPrivate::*slot)(int) = &DeezerUserPrivate::onGetMyMusicTracksComplete;
    QUrl url;
    if (fetchMore) {
        // A further page uses the stored address unchanged, so userId has no influence on it. The
        // address is empty before the first answer and after the last page; then nothing is sent
        // and no signal follows.
        url = nextPage(list);
        if (url.isEmpty())
            return;
    }
    // Another user's lists are read without the signed-in user's token.
    const bool token = userId == DEEZER_USER_ME;
    const QString user = deezerUserEncoded(userId);
    // Both texts go into one arg() call on purpose. It fills the place markers in a single pass,
    // whereas chained calls would search the inserted text too and take the "%2" of an encoded
    // "%2B" in the token for a marker.
    switch (list) {
    case Library::Playlists:
        slot = &DeezerUserPrivate::onGetUserPlaylistsComplete;
        if (!fetchMore)
            url = deezerUserUrl(QStringLiteral("/user/%2/playlists?%1").arg(query(token), user));
        break;
    case Library::Albums:
        slot = &DeezerUserPrivate::onGetUserAlbums;
        if (!fetchMore)
            url = deezerUserUrl(QStringLiteral("/user/%1/albums?%2").arg(user, query(token)));
        break;
    case Library::Artists:
        slot = &DeezerUserPrivate::onGetUserArtists;
        if (!fetchMore)
            url = deezerUserUrl(QStringLiteral("/user/%1/artists?%2").arg(user, query(token)));
        break;
    case Library::Tracks:
        // This list ignores userId: the path is fixed to "me" and the token is sent in any case.
        if (!fetchMore)
            url = deezerUserUrl(QStringLiteral("/user/me/tracks?%1").arg(query(true)));
        break;
    }
    RPCRequest* request = send(url, slot);
    // Carries the kind of page along with the request; deezerUserAnswer() reads it back, so first
    // and further pages can share a slot.
    request->setProperty("searchMore", fetchMore);
}

// Sends the token whatever the user id is, as the charts request does and the playlists, albums
// and artists requests do not.
void DeezerUser::DeezerUserPrivate::getUserInformation2(QString userId)
{
    send(deezerUserUrl(QStringLiteral("/user/%2?%1").arg(query(true), deezerUserEncoded(userId))),
         &DeezerUserPrivate::onGetUserInformationComplete2);
}

void DeezerUser::DeezerUserPrivate::getUserTopTracks(QString userId)
{
    send(deezerUserUrl(
             QStringLiteral("/user/%1/charts?%2").arg(deezerUserEncoded(userId), query(true))),
         &DeezerUserPrivate::onGetUserTopTracks);
}

void DeezerUser::DeezerUserPrivate::takeLibraryAnswer(Library list, const QVariantMap& answer,
                                                      bool more)
{
    QUrl& next = nextPage(list);
    // Stored before any signal goes out, so a listener that asks for more at once already gets the
    // new address. An answer without "next" gives an empty address, which marks the end of the
    // list.
    next = QUrl(answer.value(QStringLiteral("next")).toString());
    // The next page is fetched as given, token and all: only from the API
    // itself, never from another host or port or a local file.
    if (!next.isEmpty() && !Deezer::isApiUrl(next, deezerUserUrl(QString()))) {
        qWarning() << "DeezerUserPrivate::takeLibraryAnswer: not following a next page at"
                   << ServiceUrls::forLog(next);
        // Clearing the address ends the list here: fetchMore below becomes false and a later
        // request for more returns without sending. The entries of the current page are still
        // delivered.
        next.clear();
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    const bool fetchMore = !next.isEmpty();
    // In each case a first page goes out as a list together with fetchMore and is stored by the
    // slot connected in the constructor. A further page goes out as the bare value, without word
    // of whether another one follows; asking again when none does is harmless, as nothing is sent.
    switch (list) {
    case Library::Playlists:
        if (more)
            emit q->moreUserPlaylists(data);
        else
            emit q->userPlaylistsChanged(data.toList(), fetchMore);
        break;
    case Library::Albums:
        if (more)
            emit q->moreUserAlbums(data);
        else
            emit q->userAlbumsChanged(data.toList(), fetchMore);
        break;
    case Library::Artists:
        if (more)
            emit q->moreUserArtists(data);
        else
            emit q->userArtistsChanged(data.toList(), fetchMore);
        break;
    case Library::Tracks:
        if (more)
            emit q->moreUserTracks(data);
        else
            emit q->myMusicTracksChanged(data.toList(), fetchMore);
        break;
    }
}

void DeezerUser::DeezerUserPrivate::takeChartsAnswer(const QVariantMap& answer)
{
    emit q->userTopTracksChanged(answer.value(QStringLiteral("data")).toList());
}

void DeezerUser::DeezerUserPrivate::takeInformationAnswer(const QVariantMap& answer)
{
    emit q->userInformationChanged(answer);
}

void DeezerUser::DeezerUserPrivate::gotUserInformation(QVariantMap user)
{
    // A key missing from the answer gives an empty text, or 0 for the account type. isLoaded()
    // comes last so that its listeners read the new values.
    userName = user.value(QStringLiteral("name")).toString();
    picture = user.value(QStringLiteral("picture")).toString();
    country = user.value(QStringLiteral("country")).toString();
    accountType = user.value(QStringLiteral("status")).toInt();
    emit q->isLoaded();
}

void DeezerUser::DeezerUserPrivate::onUserTopTracks(QVariantList tracks)
{
    // Cuts from the end, so the first 25 entries stay: 100 become 25, while 10 are left alone. The
    // list is this slot's own copy, and other listeners of the signal still see it whole.
    while (tracks.size() > DEEZER_USER_TOP_TRACKS)
        tracks.removeLast();
    topTracks = tracks;
    emit q->newTopTracks();
}

void DeezerUser::DeezerUserPrivate::onUserPlaylists(QVariantList list, bool fetchMore)
{
    // Replaces the stored list before announcing it, so a listener of newPlaylists() that calls
    // playlists() gets this page. Albums, artists and tracks keep the same order below.
    playlists = list;
    emit q->newPlaylists(fetchMore);
}

void DeezerUser::DeezerUserPrivate::onUserAlbums(QVariantList list, bool fetchMore)
{
    favouriteAlbums = list;
    emit q->newAlbums(fetchMore);
}

void DeezerUser::DeezerUserPrivate::onUserArtists(QVariantList list, bool fetchMore)
{
    favouriteArtists = list;
    emit q->newArtists(fetchMore);
}

void DeezerUser::DeezerUserPrivate::onUserTracks(QVariantList list, bool fetchMore)
{
    favouriteTracks = list;
    emit q->newTracks(fetchMore);
}

namespace {
// The answered request (deleted later) and its answer.
QVariantMap deezerUserAnswer(QObject* sender, bool* more = nullptr)
{
    // Any other sender yields an empty map and leaves more as the caller set it.
    auto* request = qobject_cast<RPCRequest*>(sender);
    if (!request)
        return QVariantMap();
    // Deletion has to wait for the event loop, because the request is still emitting the signal
    // being handled and its property and data are read below.
    request->deleteLater();
    if (more)
        *more = request->property("searchMore").toBool();
    return request->data().toMap();
}
}

// To be called directly from a slot: sender() is valid only while the slot started by the signal
// is running.
void DeezerUser::DeezerUserPrivate::takeLibraryReply(Library list)
{
    bool more = false;
    const QVariantMap answer = deezerUserAnswer(sender(), &more);
    takeLibraryAnswer(list, answer, more);
}

// The status number goes unused here and in the slots below; only the request's data counts.
void DeezerUser::DeezerUserPrivate::onGetUserInformationComplete2(int)
{
    takeInformationAnswer(deezerUserAnswer(sender()));
}

void DeezerUser::DeezerUserPrivate::onGetUserTopTracks(int)
{
    takeChartsAnswer(deezerUserAnswer(sender()));
}

void DeezerUser::DeezerUserPrivate::onGetUserPlaylistsComplete(int)
{
    takeLibraryReply(Library::Playlists);
}

void DeezerUser::DeezerUserPrivate::onGetUserAlbums(int)
{
    takeLibraryReply(Library::Albums);
}

void DeezerUser::DeezerUserPrivate::onGetUserArtists(int)
{
    takeLibraryReply(Library::Artists);
}

void DeezerUser::DeezerUserPrivate::onGetMyMusicTracksComplete(int)
{
    takeLibraryReply(Library::Tracks);
}

// Handles the failure of any request, and the signal does not say which one it was. Stored lists
// and next-page addresses stay as they are, so the same further page can be asked for again.
void DeezerUser::DeezerUserPrivate::onError()
{
    auto* request = qobject_cast<RPCRequest*>(sender());
    QVariant data;
    if (request) {
        request->deleteLater();
        data = request->data();
    }
    qWarning() << "DeezerUser::onError:" << data;
    emit q->error();
}

DeezerUser::DeezerUser()
    : d(new DeezerUserPrivate(this))
{
}

// The private object is not deleted here: it has this object as its QObject parent and goes with
// it.
DeezerUser::~DeezerUser() = default;

void DeezerUser::id(QString userId)
{
    d->getUser(userId);
}

QString DeezerUser::getId() const
{
    return d->id;
}

void DeezerUser::getUserPlaylists(QString userId, bool fetchMore) const
{
    d->getLibraryPage(DeezerUserPrivate::Library::Playlists, userId, fetchMore);
}

void DeezerUser::getUserAlbums(QString userId, bool fetchMore) const
{
    d->getLibraryPage(DeezerUserPrivate::Library::Albums, userId, fetchMore);
}

void DeezerUser::getUserArtists(QString userId, bool fetchMore) const
{
    d->getLibraryPage(DeezerUserPrivate::Library::Artists, userId, fetchMore);
}

void DeezerUser::getUserTracks(bool fetchMore) const
{
    d->getLibraryPage(DeezerUserPrivate::Library::Tracks, DEEZER_USER_ME, fetchMore);
}

void DeezerUser::moreUserPlaylists()
{
    // The id only fills the parameter, since a further page is fetched from its stored address.
    getUserPlaylists(d->id, true);
}

void DeezerUser::moreFavouriteAlbums()
{
    getUserAlbums(d->id, true);
}

void DeezerUser::moreFavouriteArtists()
{
    getUserArtists(d->id, true);
}

void DeezerUser::moreFavouriteTracks()
{
    getUserTracks(true);
}

QString DeezerUser::username() const
{
    return d->userName;
}

QString DeezerUser::picture() const
{
    return d->picture;
}

QString DeezerUser::country() const
{
    return d->country;
}

int DeezerUser::accountType() const
{
    return d->accountType;
}

QVariantList DeezerUser::topTracks() const
{
    return d->topTracks;
}

QVariantList DeezerUser::playlists() const
{
    return d->playlists;
}

QVariantList DeezerUser::favouriteAlbums() const
{
    return d->favouriteAlbums;
}

QVariantList DeezerUser::favourtiteArtists() const
{
    return d->favouriteArtists;
}

QVariantList DeezerUser::favouriteTracks() const
{
    return d->favouriteTracks;
}
