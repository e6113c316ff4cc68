/*
 * Maps a request path to a local firmware file and hands that file to the HTTP server as the
 * response body. handleRequest() asks the updater for the update of the revision, then that update
 * for the file's local path; a miss at either step ends in send404(). Nothing is remembered
 * between requests.
 */
#include "UpdateProvider.h"

#include "PEUpdate.h"
#include "PellorUpdater.h"
#include "upnp/HTTPServerRequest.h"

#include <QDebug>
#include <QFile>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>

UpdateProvider::UpdateProvider(PellorUpdater* updater)
    : updater(updater)
{
}

UpdateProvider::~UpdateProvider() = default;

bool UpdateProvider::canAccept(HTTPServerRequest*)
{
    return true;
}

void UpdateProvider::handleRequest(HTTPServerRequest* request)
{
    const QString path = request->urn().path(QUrl::FullyDecoded);
    // The path is decoded before the split, so an encoded slash separates too. "/r1/kernel" gives
    // "r1" and "kernel"; "/r1" gives one part and is refused.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        send404(request, QStringLiteral("URL too short:") + path);
        return;
    }
    const QString& revision = parts.at(0);
    const QString& fileName = parts.at(1);
    PEUpdate* update = updater->updateForHardwareRevision(revision);
    if (!update) {
        send404(request, QStringLiteral("no updates for hardware rev:") + revision);
        return;
    }
    // The requested name is never joined to a folder here: the update alone decides which names
    // have a path.
    const QString localPath = update->localPathForFile(fileName);
    if (localPath.isEmpty()) {
        send404(request, QStringLiteral("bad filename:") + fileName);
        return;
    }
    auto file = QSharedPointer<QFile>::create(localPath);
    // Read in whole chunks by the server: a buffer of the file's own would
    // only add a copy. Should this fail, the server's own open fails too.
    file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Length, source and status are all set before startResponse(), which comes last here and in
    // send404().
    request->setResponseLength(quint64(file->size()));
    request->setResponseSource(file);
    request->setResponseStatus(200);
    request->startResponse();
}

void UpdateProvider::send404(HTTPServerRequest* request, QString reason)
{
    qWarning() << "sending 404:" << reason;
    request->setResponseStatus(404);
    request->startResponse();
}
