/*
 * Collects stream addresses from a playlist text and from the playlists nested in it, one fetch at
 * a time. parseString() sorts the entries into stream URLs and pending playlists, then fetchNext()
 * starts the next fetch, whose end in requestComplete() leads back to parseString(). When nothing
 * is left to fetch, parseComplete() reports the addresses found. A text without nested playlists
 * completes inside the first parseString() call, so the track id must be set and the signal
 * connected before it. A playlist that fails is passed on as an empty text, which keeps the loop
 * going.
 */
#include "M3UPlaylist.h"

#include "M3UPlaylistPrivate.h"
#include "ServiceSettings.h"
#include "ServiceUrls.h"

#include <QUrl>

namespace {
constexpr int MAX_PLAYLIST_REDIRECTS = 5;
// Counts the nested playlists started, not their redirects. With up to five redirects each, one
// resolution makes at most 16 x 6 = 96 requests.
constexpr int MAX_FETCHES = 16;
}

M3UPlaylist::M3UPlaylistPrivate::M3UPlaylistPrivate(M3UPlaylist* playlist)
    : QObject(playlist)
    , playlist(playlist)
{
    maxBytes
        = Settings::getValue<qint64>(Settings::SECTION_SERVICES + Settings::PLAYLIST_MAX_BYTES);
    timer.setSingleShot(true);
    timer.setInterval(
        Settings::getValue<int>(Settings::SECTION_SERVICES + Settings::PLAYLIST_TIMEOUT));
    connect(&timer, &QTimer::timeout, this, &M3UPlaylistPrivate::onTimeout);
    // The manager's signal serves every reply, so requestComplete() has to compare the reply with
    // the current one.
    connect(&manager, &QNetworkAccessManager::finished, this,
        &M3UPlaylistPrivate::requestComplete);
}

void M3UPlaylist::M3UPlaylistPrivate::get(const QUrl& url)
{
    // Redirect targets pass through here too, so both nested playlists and redirects are checked
    // against the same set.
    fetched.insert(url);
    timedOut = false;
    tooLong = false;
    current = manager.get(QNetworkRequest(url));
    connect(current, &QNetworkReply::downloadProgress, this, &M3UPlaylistPrivate::onProgress);
    // The timer covers the whole transfer, as progress does not restart it. A redirect gets the
    // full time again.
    timer.start();
}

bool M3UPlaylist::M3UPlaylistPrivate::fetchNext()
{
    while (!pending.isEmpty()) {
        // Taken from the front while parseURL() appends at the back, so the playlists of one level
        // come before those nested in them.
        const QString text = pending.takeFirst();
        const QUrl url(text);
        if (!ServiceUrls::isWeb(url)) {
            qWarning() << "M3UPlaylist resolve: not fetching a playlist of scheme" << url.scheme();
            continue;
        }
        if (fetched.contains(url)) {
            qWarning() << "M3UPlaylist resolve: playlist already fetched:"
                       << ServiceUrls::forLog(url);
            continue;
        }
        if (fetches >= MAX_FETCHES) {
            qWarning() << "M3UPlaylist resolve: more than" << MAX_FETCHES
                       << "playlists; skipping" << ServiceUrls::forLog(url);
            // Goes on instead of stopping, so that the pending list is empty when false is
            // returned.
            continue;
        }
        ++fetches;
        redirects = 0;
        get(url);
        return true;
    }
    return false;
}

void M3UPlaylist::M3UPlaylistPrivate::onTimeout()
{
    if (!current)
        return;
    qWarning() << "M3UPlaylist resolve: no answer in time from"
               << ServiceUrls::forLog(current->url());
    // Set before abort(), which leads to finished() and so to requestComplete(); that method reads
    // the flag and moves on to the next playlist.
    timedOut = true;
    current->abort();
}

void M3UPlaylist::M3UPlaylistPrivate::onProgress(qint64 received, qint64)
{
    // Exactly maxBytes is still accepted; one byte more aborts the transfer.
    if (!current || received <= maxBytes)
        return;
    qWarning() << "M3UPlaylist resolve: playlist longer than" << maxBytes << "bytes:"
               << ServiceUrls::forLog(current->url());
    tooLong = true;
    current->abort();
}

void M3UPlaylist::M3UPlaylistPrivate::requestComplete(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != current)
        return;
    // Cleared before any parseString() below, because that call may start the next fetch and set
    // it anew.
    current = nullptr;
    timer.stop();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!timedOut && !tooLong && target.isValid() && !target.isEmpty()) {
        const QUrl resolved = reply->url().resolved(target);
        if (!ServiceUrls::isWeb(resolved)) {
            qWarning() << "M3UPlaylist resolve: not following a redirect to scheme"
                       << resolved.scheme();
        } else if (redirects >= MAX_PLAYLIST_REDIRECTS) {
            qWarning() << "M3UPlaylist resolve: more than" << MAX_PLAYLIST_REDIRECTS
                       << "redirects from" << ServiceUrls::forLog(reply->url());
        } else if (fetched.contains(resolved)) {
            qWarning() << "M3UPlaylist resolve: redirect loop at"
                       << ServiceUrls::forLog(resolved);
        } else {
            ++redirects;
            get(resolved);
            return;
        }
        // A refused redirect skips this playlist only.
        playlist->parseString(QString());
        return;
    }
    if (reply->error() != QNetworkReply::NoError || timedOut || tooLong) {
        qWarning() << "M3UPlaylist resolve: error" << reply->errorString() << "while retrieving"
                   << ServiceUrls::forLog(reply->url());
        // A failed fetch skips this playlist; the others still count.
        playlist->parseString(QString());
        return;
    }
    const QByteArray bytes = reply->readAll();
    const int nul = bytes.indexOf('\0');
    // Latin-1 turns each byte into one character, so no byte sequence can fail to decode.
    playlist->parseString(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));
}

M3UPlaylist::M3UPlaylist()
    : d(new M3UPlaylistPrivate(this))
{
}

M3UPlaylist::~M3UPlaylist() = default;

void M3UPlaylist::setTrackId(const TrackId& id)
{
    d->trackId = id;
}

QStringList M3UPlaylist::urls() const
{
    return d->urls;
}

QStringList M3UPlaylist::pending() const
{
    return d->pending;
}

void M3UPlaylist::parseString(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Trimming lets the header match when the line ends in "\r". An empty text splits into one
    // empty line, which parseURL() ignores.
    if (!lines.isEmpty() && lines.first().trimmed() == QLatin1String("[playlist]")) {
        lines.removeFirst();
        parsePLS(lines);
    } else {
        parseM3U(lines);
    }
    // Each call either starts one fetch or reports the result, which is why requestComplete() must
    // call parseString() once for each finished playlist, failed or not.
    if (!d->fetchNext())
        emit parseComplete(d->trackId, d->urls);
}

void M3UPlaylist::parseM3U(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char('#')))
            parseURL(line.trimmed());
    }
}

void M3UPlaylist::parsePLS(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("File")))
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        parseURL(equals < 0 ? line.trimmed() : line.mid(equals + 1).trimmed());
    }
}

void M3UPlaylist::parseURL(const QString& text)
{
    const QUrl url(text);
    if (text.isEmpty() || !url.isValid())
        return;
    const QString path = url.path();
    if (path.endsWith(QLatin1String(".pls")) || path.endsWith(QLatin1String(".m3u")))
        d->pending.append(text);
    else
        d->urls.append(text);
}
