#include "BenchFolderProvider.h"

#include "HTTPServerRequest.h"

#include <QFile>
#include <QSharedPointer>

BenchFolderProvider::BenchFolderProvider(const QString& root)
    : root(root)
{
}

bool BenchFolderProvider::canAccept(HTTPServerRequest* request)
{
    const QByteArray method = request->method();
    return method == "GET" || method == "HEAD";
}

void BenchFolderProvider::handleRequest(HTTPServerRequest* request)
{
    QString path = request->path();
    const int query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    const QString local = localPathInRoot(root, path);
    // Read in whole chunks by the server: a buffer of the file's own would
    // only add a copy and a read past the end.
    auto file = QSharedPointer<QFile>::create(local);
    if (local.isEmpty() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        request->setResponseStatus(404);
    } else {
        request->setContentType("application/octet-stream");
        request->setResponseSource(file);
        request->setResponseLength(quint64(file->size()));
    }
    request->startResponse();
}
