#include "DeezerRequest.h"

#include "DeezerString.h"
#include "messaging/JSON.h"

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

}
