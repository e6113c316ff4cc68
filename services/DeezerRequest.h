#pragma once

#include "RPCRequest.h"

#include <QList>
#include <QString>

// What the Deezer client's requests are built from and read with.
namespace Deezer {

// One query parameter.
struct Parameter
{
    QString name;
    QString value;
};

// "name=value" pieces joined by "&" in list order, nothing encoded.
QString join(const QList<Parameter>& parameters);

// The parsed JSON of an answer, its text prepared by QDeezerString.
class JSONProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

}
