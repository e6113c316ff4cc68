#include "LocalFileProvider.h"

#include "AudioFile.h"
#include "HTTPServerRequest.h"
#include "LibraryGeneration.h"
#include "LogQuote.h"
#include "SourceManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Tracks remembered at most for the log and the rescans.
const int TRACK_MEMO_LIMIT = 4096;

}

LocalFileProvider::PathResult LocalFileProvider::parsePath(const QString& path,
                                                           QString* sourceUuid, int* trackId,
                                                           QString* firstSegment)
{
    const QStringList segments = (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path)
                                     .split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (segments.size() < 3)
        return PathTooShort;
    if (firstSegment)
        *firstSegment = segments.at(0);
    if (segments.at(0) != QLatin1String("tracks"))
        return PathMalformed;
    const QString& track = segments.at(2);
    const int dot = track.indexOf(QLatin1Char('.'));
    bool ok = false;
    const int id = (dot < 0 ? track : track.left(dot)).toInt(&ok, 10);
    if (sourceUuid)
        *sourceUuid = segments.at(1);
    if (trackId)
        *trackId = ok ? id : 0;
    return PathOk;
}

QSharedPointer<QFile> LocalFileProvider::openRegularFile(const QString& path)
{
    return TrackFileCache::openRegular(path, false);
}

LocalFileProvider::LocalFileProvider(SourceManager* manager)
    : sourceManager(manager)
    , refusalsLogged(TRACK_MEMO_LIMIT)
    , rescansAsked(TRACK_MEMO_LIMIT)
{
}

LocalFileProvider::~LocalFileProvider() = default;

HTTPResourceProvider::Claim LocalFileProvider::claimInAnyThread(const QString& path) const
{
    // As canAccept(), without its warning.
    return path.startsWith(QLatin1String("/tracks")) ? Claim::Yes : Claim::No;
}

bool LocalFileProvider::answerInConnectionThread(HTTPServerRequest* request)
{
    // The path read as handleRequest() reads it, so both find the same track.
    QString uuid;
    int trackId = 0;
    if (parsePath(request->urn().path(QUrl::FullyDecoded), &uuid, &trackId) != PathOk)
        return false;
    const QSharedPointer<QFile> file = cache.open(uuid, trackId);
    if (!file)
        return false;
    request->setResponseLength(quint64(file->size()));
    request->setResponseSource(file);
    request->setResponseStatus(200);
    return true;
}

bool LocalFileProvider::canAccept(HTTPServerRequest* request)
{
    // The decoded target, without building the request's URL: asked of
    // every request the server takes.
    const QString path = request->path();
    if (path.startsWith(QLatin1String("/tracks")))
        return true;
    qWarning() << "LocalFileProvider::canAccept: rejecting request for:" << LogQuote::bounded(path);
    return false;
}

QString LocalFileProvider::confinedPath(const QString& sourceUuid, const QString& path) const
{
    if (!sourceManager || path.isEmpty())
        return QString();
    // Only a regular audio file ever leaves the machine. A library file
    // (iTunes) names each track by the canonical path that its import
    // resolved: a row edited since, or a link put in its place, is not it.
    const QString folder = sourceManager->libraryFolder(sourceUuid);
    if (folder.isEmpty()) {
        const QString canonical = AudioFile::canonicalPath(path);
        return canonical == path ? canonical : QString();
    }
    // A library that is a folder serves only what really lies below it: a
    // row edited to name another file, a ".." or a link out reaches nothing.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString absolute = QDir::isAbsolutePath(path) ? path : root + QLatin1Char('/') + path;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!absolute.startsWith(prefix))
        return QString();
    const QString canonical = AudioFile::canonicalPath(absolute);
    if (!AudioFile::isInside(canonical, QFileInfo(root).canonicalFilePath()))
        return QString();
    return canonical;
}

QSharedPointer<QFile> LocalFileProvider::openTrackFile(const QString& sourceUuid, int trackId,
                                                       const QString& rawPath,
                                                       TrackFileIdentity* opened,
                                                       const char** refusal, bool* changed) const
{
    *refusal = "no such track";
    *changed = false;
    if (!sourceManager || rawPath.isEmpty())
        return {};
    const QString folder = sourceManager->libraryFolder(sourceUuid);
    const TrackFileIdentity stored = folder.isEmpty()
        ? TrackFileIdentity()
        : sourceManager->fileIdentityForTrack(sourceUuid, trackId);
    if (stored.isValid()) {
        // A folder library's track is served from the canonical path its
        // scan found it at, whatever file lies there now (retagged, touched,
        // a copy renamed over it, restored from a backup, the folder reached
        // through another mount), as long as it is a regular audio file
        // inside the library's folder, reached with no link anywhere on the
        // way: a link put in its place is refused, wherever it leads.
        const QString& canonical = stored.canonicalPath;
        const QString root = QFileInfo(QDir::cleanPath(QDir(folder).absolutePath()))
                                 .canonicalFilePath();
        if (!QDir::isAbsolutePath(canonical) || QDir::cleanPath(canonical) != canonical
            || !AudioFile::isInside(canonical, root)) {
            *refusal = "its path is not inside the library's folder";
            return {};
        }
        if (!AudioFile::hasAudioExtension(canonical)) {
            *refusal = "not an audio file";
            return {};
        }
        QSharedPointer<QFile> file = TrackFileCache::openRegular(canonical, true, opened, refusal);
        *changed = file && *opened != stored;
        return file;
    }
    // A track stored before its file's identity was kept (its next scan
    // stores it), or a library file's track.
    const QString confined = confinedPath(sourceUuid, rawPath);
    if (confined.isEmpty()) {
        *refusal = "not a regular audio file of the library";
        return {};
    }
    return TrackFileCache::openRegular(confined, false, opened, refusal);
}

bool LocalFileProvider::isNewRefusal(const TrackKey& key, const QString& rawPath,
                                     const char* refusal)
{
    const uint told = qHash(rawPath) ^ qHash(QByteArray(refusal));
    const uint* logged = refusalsLogged.find(key);
    if (logged && *logged == told)
        return false;
    refusalsLogged.insert(key, told);
    return true;
}

void LocalFileProvider::askForRescan(const TrackKey& key, const TrackFileIdentity& opened,
                                     const QString& requestPath)
{
    // Once for each file met: more requests for it while the rescan is
    // pending, or for a file the rescan could not take in, ask nothing more.
    const TrackFileIdentity* asked = rescansAsked.find(key);
    if (asked && *asked == opened)
        return;
    rescansAsked.insert(key, opened);
    qDebug() << "LocalFileProvider::handleRequest: file changed since its scan, served:"
             << LogQuote::bounded(requestPath);
    sourceManager->trackFileChanged(key.first, key.second);
}

void LocalFileProvider::handleRequest(HTTPServerRequest* request)
{
    const QUrl url = request->urn();
    const QString requestPath = url.path(QUrl::FullyDecoded);
    QString uuid;
    int trackId = 0;
    QString first;
    const PathResult result = parsePath(requestPath, &uuid, &trackId, &first);
    if (result != PathOk) {
        if (result == PathTooShort) {
            qWarning() << "malformed track URL, too short" << LogQuote::of(url);
        } else {
            qWarning() << "malformed track URL:" << LogQuote::of(url);
            qWarning() << LogQuote::bounded(first);
        }
        request->setResponseStatus(404);
        request->startResponse();
        return;
    }
    // Read before the library is asked: a change meanwhile makes what is
    // found here stale for the cache.
    const quint64 generation = LibraryGeneration::current();
    const QString rawPath = sourceManager
        ? QString::fromUtf8(sourceManager->localPathForTrack(uuid, trackId))
        : QString();
    TrackFileIdentity opened;
    const char* refusal = nullptr;
    bool changed = false;
    const QSharedPointer<QFile> file
        = openTrackFile(uuid, trackId, rawPath, &opened, &refusal, &changed);
    const TrackKey key(uuid, trackId);
    if (file) {
        refusalsLogged.remove(key);
        // The library learns of the file as it is now (tags, identity) from
        // a rescan, and tells the master.
        if (changed)
            askForRescan(key, opened, requestPath);
        cache.remember(uuid, trackId, opened, generation);
        request->setResponseLength(quint64(file->size()));
        request->setResponseSource(file);
        request->setResponseStatus(200);
        request->startResponse();
        return;
    }
    // Told once: a player asks again and again for a track it can't play,
    // and a peer may ask for any number of ids the library doesn't have. A
    // library that is not here was told of once for all its ids.
    const bool libraryHere = !sourceManager || sourceManager->hasSource(uuid);
    if (libraryHere && isNewRefusal(key, rawPath, refusal)) {
        qWarning() << "LocalFileProvider::handleRequest: couldn't find file for:"
                   << LogQuote::bounded(requestPath);
        if (!rawPath.isEmpty())
            qWarning() << LogQuote::bounded(rawPath);
        qWarning() << "LocalFileProvider::handleRequest: not served:" << refusal;
    }
    request->setResponseStatus(404);
    request->startResponse();
    // A track the library doesn't have has no file it failed to open.
    if (sourceManager && !(rawPath.isEmpty() && sourceManager->hasSource(uuid)))
        sourceManager->notifyFailedToOpenTrack(uuid, trackId);
}
