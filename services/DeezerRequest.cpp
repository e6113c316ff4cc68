#include "DeezerRequest.h"

#include "DeezerString.h"
#include "messaging/JSON.h"
#include "util/AES.h"

#include <QStringList>

namespace Deezer {

QString join(const QList<Parameter>& parameters)
{
    QStringList pieces;
    for (const Parameter& parameter : parameters)
        pieces << QStringLiteral("%1=%2").arg(parameter.name, parameter.value);
    return pieces.join(QLatin1Char('&'));
}

QVariant JSONProcessor::process(const QString& body)
{
    return JSON::JSONToVariant(QDeezerString(body));
}

StreamUrlProcessor::StreamUrlProcessor(int trackId, const QString& secretKey)
    : m_trackId(trackId)
    , m_secretKey(secretKey)
{
}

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
    const QByteArray hex = url.type() == QVariant::String ? url.toString().toUtf8() : QByteArray();
    return QVariantMap { { QStringLiteral("id"), m_trackId },
        { QStringLiteral("url"), decipher(hex, m_secretKey) } };
}

}
