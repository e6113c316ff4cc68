/*
 * Strips URLs for logging and checks their scheme; an invalid URL doesn't count as a web URL.
 */
#include "ServiceUrls.h"

namespace ServiceUrls {

QString forLog(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

bool isWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}
