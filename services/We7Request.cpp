/*
 * Writes query parameters as text and computes the signed header value for a request.
 * createAuthorizationHeader() draws a nonce and a timestamp, has normalizedRequest() lay out the
 * text, signs it and sends the same nonce and timestamp along, since the signature can only be
 * recomputed with them. No state is kept between calls.
 */
#include "We7Request.h"

#include "ServiceClock.h"

#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace We7 {

QString Parameter::toString() const
{
    // Both values go into one arg() call, so percent signs in them are left alone: name "a%2" with
    // value "b" gives "a%2=b", where chained calls would give "ab=b".
    return QStringLiteral("%1=%2").arg(name, value);
}

QString join(const QList<Parameter>& parameters)
{
    QStringList pieces;
    for (const Parameter& parameter : parameters)
        pieces << parameter.toString();
    return pieces.join(QLatin1Char('&'));
}

quint64 msecsSinceEpoch()
{
    // The fraction of a second is dropped, so calls within one second return the same value; in
    // signed requests the nonce tells them apart.
    return quint64(ServiceClock::now().toSecsSinceEpoch()) * 1000;
}

QString normalizedRequest(const QString& token, const QString& timestamp, const QString& nonce,
                          const QString& method, const QString& host, const QString& port,
                          const QString& path, const QList<Parameter>& parameters)
{
    static const QChar NL(10);
    QList<Parameter> sorted = parameters;
    // Works on a copy, so the caller's order stays. Equal names keep their given order: b=2, a=1,
    // b=1 becomes a=1, b=2, b=1.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Parameter& a, const Parameter& b) { return a.name < b.name; });
    QString text;
    // Position alone identifies a field, so an empty value still takes up its line.
    for (const QString& line : {token, timestamp, nonce, QString(), method, host, port, path}) {
        text += line;
        text += NL;
    }
    for (const Parameter& parameter : sorted) {
        text += parameter.toString();
        text += NL;
    }
    return text;
}

QString createAuthorizationHeader(const QString& method, const QString& host, const QString& port,
                                  const QString& path, const QList<Parameter>& parameters,
                                  const QString& token, const QString& key)
{
    const QString nonce = QUuid::createUuid().toString(QUuid::Id128);
    const QString timestamp = QString::number(msecsSinceEpoch());
    const QString normalized
        = normalizedRequest(token, timestamp, nonce, method, host, port, path, parameters);
    // The 20 bytes of SHA-1 output become 28 base64 characters.
    const QByteArray signature = QMessageAuthenticationCode::hash(normalized.toUtf8(), key.toUtf8(),
                                                                  QCryptographicHash::Sha1)
                                     .toBase64();
    return QStringLiteral("MAC token=%1,timestamp=%2,nonce=%3,signature=%4")
        .arg(token, timestamp, nonce, QString::fromLatin1(signature));
}

}
