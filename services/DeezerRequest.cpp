/*
 * Builds the query text and base address of Deezer requests and turns the answers into variants. A
 * processor is handed to an RPCRequest, which calls process() with the body text once the answer
 * is complete and offers the result as its data(). Most processors pass the text through
 * QDeezerString and the JSON reader, then pick out the members their receiver needs. The stream
 * address takes another path: its JSON is read directly and the "url" in it is deciphered.
 */
#include "DeezerRequest.h"

#include "DeezerString.h"
#include "ServiceSettings.h"
#include "messaging/JSON.h"
#include "util/AES.h"

#include <QStringList>

namespace Deezer {

// Values must be encoded by the caller. Name and value are filled in together, so a "%20" in a
// value is not taken for a place marker. The pairs output/json and q/a%20b give
// "output=json&q=a%20b".
QString join(const QList<Parameter>& parameters)
{
    QStringList pieces;
    for (const Parameter& parameter : parameters)
        pieces << QStringLiteral("%1=%2").arg(parameter.name, parameter.value);
    return pieces.join(QLatin1Char('&'));
}

QList<Parameter> requiredParameters()
{
    // Returned by value: a caller that appends its own parameters changes its copy, not this list.
    static const QList<Parameter> static_defaults {
        {QStringLiteral("output"), QStringLiteral("json")}};
    return static_defaults;
}

QString apiBase()
{
    return QStringLiteral("http://%1/2.0")
        .arg(Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST));
}

bool isApiUrl(const QUrl& url, const QUrl& api)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (url.host().compare(api.host(), Qt::CaseInsensitive) != 0)
        return false;
    // The port the API setting names; without one, the address names none
    // either (the service's own, by its scheme).
    return api.port() < 0 ? url.port() < 0 : url.port(scheme == "https" ? 443 : 80) == api.port();
}

QVariant JSONProcessor::process(const QString& body)
{
    return JSON::JSONToVariant(QDeezerString(body));
}

namespace {
// An answer that is not a JSON object becomes an empty map, so the members looked up in it come
// out invalid.
QVariantMap prepared(const QString& body)
{
    return JSON::JSONToVariant(QDeezerString(body)).toMap();
}

// The item array of a member: member/data (invalid when either is missing).
QVariant items(const QVariantMap& answer, const char* member)
{
    const QVariant value = answer.value(QLatin1String(member));
    return value.isValid() ? value.toMap().value(QStringLiteral("data")) : QVariant();
}
}

TrackInfoProcessor::TrackInfoProcessor(const QString& trackId)
    : m_trackId(trackId)
{
}

QVariant TrackInfoProcessor::process(const QString& body)
{
    // The id comes from the constructor, not from the answer, so the receiver can tell the track
    // even when the answer lacks it.
    return QVariantMap {{QStringLiteral("id"), m_trackId},
                        {QStringLiteral("data"), JSON::JSONToVariant(QDeezerString(body))}};
}

QVariant PlaylistProcessor::process(const QString& body)
{
    return QVariantMap {{QStringLiteral("tracks"), items(prepared(body), "tracks")}};
}

QVariant AlbumProcessor::process(const QString& body)
{
    const QVariantMap answer = prepared(body);
    return QVariantMap {{QStringLiteral("cover"), answer.value(QStringLiteral("cover"))},
                        {QStringLiteral("tracks"), items(answer, "tracks")}};
}

QVariant ChartsProcessor::process(const QString& body)
{
    const QVariantMap answer = prepared(body);
    return QVariantMap {{QStringLiteral("tracks"), items(answer, "tracks")},
                        {QStringLiteral("albums"), items(answer, "albums")},
                        {QStringLiteral("artists"), items(answer, "artists")}};
}

StreamUrlProcessor::StreamUrlProcessor(int trackId, const QString& secretKey)
    : m_trackId(trackId)
    , m_secretKey(secretKey)
{
}

// The cut at the first zero byte drops what fills the last cipher block. A 50-character address
// takes four 16-byte blocks, sent as 128 hexadecimal digits; with zeros in the last 14 bytes,
// exactly the address remains.
QString StreamUrlProcessor::decipher(const QByteArray& cipherHex, const QString& secretKey)
{
    const QByteArray cipher = QByteArray::fromHex(cipherHex);
    if (cipher.isEmpty())
        return QString();
    AES aes(256);
    const QByteArray plain = aes.decrypt(secretKey.toUtf8(), cipher);
    const int nul = plain.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? plain : plain.left(nul));
}

QVariant StreamUrlProcessor::process(const QString& body)
{
    const QVariantMap answer = JSON::JSONToVariant(body).toMap();
    const QVariant url = answer.value(QStringLiteral("url"));
    // A "url" that is not a string, such as null or false, becomes empty text, and decipher() then
    // gives an empty address along with the id.
    const QByteArray hex = url.type() == QVariant::String ? url.toString().toUtf8() : QByteArray();
    return QVariantMap {{QStringLiteral("id"), m_trackId},
                        {QStringLiteral("url"), decipher(hex, m_secretKey)}};
}

}
