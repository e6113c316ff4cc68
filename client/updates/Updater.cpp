#include "Updater.h"

#include "UpdateFile.h"
#include "UpdaterPrivate.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

Updater* Updater::instance()
{
    static Updater* const updater = new Updater;
    return updater;
}

Updater::Updater()
    : d(new UpdaterPrivate)
{
}

Updater::~Updater()
{
    delete d;
}

QNetworkReply* Updater::get(const QNetworkRequest& request)
{
    if (!d->nam)
        d->nam = new QNetworkAccessManager(this);
    QNetworkRequest followed(request);
    // Qt follows no redirect by default; update hosts may move their files.
    if (!request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid()) {
        followed.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        followed.setMaximumRedirectsAllowed(MAX_REDIRECTS);
    }
    return d->nam->get(followed);
}

UpdateFile* Updater::downloadFile(QUrl url, QByteArray md5, QObject* parent)
{
    QNetworkReply* reply = nullptr;
    if (UpdateFile::acceptsDownload(url, md5))
        reply = get(QNetworkRequest(url));
    return new UpdateFile(reply, md5, parent);
}

bool Updater::compareVersions(QString a, QString b)
{
    const QStringList termsA = a.split(QLatin1Char('.'));
    const QStringList termsB = b.split(QLatin1Char('.'));
    const int common = qMin(termsA.size(), termsB.size());
    for (int i = 0; i < common; ++i) {
        bool okA = false;
        bool okB = false;
        const int numberA = termsA.at(i).toInt(&okA, 10);
        const int numberB = termsB.at(i).toInt(&okB, 10);
        if (!okA || !okB) {
            qWarning() << "version strings not convertible to int:" << a << b << "at term" << i;
            return false;
        }
        if (numberA != numberB)
            return numberA < numberB;
    }
    return false;
}
