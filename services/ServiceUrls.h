#pragma once

#include <QString>
#include <QUrl>

// Helpers the service clients share for what they write to the log.
namespace ServiceUrls {

// The URL without its query, fragment and user info: warnings may name
// where a request went, never what it carried (sign-in URLs hold passwords).
QString forLog(const QUrl& url);
// Whether a URL is one the clients may fetch: http or https.
bool isWeb(const QUrl& url);

}
