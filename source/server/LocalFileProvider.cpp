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
                                                       TrackFileIdentity* opened) const
{
    if (!sourceManager || rawPath.isEmpty())
        return {};
    // A folder library's track is the very file its import read: that one,
    // at the canonical path it was found at, unchanged; a file put in its
    // place (a link to another file of the library, one the walk refused)
    // is not served until a scan has judged it.
    const QString folder = sourceManager->libraryFolder(sourceUuid);
    const TrackFileIdentity stored = folder.isEmpty()
        ? TrackFileIdentity()
        : sourceManager->fileIdentityForTrack(sourceUuid, trackId);
    if (stored.isValid()) {
        const QString root = QFileInfo(QDir::cleanPath(QDir(folder).absolutePath()))
                                 .canonicalFilePath();
        if (!AudioFile::isInside(stored.canonicalPath, root)
            || !AudioFile::hasAudioExtension(stored.canonicalPath))
            return {};
        QSharedPointer<QFile> file = TrackFileCache::openRegular(stored.canonicalPath, true, opened);
        if (!file || *opened != stored)
            return {};
        return file;
    }
    // A track stored before its file's identity was kept (its next scan
    // stores it), or a library file's track.
    return TrackFileCache::openRegular(confinedPath(sourceUuid, rawPath), false, opened);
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
    const QSharedPointer<QFile> file = openTrackFile(uuid, trackId, rawPath, &opened);
    if (file) {
        cache.remember(uuid, trackId, opened, generation);
        request->setResponseLength(quint64(file->size()));
        request->setResponseSource(file);
        request->setResponseStatus(200);
        request->startResponse();
        return;
    }
    qWarning() << "LocalFileProvider::handleRequest: couldn't find file for:"
               << LogQuote::bounded(requestPath);
    qWarning() << rawPath;
    request->setResponseStatus(404);
    request->startResponse();
    if (sourceManager)
        sourceManager->notifyFailedToOpenTrack(uuid, trackId);
}
