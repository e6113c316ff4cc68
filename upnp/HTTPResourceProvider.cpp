#include "HTTPResourceProvider.h"

#include "HTTPServerRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

class HTTPResourceProvider::HTTPResourceProviderPrivate : public QObject
{
    Q_OBJECT
public:
    explicit HTTPResourceProviderPrivate(HTTPResourceProvider* provider)
        : provider(provider)
    {
    }

    HTTPResourceProvider* const provider;

public slots:
    void onRequestComplete()
    {
        if (auto* request = qobject_cast<HTTPServerRequest*>(sender()))
            provider->handleRequest(request);
    }
};

HTTPResourceProvider::HTTPResourceProvider()
    : d(new HTTPResourceProviderPrivate(this))
{
}

HTTPResourceProvider::~HTTPResourceProvider()
{
    delete d;
}

void HTTPResourceProvider::processRequest(HTTPServerRequest* request)
{
    // The request's signals are delivered in this thread, so a completion
    // that happens after the state was read still arrives after the
    // connection below is made.
    if (request->state() == HTTPServerRequest::RequestComplete) {
        handleRequest(request);
        return;
    }
    QObject::connect(request, &HTTPServerRequest::requestCompleted, d,
        &HTTPResourceProviderPrivate::onRequestComplete, Qt::UniqueConnection);
}

QString HTTPResourceProvider::localPathInRoot(const QString& root, const QString& requestPath)
{
    if (root.isEmpty() || requestPath.contains(QChar(0)))
        return QString();
    auto within = [](const QString& path, const QString& base) {
        return path == base
            || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
    };
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString candidate = QDir::cleanPath(cleanRoot + QLatin1Char('/') + requestPath);
    if (!within(candidate, cleanRoot))
        return QString();
    // A link below root may still point elsewhere: compare where the path
    // really leads. Without any link on the way (the common case) one look
    // at the file system is enough.
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (canonical == candidate)
        return candidate;
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    if (canonicalRoot.isEmpty() || !within(canonical, canonicalRoot))
        return QString();
    return candidate;
}

#include "HTTPResourceProvider.moc"
