#pragma once

#include "HTTPResourceProvider.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class SourceManager;

// Serves the libraries' artwork on the desktop source's HTTP server: the
// stored bytes under "/images/<master source id>/<image id>[.ext]" and JPEG
// thumbnails scaled on demand under "/thumbs<N>/<master source id>/<image
// id>[.ext]". Libraries are found by the id the master gave them.
class ArtworkProvider : public QObject, public HTTPResourceProvider
{
    Q_OBJECT
public:
    // Thumbnails no larger than this: the size comes from the request, and
    // the scaled image is made on the main thread.
    static constexpr int MAX_THUMBNAIL_SIZE = 1024;
    static constexpr int DEFAULT_THUMBNAIL_SIZE = 64;

    // What an artwork path asks for.
    struct Path
    {
        bool thumbnail = false;
        int size = 0; // the thumbnail's longer side
        int masterSourceId = 0;
        int imageId = 0;
    };
    enum PathResult
    {
        PathOk,
        PathTooShort,
        PathMalformed
    };
    // Reads a decoded request path.
    static PathResult parsePath(const QString& path, Path* out, QString* firstSegment = nullptr);

    explicit ArtworkProvider(SourceManager* manager);
    ~ArtworkProvider() override;

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;
    Claim claimInAnyThread(const QString& path) const override;

    static QByteArray dynamicThumbnail(QByteArray const& data, int size);

private:
    // "/images/..." or "/thumbs...": what this provider takes.
    static bool isArtworkPath(const QString& path);

    SourceManager* sourceManager;
};
