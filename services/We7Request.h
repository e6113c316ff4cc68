#pragma once

#include <QList>
#include <QString>

// What the we7 client's requests are built and signed with.
namespace We7 {

// One query parameter.
struct Parameter
{
    QString name;
    QString value;
    // "name=value", nothing encoded.
    QString toString() const;
};

// Parameter::toString() of each parameter in list order, joined by "&".
QString join(const QList<Parameter>& parameters);

// The client clock: whole seconds since the epoch times 1000.
quint64 msecsSinceEpoch();

// The text a request's signature is computed over: the lines token,
// timestamp, nonce, an empty line, method, host, port and path, then one
// "name=value" line per parameter, sorted by name (stable, by UTF-16 code
// units); every line ends with a line feed.
QString normalizedRequest(const QString& token, const QString& timestamp, const QString& nonce,
                          const QString& method, const QString& host, const QString& port,
                          const QString& path, const QList<Parameter>& parameters);

// The value of the "Authorize" header of a signed request:
// "MAC token=<token>,timestamp=<ms>,nonce=<32 hex>,signature=<base64>",
// the signature being HMAC-SHA1 of the normalized request under key.
QString createAuthorizationHeader(const QString& method, const QString& host, const QString& port,
                                  const QString& path, const QList<Parameter>& parameters,
                                  const QString& token, const QString& key);

}
