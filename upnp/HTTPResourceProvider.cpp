#include "HTTPResourceProvider.h"

#include "HTTPServerRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <qplatformdefs.h>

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

HTTPResourceProvider::Claim HTTPResourceProvider::claimInAnyThread(const QString&) const
{
    return Claim::Unknown;
}

bool HTTPResourceProvider::answerInConnectionThread(HTTPServerRequest*)
{
    return false;
}

QString HTTPResourceProvider::localPathInRoot(const QString& root, const QString& requestPath)
{
    if (root.isEmpty() || requestPath.contains(QChar(0)))
        return QString();
    auto within = [](const QString& path, const QString& base) {
        return path == base
            || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
    };
    const QString cleanRoot
        = QDir::cleanPath(QDir::isAbsolutePath(root) ? root : QDir(root).absolutePath());
    const QString candidate = QDir::cleanPath(cleanRoot + QLatin1Char('/') + requestPath);
    if (!within(candidate, cleanRoot))
        return QString();
    // A link below root may still point elsewhere: then compare where the
    // path really leads. Without any link below root (the common case) one
    // look per path component is enough, and cheaper than resolving the
    // whole path from "/" for every request.
    bool linked = false;
    QString prefix = cleanRoot;
    const QStringList parts
        = candidate.mid(cleanRoot.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        prefix += part;
        QT_STATBUF info;
        if (QT_LSTAT(QFile::encodeName(prefix).constData(), &info) != 0)
            return QString();
        if (S_ISLNK(info.st_mode)) {
            linked = true;
            break;
        }
    }
    if (!linked)
        return parts.isEmpty() && !QFileInfo::exists(candidate) ? QString() : candidate;
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    if (canonicalRoot.isEmpty() || !within(canonical, canonicalRoot))
        return QString();
    return candidate;
}

#include "HTTPResourceProvider.moc"
