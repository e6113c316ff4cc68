#include "ITMLReader.h"

#include "ITMLSAXHandler.h"
#include "LogQuote.h"

#include <QDebug>
#include <QIODevice>
#include <QXmlStreamReader>

bool ITMLReader::parse(QIODevice* device, ITMLSAXHandler& handler)
{
    QXmlStreamReader reader(device);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Declared entities could grow a small file into gigabytes or
            // pull in other files; a library file has none.
            if (!reader.entityDeclarations().isEmpty()
                || reader.text().contains(QLatin1String("<!ENTITY"))) {
                handler.fail("iTunes library XML declares entities");
                return false;
            }
            break;
        case QXmlStreamReader::StartElement:
            if (!handler.startElement(reader.qualifiedName()))
                return false;
            break;
        case QXmlStreamReader::EndElement:
            if (!handler.endElement(reader.qualifiedName()))
                return false;
            break;
        case QXmlStreamReader::Characters:
            if (!handler.characters(reader.text()))
                return false;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        qWarning().nospace() << "iTunes library XML: " << LogQuote::bounded(reader.errorString())
                             << " at line " << reader.lineNumber() << ", column "
                             << reader.columnNumber();
        return false;
    }
    return true;
}
