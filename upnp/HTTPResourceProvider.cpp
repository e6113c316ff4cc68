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
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString candidate = QDir::cleanPath(cleanRoot + QLatin1Char('/') + requestPath);
    const QString rootPrefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot
                                                                     : cleanRoot + QLatin1Char('/');
    if (candidate != cleanRoot && !candidate.startsWith(rootPrefix))
        return QString();
    // A link below root may still point elsewhere: compare where it leads.
    const QFileInfo info(candidate);
    if (info.exists()) {
        const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
        const QString canonical = info.canonicalFilePath();
        if (canonicalRoot.isEmpty() || canonical.isEmpty())
            return QString();
        const QString canonicalPrefix = canonicalRoot.endsWith(QLatin1Char('/'))
            ? canonicalRoot
            : canonicalRoot + QLatin1Char('/');
        if (canonical != canonicalRoot && !canonical.startsWith(canonicalPrefix))
            return QString();
    }
    return candidate;
}

#include "HTTPResourceProvider.moc"
