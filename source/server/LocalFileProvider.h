#pragma once

#include "BoundedMemo.h"
#include "HTTPResourceProvider.h"
#include "TrackFileCache.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>

class QFile;
class SourceManager;

// Serves the libraries' track files on the desktop source's HTTP server:
// "/tracks/<source uuid>/<track id>.<ext>" streams the file that the
// library's database names for that track; the server honours one byte range.
// A track's file found once is served again from the connection's own
// thread, as long as it still holds (TrackFileCache); anything else goes
// through the server's thread.
class LocalFileProvider : public QObject, public HTTPResourceProvider
{
    Q_OBJECT
public:
    enum PathResult
    {
        PathOk,
        PathTooShort,
        PathMalformed
    };
    // Reads a decoded request path into the source uuid and the track id.
    static PathResult parsePath(const QString& path, QString* sourceUuid, int* trackId,
                                QString* firstSegment = nullptr);
    // Opens a regular file for reading without ever blocking on it (a FIFO
    // or a device is no track); null when that is not what the path names.
    static QSharedPointer<QFile> openRegularFile(const QString& path);

    explicit LocalFileProvider(SourceManager* manager);
    ~LocalFileProvider() override;

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;
    Claim claimInAnyThread(const QString& path) const override;
    bool answerInConnectionThread(HTTPServerRequest* request) override;

    // The track files known to the connection threads.
    const TrackFileCache& fileCache() const { return cache; }

private:
    using TrackKey = QPair<QString, int>;

    // The track's stored path where the library may serve it, else empty.
    QString confinedPath(const QString& sourceUuid, const QString& path) const;
    // The track's file opened, with the identity it has and whether that is
    // not the one its scan stored; null when the library may not serve it,
    // with why in `refusal`.
    QSharedPointer<QFile> openTrackFile(const QString& sourceUuid, int trackId,
                                        const QString& rawPath, TrackFileIdentity* opened,
                                        const char** refusal, bool* changed) const;
    // Whether this refusal of the track is not the one last logged for it.
    bool isNewRefusal(const TrackKey& key, const QString& rawPath, const char* refusal);
    // Has the track's library rescanned for a file it has not read yet.
    void askForRescan(const TrackKey& key, const TrackFileIdentity& opened,
                      const QString& requestPath);

    SourceManager* sourceManager;
    TrackFileCache cache;
    // Main thread only: the refusal last logged for each track (a hash of
    // its stored path and reason), and the file each track's rescan was
    // asked for.
    BoundedMemo<TrackKey, uint> refusalsLogged;
    BoundedMemo<TrackKey, TrackFileIdentity> rescansAsked;
};
