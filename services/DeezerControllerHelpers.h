#pragma once

#include <QString>
#include <QUrl>

// What the DeezerController*.cpp files share beside the private class: the
// time-out of their requests and the encoding of what callers give.
namespace Deezer {

constexpr int REQUEST_TIMEOUT_SECONDS = 10;

// Ids and texts the caller gives are encoded: an "&", "=", "+" or "#" in
// them would add parameters or cut off the token.
inline QString percentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}
