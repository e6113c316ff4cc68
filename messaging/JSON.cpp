/*
 * Turns QVariant trees into JSON text and back. On the way out writeValue recurses through maps
 * and lists, and a value whose type has no case of its own goes as the hex of a data stream, in an
 * object with the single key DATASTREAM_TOKEN. variantToDataStream and dataStreamToVariant are the
 * two ends of that binary form, and both must set the same stream version, since it decides type
 * numbers and layouts. On the way in, a JSONLexer drives a JSONParserVariantCreator, which holds
 * the result.
 */
#include "JSON.h"

#include "JSONLexer.h"
#include "JSONParserVariantCreator.h"
#include "StringUtils.h"

#include <QBuffer>
#include <QByteArrayList>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

#include <cmath>

namespace JSON {

namespace {

// Copies the text in runs; a character that needs an escape first flushes the run before it. For
// a"b the quote at index 1 flushes a, goes out behind a backslash and sets plain to 2; the append
// after the loop then brings b. The surrounding quotes are added here, so callers add none.
void appendEscaped(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    const QChar* p = text.constData();
    const int size = text.size();
    int plain = 0; // start of the run not yet copied
    for (int i = 0; i < size; ++i) {
        const ushort c = p[i].unicode();
        char escape = 0;
        switch (c) {
        case '\\':
            escape = '\\';
            break;
        case 0x08:
            escape = 'b';
            break;
        case 0x0c:
            escape = 'f';
            break;
        case 0x0a:
            escape = 'n';
            break;
        case 0x0d:
            escape = 'r';
            break;
        case 0x09:
            escape = 't';
            break;
        case '"':
            escape = '"';
            break;
        default:
            // This continues the for loop, not just the switch: the character stays in the current
            // run and is copied with it later. Non-ASCII text goes out this way, unescaped.
            continue;
        }
        out.append(p + plain, i - plain);
        out += QLatin1Char('\\');
        out += QLatin1Char(escape);
        plain = i + 1;
    }
    out.append(p + plain, size - plain);
    out += QLatin1Char('"');
}

void appendInteger(QString& out, qint64 value)
{
    // The longest value takes twenty places, nineteen digits and a sign. Digits are filled in from
    // the end backwards because the division yields the lowest one first.
    QChar buffer[24];
    int at = 24;
    // Work on the unsigned magnitude so that the smallest qint64 is safe.
    quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    // The body runs once even for 0, which gives the digit 0 rather than an empty text.
    do {
        buffer[--at] = QChar(ushort('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        buffer[--at] = QLatin1Char('-');
    out.append(buffer + at, 24 - at);
}

void writeValue(QString& out, const QVariant& value)
{
    // A null QUuid is still a value to Qt 4 peers, which never take a user
    // type for null: it goes as the user-type form with sixteen zero bytes.
    if (value.userType() == QMetaType::QUuid) {
        out += QLatin1Char('{');
        appendEscaped(out, DATASTREAM_TOKEN);
        out += QLatin1String(":\"");
        out += QLatin1String(variantToDataStream(value).toHex());
        out += QLatin1String("\"}");
        return;
    }
    // A null QString ends here too and is written as null, while a string that is empty but not
    // null is written as a pair of quotes.
    if (!value.isValid() || value.isNull()) {
        out += NULL_TOKEN;
        return;
    }
    switch (value.userType()) {
    case QMetaType::Bool:
        out += value.toBool() ? TRUE_TOKEN : FALSE_TOKEN;
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        appendInteger(out, value.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // nan and inf are not JSON: no reader, ours included, accepts them.
        if (!std::isfinite(d))
            out += NULL_TOKEN;
        else
            out += QString::number(d, 'g', 6);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out += QLatin1Char('{');
        bool first = true;
        // Keys come out in the sorted order of QMap, as in {"a":1, "b":2}.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            appendEscaped(out, it.key());
            out += QLatin1Char(':');
            writeValue(out, it.value());
        }
        out += QLatin1Char('}');
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out += QLatin1Char('[');
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out += QLatin1String(", ");
            writeValue(out, list.at(i));
        }
        out += QLatin1Char(']');
        return;
    }
    case QMetaType::QString:
        appendEscaped(out, value.toString());
        return;
    // Byte arrays, string lists, hashes and floats, among others, come here. Hex digits need no
    // escaping, so the quotes are written directly around them.
    default: {
        out += QLatin1Char('{');
        appendEscaped(out, DATASTREAM_TOKEN);
        out += QLatin1Char(':');
        out += QLatin1Char('"');
        out += QLatin1String(variantToDataStream(value).toHex());
        out += QLatin1Char('"');
        out += QLatin1Char('}');
        return;
    }
    }
}

// Data-stream type ids as a Qt 4.8 stream numbers them.
enum StreamType : quint32 {
    StreamInvalid = 0,
    StreamBool = 1,
    StreamInt = 2,
    StreamUInt = 3,
    StreamLongLong = 4,
    StreamULongLong = 5,
    StreamDouble = 6,
    StreamChar = 7,
    StreamMap = 8,
    StreamList = 9,
    StreamString = 10,
    StreamStringList = 11,
    StreamByteArray = 12,
    StreamBitArray = 13,
    StreamDate = 14,
    StreamTime = 15,
    StreamDateTime = 16,
    StreamHash = 28,
    // Only read here: writeStreamVariant sends a QUuid in the user-type form instead.
    StreamQt5Uuid = 30,
    // A type name follows in the stream; the reader accepts just the one in UUID_TYPE_NAME.
    StreamUserType = 127,
    StreamFloat = 135,
    StreamByteArrayList = 146,
};

// How a leaf value's size shows in its bytes, to be checked against what is
// left before Qt allocates for it.
enum class LeafSize {
    Fixed, // no count or length
    Block, // starts with a byte count (a string or a byte array)
    Bits, // starts with a bit count
};

// One row of the table that read consults for types it does not take apart itself. A stream number
// without a row is refused.
struct LeafType
{
    quint32 streamType;
    // The type the finished value must have; readLeaf refuses a value that comes out as another.
    int metaType;
    LeafSize size;
};

// Every other type the writer can emit, with the type Qt reads it back as.
// An easing curve is left out on purpose: its stream form carries the
// address of a function, which the reader would later call.
const LeafType LEAF_TYPES[] = {
    {1, QMetaType::Bool, LeafSize::Fixed},
    {2, QMetaType::Int, LeafSize::Fixed},
    {3, QMetaType::UInt, LeafSize::Fixed},
    {4, QMetaType::LongLong, LeafSize::Fixed},
    {5, QMetaType::ULongLong, LeafSize::Fixed},
    {6, QMetaType::Double, LeafSize::Fixed},
    {7, QMetaType::QChar, LeafSize::Fixed},
    {10, QMetaType::QString, LeafSize::Block},
    {12, QMetaType::QByteArray, LeafSize::Block},
    {StreamBitArray, QMetaType::QBitArray, LeafSize::Bits},
    {14, QMetaType::QDate, LeafSize::Fixed},
    {15, QMetaType::QTime, LeafSize::Fixed},
    {16, QMetaType::QDateTime, LeafSize::Fixed},
    {17, QMetaType::QUrl, LeafSize::Block},
    {18, QMetaType::QLocale, LeafSize::Block},
    {19, QMetaType::QRect, LeafSize::Fixed},
    {20, QMetaType::QRectF, LeafSize::Fixed},
    {21, QMetaType::QSize, LeafSize::Fixed},
    {22, QMetaType::QSizeF, LeafSize::Fixed},
    {23, QMetaType::QLine, LeafSize::Fixed},
    {24, QMetaType::QLineF, LeafSize::Fixed},
    {25, QMetaType::QPoint, LeafSize::Fixed},
    {26, QMetaType::QPointF, LeafSize::Fixed},
    {27, QMetaType::QRegExp, LeafSize::Block},
    // Qt 4 numbers the smaller integer types and float from 128 on.
    {129, QMetaType::Long, LeafSize::Fixed},
    {130, QMetaType::Short, LeafSize::Fixed},
    {131, QMetaType::Char, LeafSize::Fixed},
    {132, QMetaType::ULong, LeafSize::Fixed},
    {133, QMetaType::UShort, LeafSize::Fixed},
    {134, QMetaType::UChar, LeafSize::Fixed},
    {StreamFloat, QMetaType::Float, LeafSize::Fixed},
    {137, QMetaType::SChar, LeafSize::Fixed},
    // Types Qt 4 does not know, written with the same offset by Qt 5.
    {141, QMetaType::QRegularExpression, LeafSize::Block},
    // A kind byte first; Qt reads the text that may follow in bounded steps.
    {142, QMetaType::QJsonValue, LeafSize::Fixed},
    {143, QMetaType::QJsonObject, LeafSize::Block},
    {144, QMetaType::QJsonArray, LeafSize::Block},
    {145, QMetaType::QJsonDocument, LeafSize::Block},
    {149, QMetaType::QCborSimpleType, LeafSize::Fixed},
    {150, QMetaType::QCborValue, LeafSize::Block},
    {151, QMetaType::QCborArray, LeafSize::Block},
    {152, QMetaType::QCborMap, LeafSize::Block},
};

// The size of this array counts the closing zero, six in all. The length QDataStream writes for a
// C string counts it too, so the reader can compare the two directly.
const char UUID_TYPE_NAME[] = "QUuid";

// Writes containers by hand instead of leaving them to Qt, so that a QUuid nested in maps, hashes
// and lists also comes through here and gets the user-type form. Each head is a four-byte type
// number and a one-byte null flag, as in Qt's own form. A list holding one bool takes 15 bytes: 5
// of head, 4 of count and 6 for the bool.
void writeStreamVariant(QDataStream& stream, const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QUuid:
        // Qt 4 peers know QUuid only as a user type named by its type name.
        stream << quint32(StreamUserType) << qint8(0) << UUID_TYPE_NAME << value.toUuid();
        return;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        stream << quint32(StreamMap) << qint8(0) << quint32(map.size());
        // Last to first, as Qt writes a map.
        for (auto it = map.constEnd(); it != map.constBegin();) {
            --it;
            stream << it.key();
            writeStreamVariant(stream, it.value());
        }
        return;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        stream << quint32(StreamHash) << qint8(0) << quint32(hash.size());
        // A hash has no order worth keeping.
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
            stream << it.key();
            writeStreamVariant(stream, it.value());
        }
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        stream << quint32(StreamList) << qint8(0) << quint32(list.size());
        for (const QVariant& item : list)
            writeStreamVariant(stream, item);
        return;
    }
    // Qt writes head and value itself here. A string list also goes this way, though read takes
    // its strings one by one.
    default:
        stream << value;
        return;
    }
}

// Reads one variant of the allowed types. Every count and length is checked
// against the bytes still unread before anything is allocated for it.
class StreamReader
{
public:
    explicit StreamReader(const QByteArray& bytes)
        : m_bytes(bytes)
        , m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        // QDataStream keeps no read-ahead of its own, so m_buffer.pos() is the true read position,
        // on which the length checks and the rewinds depend.
        m_stream.setDevice(&m_buffer);
        m_stream.setVersion(QDataStream::Qt_4_8);
    }

    // Reads one variant at the current position and calls itself for the items of lists, maps and
    // hashes. On false, out is untouched but the position may be anywhere, so the whole stream has
    // to be given up. The outermost variant has depth 0.
    bool read(QVariant& out, int depth)
    {
        if (depth > MAX_NESTING)
            return false;
        // Kept for the leaf types: Qt has to read the head again, so readLeaf goes back to this
        // point.
        const qint64 start = m_buffer.pos();
        quint32 type = 0;
        qint8 isNull = 0;
        m_stream >> type >> isNull;
        if (!ok())
            return false;
        switch (type) {
        case StreamInvalid: {
            // A Qt 4 stream writes an empty string after an invalid variant.
            QString ignored;
            if (!readString(ignored))
                return false;
            out = QVariant();
            return true;
        }
        case StreamByteArrayList: {
            quint32 count = 0;
            m_stream >> count;
            // Qt reserves room for the whole count before reading.
            if (!ok() || !lengthFits(count, 4))
                return false;
            QByteArrayList list;
            for (quint32 i = 0; i < count; ++i) {
                QByteArray item;
                // The check on the count covers just the four length bytes each item starts with,
                // so the item's own length is checked as well.
                if (!lengthFits(peekLength(), 1))
                    return false;
                m_stream >> item;
                if (!ok())
                    return false;
                list.append(item);
            }
            out = QVariant::fromValue(list);
            return true;
        }
        case StreamStringList: {
            quint32 count = 0;
            m_stream >> count;
            // Four bytes are the least a string takes: its length alone.
            if (!ok() || !lengthFits(count, 4))
                return false;
            QStringList list;
            list.reserve(int(count));
            for (quint32 i = 0; i < count; ++i) {
                QString item;
                if (!readString(item))
                    return false;
                list.append(item);
            }
            out = list;
            return true;
        }
        case StreamList: {
            quint32 count = 0;
            m_stream >> count;
            // The smallest variant takes five bytes.
            if (!ok() || !lengthFits(count, 5))
                return false;
            QVariantList list;
            list.reserve(int(count));
            for (quint32 i = 0; i < count; ++i) {
                QVariant item;
                // One level deeper, so that MAX_NESTING bounds the recursion whatever the bytes
                // hold.
                if (!read(item, depth + 1))
                    return false;
                list.append(item);
            }
            out = list;
            return true;
        }
        case StreamMap:
        case StreamHash: {
            quint32 count = 0;
            m_stream >> count;
            // Nine bytes are the least an entry takes: four for the length of its key and five for
            // the head of its value. Three entries therefore need 27 unread bytes.
            if (!ok() || !lengthFits(count, 9))
                return false;
            QVariantMap map;
            QVariantHash hash;
            for (quint32 i = 0; i < count; ++i) {
                QString key;
                QVariant item;
                if (!readString(key) || !read(item, depth + 1))
                    return false;
                // A key that comes twice keeps the later value, since insert replaces the earlier
                // one.
                if (type == StreamMap)
                    map.insert(key, item);
                else
                    hash.insert(key, item);
            }
            out = type == StreamMap ? QVariant(map) : QVariant(hash);
            return true;
        }
        case StreamUserType: {
            const quint32 length = peekLength();
            // With the length fixed at six, the array below holds the whole name and nothing is
            // allocated for it.
            if (length != sizeof(UUID_TYPE_NAME))
                return false;
            // peekLength went back to before the length, so its four bytes are stepped over here.
            m_stream.skipRawData(4);
            char name[sizeof(UUID_TYPE_NAME)];
            if (m_stream.readRawData(name, int(sizeof(name))) != int(sizeof(name))
                || memcmp(name, UUID_TYPE_NAME, sizeof(name)) != 0)
                return false;
            return readUuid(out);
        }
        case StreamQt5Uuid:
            return readUuid(out);
        default:
            for (const LeafType& leaf : LEAF_TYPES) {
                if (leaf.streamType != type)
                    continue;
                // The position is now just behind the head, where a Block or Bits leaf has its
                // count. The checks must come before readLeaf, in which Qt allocates by that
                // count.
                if (leaf.size == LeafSize::Block && !lengthFits(peekLength(), 1))
                    return false;
                if (leaf.size == LeafSize::Bits && !bitsFit(peekLength()))
                    return false;
                return readLeaf(start, out, leaf.metaType);
            }
            return false;
        }
    }

    bool atEndOk() { return ok(); }

private:
    bool ok() const { return m_stream.status() == QDataStream::Ok; }

    // Reads the next four bytes as a number and goes back, so that a length can be judged before
    // Qt acts on it. With fewer than four bytes left it gives 0xfffffffe, one below the marker for
    // null, so that lengthFits does not take it for a null value. The stream status stays bad as
    // well, as seeking does not reset it.
    quint32 peekLength()
    {
        const qint64 at = m_buffer.pos();
        quint32 length = 0;
        m_stream >> length;
        m_buffer.seek(at);
        return ok() ? length : 0xffffffffu - 1;
    }

    // unit is the least number of bytes one counted item takes. The product is made in 64 bits:
    // 0x40000000 items of 4 bytes would wrap to 0 in 32.
    bool lengthFits(quint32 count, quint32 unit)
    {
        if (count == 0xffffffffu) // null string or byte array
            return true;
        const qint64 left = m_bytes.size() - m_buffer.pos();
        return qint64(count) * unit <= left;
    }

    bool bitsFit(quint32 bits)
    {
        // The 4 taken off is the count itself, still unread after peekLength. Bits are rounded up
        // to whole bytes below: 9 bits need (9 + 7) / 8 = 2.
        const qint64 left = m_bytes.size() - m_buffer.pos() - 4;
        return (qint64(bits) + 7) / 8 <= left;
    }

    bool readString(QString& out)
    {
        // The stream gives a string's length in bytes, two for each UTF-16 unit, hence the unit of
        // 1 in the check.
        const quint32 length = peekLength();
        if (!ok() || !lengthFits(length, 1))
            return false;
        m_stream >> out;
        return ok();
    }

    // Both stream forms of a QUuid end here. Its sixteen bytes are fixed and carry no length, so
    // the status after reading shows whether they were all there.
    bool readUuid(QVariant& out)
    {
        QUuid uuid;
        m_stream >> uuid;
        if (!ok())
            return false;
        out = QVariant::fromValue(uuid);
        return true;
    }

    // Goes back to the head at start and lets Qt read the variant whole, since Qt needs the type
    // number to choose how to read the rest. Callers check the length of Block and Bits types
    // first.
    bool readLeaf(qint64 start, QVariant& out, int expected)
    {
        m_buffer.seek(start);
        QVariant value;
        m_stream >> value;
        if (!ok() || value.userType() != expected)
            return false;
        out = value;
        return true;
    }

    // The order of these three members matters: the buffer is built on the address of the bytes
    // and the stream reads from the buffer. Members are destroyed in reverse, so each outlives
    // what uses it.
    QByteArray m_bytes;
    QBuffer m_buffer;
    QDataStream m_stream;
};

}

QByteArray variantToDataStream(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::ReadWrite);
    stream.setVersion(QDataStream::Qt_4_8);
    writeStreamVariant(stream, value);
    return bytes;
}

// A stream that cannot be read gives an invalid QVariant, and so does one that holds an invalid
// variant; the caller cannot tell the two apart.
QVariant dataStreamToVariant(const QByteArray& bytes)
{
    StreamReader reader(bytes);
    QVariant value;
    if (!reader.read(value, 0) || !reader.atEndOk())
        return QVariant();
    return value;
}

QString escapeString(QString text)
{
    QString out;
    // Room for the text and its two quotes; each escape needs one character more, for which the
    // string grows.
    out.reserve(text.size() + 2);
    appendEscaped(out, text);
    return out;
}

// Takes the text between the quotes, without them: a bare quote in raw is copied like other
// characters. The result is never longer than raw, since an escape shrinks to one unit, so the
// room reserved is enough.
QString unescapeString(const QChar* raw, int length)
{
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        const QChar c = raw[i];
        if (c.unicode() != '\\') {
            out += c;
            continue;
        }
        // A lone backslash at the end has nothing to escape and is dropped.
        if (++i >= length)
            break;
        const ushort e = raw[i].unicode();
        switch (e) {
        case 'b':
            out += QChar(0x08);
            break;
        case 'f':
            out += QChar(0x0c);
            break;
        case 'n':
            out += QChar(0x0a);
            break;
        case 'r':
            out += QChar(0x0d);
            break;
        case 't':
            out += QChar(0x09);
            break;
        case 'u': {
            // Web services send non-ASCII text as \uXXXX; a surrogate pair is
            // two such escapes, each giving one UTF-16 unit.
            const int unit = i + 4 < length ? hexUnit(raw + i + 1) : -1;
            if (unit >= 0) {
                out += QChar(ushort(unit));
                i += 4;
            } else {
                out += QChar(e);
            }
            break;
        }
        // Covers the quote, the backslash and the slash, which stand for themselves, and unknown
        // escapes as well: \q gives q.
        default:
            out += QChar(e);
            break;
        }
    }
    return out;
}

QString unescapeString(QString raw)
{
    return unescapeString(raw.constData(), raw.size());
}

QString VariantToJSON(const QVariant& value)
{
    QString out;
    writeValue(out, value);
    return out;
}

QVariant JSONToVariant(const QString& text)
{
    return JSONToVariant(text, nullptr);
}

QVariant JSONToVariant(const QString& text, bool* whole)
{
    return JSONToVariant(text, whole, nullptr);
}

// The other overloads end here. Passing problem also makes the lexer quiet. What the creator holds
// is returned even when process fails, so a caller that must not take such a result has to pass
// whole and look at it.
QVariant JSONToVariant(const QString& text, bool* whole, QString* problem)
{
    JSONLexer lexer;
    lexer.setQuiet(problem != nullptr);
    JSONParserVariantCreator creator(&lexer);
    const bool ok = lexer.process(text, &creator);
    if (whole)
        *whole = ok;
    if (problem)
        *problem = lexer.problem();
    return creator.result();
}

}
