#pragma once

#include <QString>
#include <QVariant>

// Conversion between variants and JSON text. The writer is strict and
// compact; the reader is lenient (see JSONLexer). Values JSON cannot carry
// travel as {"__datastream": "<hex of their Qt 4.8 data-stream form>"}.
namespace JSON {

inline const QString NULL_TOKEN = QStringLiteral("null");
inline const QString TRUE_TOKEN = QStringLiteral("true");
inline const QString FALSE_TOKEN = QStringLiteral("false");
inline const QString LISTL_TOKEN = QStringLiteral("[");
inline const QString LISTR_TOKEN = QStringLiteral("]");
inline const QString OBJECTL_TOKEN = QStringLiteral("{");
inline const QString OBJECTR_TOKEN = QStringLiteral("}");
inline const QString OBJECTS_TOKEN = QStringLiteral(":");
inline const QString DATASTREAM_TOKEN = QStringLiteral("__datastream");

// Objects and lists nested deeper than this end a read as a lexical error
// does, and a "__datastream" value nested deeper reads as invalid.
constexpr int MAX_NESTING = 512;

QString VariantToJSON(const QVariant& value);
QVariant JSONToVariant(const QString& text);
// The same, telling through `whole` whether the text was read to its end
// without a lexical error (a text cut short by one reads as what came before).
QVariant JSONToVariant(const QString& text, bool* whole);
// The same, logging nothing: what the read found wrong comes back in
// `problem` (empty when nothing), worded as the reader would have logged it,
// for a caller that logs it at a rate of its own.
QVariant JSONToVariant(const QString& text, bool* whole, QString* problem);

// Lower-camel spellings of the two entry points.
inline QString variantToJSON(const QVariant& value)
{
    return VariantToJSON(value);
}
inline QVariant jsonToVariant(const QString& text)
{
    return JSONToVariant(text);
}

QString escapeString(QString text);
QString unescapeString(QString raw);
QString unescapeString(const QChar* raw, int length);

// The "__datastream" form of a value: its data-stream bytes (stream version
// Qt 4.8, QUuid in the Qt 4 user-type form), and the reverse. Decoding only
// accepts the types that travel in this system and reads anything else,
// and anything malformed, as an invalid variant.
QByteArray variantToDataStream(const QVariant& value);
QVariant dataStreamToVariant(const QByteArray& bytes);

}
