/*
 * Puts the JSON reader and writer through tables of fixed cases, then compares them with a Python
 * script run as a child process. For that comparison a value is reduced to one line of canonical
 * text, by canon() on this side and by the script's canon command on the other, so type,
 * characters and the exact bits of a double can be compared as strings. Table tests pass text or
 * hex bytes in and check the value, its type or what was logged. The last two tests put files in a
 * temporary folder owned by the test object and match the script's output lines to them by
 * position, so the order of the file list matters.
 */
#include "TestMain.h"

#include "JSON.h"
#include "JSONLexer.h"
#include "JSONLexerCallback.h"
#include "LogCapture.h"

#include <QBitArray>
#include <QByteArrayList>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLine>
#include <QLocale>
#include <QRect>
#include <QRegExp>
#include <QRegularExpression>
#include <QUrl>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUuid>

#include <cstring>

namespace {

// The canonical line json_oracle.py prints for a value, built from ours.
QString jsonQuoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (u < 0x20 || u > 0x7e)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Recursive: lists and maps are built from the canonical text of their items. A type without a
// case gives the "unexpected type" text instead of being skipped, so it shows up as a mismatch in
// the comparison.
QString canon(const QVariant& v)
{
    // Only an invalid variant is null here. One that holds a null QString is valid and prints as
    // s:"".
    if (!v.isValid())
        return QStringLiteral("null");
    switch (v.userType()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Both integer widths share the prefix i:, so this text can't tell an Int from a LongLong;
    // numberTypes() checks that separately.
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("i:%1").arg(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        quint64 bits;
        // The bit pattern avoids any rounding by decimal printing: 1.0 gives f:3ff0000000000000,
        // and 0.0 and -0.0 stay different. Copying the bytes is the well-defined way to read a
        // double as an integer.
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("f:%1").arg(bits, 16, 16, QLatin1Char('0'));
    }
    case QMetaType::QString:
        return QStringLiteral("s:") + jsonQuoted(v.toString());
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : v.toList())
            items << canon(item);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            items << QStringLiteral("s:") + jsonQuoted(it.key()) + QLatin1Char(':') + canon(*it);
        // The map is ordered by raw key, but the order needed is that of the escaped text. A key é
        // sorts after z when raw, yet its escaped form starts with a backslash, which sorts before
        // a.
        std::sort(items.begin(), items.end());
        return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    default:
        return QStringLiteral("unexpected type ") + QLatin1String(v.typeName());
    }
}

// Returns one canonical line for each file, in the order of the files given. The strict flag
// decides whether the script is told to refuse lenient input.
QStringList pythonCanon(const QStringList& files, bool strict)
{
    QStringList args{QStringLiteral("canon")};
    if (strict)
        args << QStringLiteral("--strict");
    const auto result = OrvaneTest::runPython(QStringLiteral("messaging/json_oracle.py"),
                                              args + files, QByteArray(), 120000);
    // A failed run is only logged here. The callers notice it because the returned list then
    // differs in size or content from the one they expect.
    if (result.exitCode != 0)
        qWarning() << result.err;
    // Dropping empty parts removes the piece after the last newline. Canonical text has its own
    // newlines escaped, so splitting can't cut a value in two.
    return QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Draws 0 to 11 characters, each from a randomly chosen pool, so one string can mix plain,
// escaped, control and non-ASCII characters.
QString randomText(QRandomGenerator& rnd)
{
    static const QString pools[] = {
        QStringLiteral("abcxyz"), QStringLiteral(" \"\\/"), QStringLiteral("\b\f\n\r\t\x01\x1f"),
        QStringLiteral("éßü€"), QStringLiteral("😀𝄞"), QStringLiteral("日本語")};
    QString out;
    const int n = rnd.bounded(12);
    for (int i = 0; i < n; ++i) {
        const QString& pool = pools[rnd.bounded(6)];
        int at = rnd.bounded(pool.size());
        // Keeps surrogate pairs whole. The emoji pool has four units, so a draw of 3 lands on a
        // low surrogate, steps back to 2, and units 2 and 3 are both appended. Half a pair would
        // not survive the conversion to UTF-8.
        if (pool.at(at).isLowSurrogate())
            --at;
        out += pool.at(at);
        if (pool.at(at).isHighSurrogate())
            out += pool.at(at + 1);
    }
    return out;
}

QVariant randomVariant(QRandomGenerator& rnd, int depth)
{
    // Below depth 4 there are nine outcomes: 0 to 5 are scalars, 6 is a list, and 7 and 8 both
    // fall to the default, a map. From depth 4 on only the scalars remain, which is what ends the
    // recursion.
    switch (rnd.bounded(depth < 4 ? 9 : 6)) {
    case 0:
        return QVariant();
    case 1:
        return rnd.bounded(2) == 1;
    case 2:
        return qint64(rnd.generate64());
    case 3:
        return int(rnd.bounded(-1000, 1000));
    case 4:
        return (rnd.generateDouble() - 0.5) * std::pow(10.0, rnd.bounded(-8, 12));
    case 5:
        return randomText(rnd);
    case 6: {
        QVariantList list;
        for (int i = rnd.bounded(5); i > 0; --i)
            list << randomVariant(rnd, depth + 1);
        return list;
    }
    default: {
        QVariantMap map;
        // Random keys can repeat or be empty. A repeated key overwrites the earlier entry, so the
        // map may hold fewer entries than were drawn.
        for (int i = rnd.bounded(5); i > 0; --i)
            map.insert(randomText(rnd), randomVariant(rnd, depth + 1));
        return map;
    }
    }
}

}

// Qt Test runs the private slots in the order declared. A slot with a _data twin runs once for
// each row the twin adds, so the two names must stay in step.
class TestJSON : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void numberTypes_data();
    void numberTypes();
    void lexicalErrorKeepsWhatWasComplete();
    void errorLogHoldsNoSecret_data();
    void errorLogHoldsNoSecret();
    void quietReadLogsNothing_data();
    void quietReadLogsNothing();
    void writes_data();
    void writes();
    void escapesOnlyTheListedCharacters();
    void dataStreamGoldenBytes_data();
    void dataStreamGoldenBytes();
    void dataStreamRoundTripsEveryWrittenType_data();
    void dataStreamRoundTripsEveryWrittenType();
    void dataStreamRejectsHostileBytes_data();
    void dataStreamRejectsHostileBytes();
    void deepNestingStopsTheRead();
    void agreesWithPythonOnValidJSON();
    void pythonReadsWhatWeWrite();

private:
    // Removed with its contents when the test object is destroyed. The two tests that use it work
    // in separate subfolders, so neither sees the other's files.
    QTemporaryDir m_dir;
};

// The rows pin how forgiving the reader is as well as what it reads: missing or doubled commas, a
// missing colon and stray tokens are all accepted.
void TestJSON::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // canonical form, see canon()

    QTest::newRow("no commas") << "[1 2 3]" << "[i:1,i:2,i:3]";
    QTest::newRow("double commas") << "[1,,2,3]" << "[i:1,i:2,i:3]";
    QTest::newRow("no colon") << "{\"a\" 1, \"b\": 2}" << "{s:\"a\":i:1,s:\"b\":i:2}";
    QTest::newRow("literal case") << "[TRUE, Null, fAlSe]" << "[true,null,false]";
    QTest::newRow("nullx") << "nullx" << "null";
    QTest::newRow("empty") << "" << "null";
    QTest::newRow("blank") << " \n\t " << "null";
    // Input that ends with a container still open loses everything, even the complete 1 and 2. A
    // lexical error is milder, see lexicalErrorKeepsWhatWasComplete().
    QTest::newRow("unclosed") << "[1, 2" << "null";
    QTest::newRow("unclosed blank") << "{\"a\": [1] \n " << "null";
    // Objects at the top level share one map: the second adds b and overwrites a, so a goes from 1
    // to 3.
    QTest::newRow("two objects merge") << "{\"a\":1}{\"b\":2, \"a\":3}"
                                       << "{s:\"a\":i:3,s:\"b\":i:2}";
    // Of several scalars at the top level the last one wins.
    QTest::newRow("later scalar") << "1 2" << "i:2";
    QTest::newRow("garbage after value") << "{\"a\":1} %%" << "{s:\"a\":i:1}";
    QTest::newRow("stray tokens ignored") << "[1 : } 2]" << "[i:1,i:2]";
    QTest::newRow("leading colon") << ": [1]" << "[i:1]";
    QTest::newRow("u escape") << "\"\\u00e9\\u00C9\"" << "s:\"\\u00e9\\u00c9\"";
    QTest::newRow("surrogate pair") << "\"\\ud83d\\ude00!\"" << "s:\"\\ud83d\\ude00!\"";
    QTest::newRow("short u escape") << "\"\\u12\"" << "s:\"u12\"";
    QTest::newRow("escaped slash and quote") << "\"a\\/b\\\"c\\\\\"" << "s:\"a/b\\\"c\\\\\"";
    QTest::newRow("other escape") << "\"\\q\"" << "s:\"q\"";
    QTest::newRow("raw control chars") << "\"a\nb\x01\"" << "s:\"a\\nb\\u0001\"";
    // A readable "__datastream" member stands for the whole object: the result is the string A and
    // the x beside it is gone. The blank among the hex digits does no harm.
    QTest::newRow("datastream with others") << "{\"x\":1, \"__datastream\": "
                                               "\"0000000a0000000002 0041\"}"
                                            << "s:\"A\"";
    // An unreadable one costs only itself, and the object keeps its other members.
    QTest::newRow("bad datastream keeps map") << "{\"x\":1, \"__datastream\": \"zz\"}"
                                              << "{s:\"x\":i:1}";
    QTest::newRow("nested value list") << "{\"a\": {\"b\": [[], {}, [null]]}}"
                                       << "{s:\"a\":{s:\"b\":[[],{},[null]]}}";
}

void TestJSON::reads()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(canon(JSON::JSONToVariant(text)), expected);
}

void TestJSON::numberTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("int max-1") << "2147483646" << int(QMetaType::Int) << QVariant(2147483646);
    QTest::newRow("neg int") << "-2147483646" << int(QMetaType::Int) << QVariant(-2147483646);
    // Although 2147483647 would fit an int, it is read as LongLong, and so is its negative. The
    // Int range therefore ends at 2147483646 on either side.
    QTest::newRow("int max") << "2147483647" << int(QMetaType::LongLong)
                             << QVariant(qint64(2147483647));
    QTest::newRow("neg 2^31-1") << "-2147483647" << int(QMetaType::LongLong)
                                << QVariant(qint64(-2147483647));
    QTest::newRow("int64 max") << "9223372036854775807" << int(QMetaType::LongLong)
                               << QVariant(qint64(9223372036854775807LL));
    QTest::newRow("int64 min") << "-9223372036854775808" << int(QMetaType::LongLong)
                               << QVariant(qint64(-9223372036854775807LL - 1));
    // Past the 64-bit range an integer is not an error but becomes a Double, with the rounding
    // that brings.
    QTest::newRow("twenty digits") << "12345678901234567890" << int(QMetaType::Double)
                                   << QVariant(12345678901234567890.0);
    QTest::newRow("negative twenty digits") << "-99999999999999999999"
                                            << int(QMetaType::Double) << QVariant(-1e20);
    QTest::newRow("1.0") << "1.0" << int(QMetaType::Double) << QVariant(1.0);
    QTest::newRow("1E3") << "1E3" << int(QMetaType::Double) << QVariant(1000.0);
    QTest::newRow("-0.5e-2") << "-0.5e-2" << int(QMetaType::Double) << QVariant(-0.005);
    // A leading zero ends the number: 0 is one token and 123 the next, and the later scalar
    // replaces the earlier one.
    QTest::newRow("0123 is 0 then 123") << "0123" << int(QMetaType::Int) << QVariant(123);
    QTest::newRow("plus sign fails") << "+1" << int(QMetaType::UnknownType) << QVariant();
    QTest::newRow("leading dot fails") << ".5" << int(QMetaType::UnknownType) << QVariant();
    // The lone dot is a lexical error, but by then the 1 was complete and is kept. For +1 and .5
    // the error comes at the first character, so nothing is left.
    QTest::newRow("1. keeps 1") << "1." << int(QMetaType::Int) << QVariant(1);
}

void TestJSON::numberTypes()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    const QVariant read = JSON::JSONToVariant(text);
    // QVariant compares numbers of different types by value, so an Int 1 equals a Double 1.0. Only
    // this separate check catches a wrong type.
    QCOMPARE(read.userType(), type);
    QCOMPARE(read, value);
}

void TestJSON::lexicalErrorKeepsWhatWasComplete()
{
    JSONLexer lexer;
    QSignalSpy errors(&lexer, &JSONLexer::error);
    // Has to come before the call that logs. Qt Test also fails the test if the announced message
    // never arrives, so this line checks that the error is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JSONLexer::process: error:"));
    // The value directly before the error is lost too: the 2 had been read, yet the list comes
    // back as [1].
    QCOMPARE(JSON::JSONToVariant(QStringLiteral("[1, 2, x]")), QVariant(QVariantList{1}));

    // Records the tokens as they are delivered, which shows how far the lexer got before it
    // failed.
    struct Null : JSONLexerCallback {
        QList<JSONLexer::Token> tokens;
        void op(JSONLexer::Token t) override { tokens << t; }
    } sink;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to find match for input: \\+1"));
    QVERIFY(!lexer.process(QStringLiteral("[ +1]"), &sink));
    // The spy was set up before the static call above, so a count of one also shows that the
    // earlier error was not signalled by this lexer.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(sink.tokens, QList<JSONLexer::Token>{JSONLexer::ListLeft});
    // The same lexer works again after a failure. The sink still holds the earlier token, so only
    // the last one is checked.
    QVERIFY(lexer.process(QStringLiteral("{\"a\":true}"), &sink));
    QCOMPARE(sink.tokens.last(), JSONLexer::EndOfInput);
}

void TestJSON::errorLogHoldsNoSecret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A service's malformed answers; the log names the place and shows a
    // short excerpt, never what follows a secret's name.
    QTest::newRow("error before the token")
        << "{\"error\": x, \"access_token\": \"tok-ABCDEF\", \"secret\": \"sec-123456\"}"
        << "x, .*access_token.*\\*\\*\\*\" at 10$";
    // The error starts at the opening quote of the secret itself, at position 27. Its name lies
    // before the excerpt, and the value must be masked all the same.
    QTest::newRow("unterminated secret")
        << "{\"results\": {\"SESSION_ID\": \"tok-ABCDEF sec-123456" << "input: \\*\\*\\*\" at 27$";
    // The excerpt stops after 40 characters, x and 39 times y, followed by three dots. The secrets
    // lie beyond the cut.
    QTest::newRow("long rest") << ("[1, x" + QString(100, QLatin1Char('y'))
                                   + ", \"password\": \"tok-ABCDEF\", \"key\": \"sec-123456\"]")
                               << "xy{39}\\.\\.\\.\" at 4$";
}

void TestJSON::errorLogHoldsNoSecret()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JSONLexer::process: error:"));
    LogCapture log;
    JSON::JSONToVariant(text);
    const QString logged = log.text();
    // With the multiline option $ matches at the end of a line within the log, so "at 10$" does
    // not accept a position such as 100.
    const QRegularExpression expected(shown, QRegularExpression::MultilineOption);
    QVERIFY2(logged.contains(expected), qPrintable(logged));
    QVERIFY2(!logged.contains("tok-ABCDEF"), qPrintable(logged));
    QVERIFY2(!logged.contains("sec-123456"), qPrintable(logged));
    QVERIFY2(logged.size() < 300, qPrintable(logged));
}

// A read asked to log nothing hands back what it would have logged, for a
// caller that logs at a rate of its own (datagrams from anyone on a LAN).
void TestJSON::quietReadLogsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value"); // invalid: not compared
    QTest::addColumn<QString>("problem");
    QTest::newRow("good") << "{\"a\": 1}" << QVariant(QVariantMap {{"a", 1}}) << "";
    QTest::newRow("garbage") << "hello" << QVariant()
                             << "^JSONLexer::process: error: \"failed to find match for input: hello\" at 0$";
    QTest::newRow("after a value") << "[1, 2, x]" << QVariant(QVariantList {1})
                                   << "^JSONLexer::process: error: .* at 7$";
    QTest::newRow("unterminated string") << "{\"a\": \"b" << QVariant()
                                         << "^JSONLexer::process: error: \"failed to find match";
    // The limit is spelled out in this message, while deepNestingStopsTheRead() takes its bound
    // from JSON::MAX_NESTING. If the message changes, this row has to change with it.
    QTest::newRow("deep") << QString(30000, QLatin1Char('[')) << QVariant()
                          << "^JSONLexer::process: error: \"nesting deeper than 512 levels\"";
    // This problem is reported after the tokens have run out and not by the lexer, so messages
    // from both places must reach the caller's string.
    QTest::newRow("unfinished") << "{\"a\": [1" << QVariant()
                                << "^JSONParserVariantCreator::op: tokens finished but parser not in final state$";
}

void TestJSON::quietReadLogsNothing()
{
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    LogCapture log;
    // Starting from a text that is not empty shows that a good read clears the string instead of
    // leaving it alone.
    QString found = QStringLiteral("unset");
    const QVariant read = JSON::JSONToVariant(text, nullptr, &found);
    QCOMPARE(log.text(), QString());
    if (value.isValid())
        QCOMPARE(read, value);
    if (problem.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(QRegularExpression(problem)), qPrintable(found));
}

void TestJSON::writes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QVariantMap map;
    map.insert("b", 1);
    map.insert("a", QVariantList{true, QVariant()});
    // Inserted as b, a but written as a, b, because the map keeps its keys sorted. A blank follows
    // each comma and none follows a colon.
    QTest::newRow("map order and blanks") << QVariant(map) << "{\"a\":[true, null], \"b\":1}";
    QTest::newRow("empty map") << QVariant(QVariantMap()) << "{}";
    QTest::newRow("empty list") << QVariant(QVariantList()) << "[]";
    // A null string and an empty one are written differently, null and "", so the difference
    // survives in the text.
    QTest::newRow("null string") << QVariant(QString()) << "null";
    QTest::newRow("empty string") << QVariant(QString("")) << "\"\"";
    QTest::newRow("invalid") << QVariant() << "null";
    // Doubles are written with at most six significant digits and no trailing zeros. So 2.0 is
    // written as 2 and reads back as an Int, and pi loses its last digits.
    QTest::newRow("2.0") << QVariant(2.0) << "2";
    QTest::newRow("pi") << QVariant(3.14159265) << "3.14159";
    QTest::newRow("1e6") << QVariant(1000000.0) << "1e+06";
    QTest::newRow("small") << QVariant(0.0001234567) << "0.000123457";
    // JSON has no notation for NaN or the infinities, so all three are written as null.
    QTest::newRow("nan") << QVariant(qQNaN()) << "null";
    QTest::newRow("inf") << QVariant(qInf()) << "null";
    QTest::newRow("-inf") << QVariant(-qInf()) << "null";
    QTest::newRow("uint max") << QVariant(uint(4294967295u)) << "4294967295";
    // Unsigned 64-bit values are written as signed ones: 2^64-1 comes out as -1. The uint above
    // fits a signed 64-bit number and keeps its value.
    QTest::newRow("ulonglong wraps") << QVariant(quint64(18446744073709551615ULL)) << "-1";
    QTest::newRow("int64 min") << QVariant(qint64(-9223372036854775807LL - 1))
                               << "-9223372036854775808";
    QTest::newRow("strings list") << QVariant(QVariantList{"x", "y"}) << "[\"x\", \"y\"]";
    // A QStringList is not a QVariantList, so it goes into a "__datastream" object and keeps its
    // type. The variant list of strings above is written as a plain array.
    QTest::newRow("string list") << QVariant(QStringList{"a"})
                                 << "{\"__datastream\":\"0000000b0000000001000000020061\"}";
}

void TestJSON::writes()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(JSON::VariantToJSON(value), text);
}

void TestJSON::escapesOnlyTheListedCharacters()
{
    // The last four characters, slash, 0x01, é and 😀, are expected to pass through escapeString()
    // unchanged.
    const QString text = QStringLiteral("\\ \b \f \n \r \t \" / \x01 é 😀");
    QCOMPARE(JSON::escapeString(text),
             QStringLiteral("\"\\\\ \\b \\f \\n \\r \\t \\\" / \x01 é 😀\""));
    // escapeString() adds the surrounding quotes but unescapeString() takes the text without them,
    // so one character is cut from either end.
    QCOMPARE(JSON::unescapeString(JSON::escapeString(text).mid(1).chopped(1)), text);
    // A backslash with nothing after it is dropped.
    QCOMPARE(JSON::unescapeString(QStringLiteral("end\\")), QStringLiteral("end"));
    QCOMPARE(JSON::JSONToVariant(JSON::VariantToJSON(text)).toString(), text);
}

// The expected bytes are literals and not produced by a QDataStream here. Otherwise a change of
// stream format would alter both sides and pass unnoticed.
void TestJSON::dataStreamGoldenBytes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("QStringList") << QVariant(QStringList{"a", "bc"})
                                 << QByteArray("0000000b00" "00000002" "000000020061"
                                               "0000000400620063");
    QTest::newRow("QByteArray") << QVariant(QByteArray("\x01\xff", 2))
                                << QByteArray("0000000c00" "00000002" "01ff");
    // Julian day 2455991 is 2012-03-04.
    QTest::newRow("QDate") << QVariant(QDate(2012, 3, 4)) << QByteArray("0000000e00" "002579b7");
    // 01:02:03.004 is 3723004 milliseconds after midnight, which is 0x38cefc.
    QTest::newRow("QTime") << QVariant(QTime(1, 2, 3, 4)) << QByteArray("0000000f00" "0038cefc");
    QTest::newRow("QDateTime utc")
        << QVariant(QDateTime(QDate(2012, 3, 4), QTime(1, 2, 3, 4), Qt::UTC))
        << QByteArray("0000001000" "002579b7" "0038cefc" "02");
    const QUuid uuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    // Used twice, for the row on its own and inside the nested map, since a value has the same
    // bytes in both places.
    const QByteArray uuidHex("0000007f00" "00000006" "515575696400"
                             "00112233445566778899aabbccddeeff");
    QTest::newRow("QUuid") << QVariant::fromValue(uuid) << uuidHex;
    QTest::newRow("null QUuid") << QVariant::fromValue(QUuid())
                                << QByteArray("0000007f00" "00000006" "515575696400"
                                              "00000000000000000000000000000000");
    QVariantMap nested;
    nested.insert("b", QVariant::fromValue(uuid));
    nested.insert("a", QVariantList{1, "x"});
    // Members last to first, as Qt 4 writes a map.
    QTest::newRow("nested map") << QVariant(nested)
                                << QByteArray("0000000800" "00000002"
                                              "000000020062" + uuidHex
                                              + "000000020061" "0000000900" "00000002"
                                                "0000000200" "00000001"
                                                "0000000a00" "000000020078");
}

void TestJSON::dataStreamGoldenBytes()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, hex);
    QCOMPARE(JSON::variantToDataStream(value).toHex(), hex);
    QCOMPARE(JSON::dataStreamToVariant(QByteArray::fromHex(hex)), value);

    // The same through JSON text, also inside a map.
    const QString text = JSON::VariantToJSON(value);
    // A map is written as an ordinary JSON object with only its special members wrapped, so its
    // text is not one "__datastream" object.
    if (value.userType() != QMetaType::QVariantMap)
        QCOMPARE(text, "{\"__datastream\":\"" + QString::fromLatin1(hex) + "\"}");
    QCOMPARE(JSON::JSONToVariant(text), value);
    // As a member, the wrapper must turn back into the value itself and not stay behind as a map
    // with a "__datastream" key.
    const QVariantMap outer{{"v", value}};
    QCOMPARE(JSON::JSONToVariant(JSON::VariantToJSON(outer)), QVariant(outer));
}

void TestJSON::dataStreamRoundTripsEveryWrittenType_data()
{
    QTest::addColumn<QVariant>("value");

    // Eleven bits do not fill whole bytes, and the last one is set, so an error in the length or
    // in the final byte shows up.
    QBitArray bits(11);
    bits.setBit(0);
    bits.setBit(10);
    QTest::newRow("null QUuid") << QVariant::fromValue(QUuid());
    QTest::newRow("QChar") << QVariant(QChar(0x263a));
    QTest::newRow("QBitArray") << QVariant(bits);
    QTest::newRow("QUrl") << QVariant(QUrl("http://10.0.0.1:50003/a%20b?x=1"));
    QTest::newRow("QLocale") << QVariant(QLocale(QLocale::German, QLocale::Austria));
    QTest::newRow("QRect") << QVariant(QRect(1, -2, 30, 40));
    QTest::newRow("QRectF") << QVariant(QRectF(0.5, 1.5, 2.25, 3));
    QTest::newRow("QSize") << QVariant(QSize(640, 480));
    QTest::newRow("QSizeF") << QVariant(QSizeF(1.5, 2));
    QTest::newRow("QLine") << QVariant(QLine(1, 2, 3, 4));
    QTest::newRow("QLineF") << QVariant(QLineF(1.5, 2, 3, 4.5));
    QTest::newRow("QPoint") << QVariant(QPoint(-7, 9));
    QTest::newRow("QPointF") << QVariant(QPointF(-7.5, 9));
    QTest::newRow("QRegExp") << QVariant(QRegExp("a+b", Qt::CaseInsensitive, QRegExp::Wildcard));
    QTest::newRow("QVariantHash") << QVariant(QVariantHash{{"k", QUrl("http://h/")}});
    QTest::newRow("long") << QVariant::fromValue(long(-5000000000));
    QTest::newRow("short") << QVariant::fromValue(short(-300));
    QTest::newRow("char") << QVariant::fromValue(char('x'));
    QTest::newRow("unsigned long") << QVariant::fromValue(ulong(5000000000u));
    QTest::newRow("unsigned short") << QVariant::fromValue(ushort(65000));
    QTest::newRow("unsigned char") << QVariant::fromValue(uchar(200));
    QTest::newRow("signed char") << QVariant::fromValue(qint8(-100));
    QTest::newRow("float") << QVariant::fromValue(1.5f);
    QTest::newRow("QRegularExpression")
        << QVariant(QRegularExpression("^x.*$", QRegularExpression::CaseInsensitiveOption));
    QTest::newRow("QJsonValue") << QVariant(QJsonValue(QStringLiteral("text")));
    QTest::newRow("QJsonObject") << QVariant(QJsonObject{{"a", 1}, {"b", QJsonArray{true}}});
    QTest::newRow("QJsonArray") << QVariant(QJsonArray{1, "two"});
    QTest::newRow("QJsonDocument") << QVariant(QJsonDocument(QJsonArray{QJsonValue(3)}));
    QTest::newRow("QByteArrayList") << QVariant::fromValue(QByteArrayList{"a", QByteArray(), ""});
    QTest::newRow("QCborValue") << QVariant::fromValue(QCborValue(42));
    QTest::newRow("QCborArray") << QVariant::fromValue(QCborArray{1, "x"});
    QTest::newRow("QCborMap") << QVariant::fromValue(QCborMap{{1, "one"}});
    QTest::newRow("QCborSimpleType") << QVariant::fromValue(QCborSimpleType(32));
    // The list itself is a plain JSON array and only its items are wrapped, which is why the test
    // skips the prefix check for lists.
    QTest::newRow("list of them") << QVariant(QVariantList{QRect(1, 2, 3, 4), QUrl("x:y"),
                                                           QVariant::fromValue(QUuid())});
}

// Whatever the writer emits as "__datastream" reads back equal, alone and
// inside a map: a value one node writes is not lost at the next.
void TestJSON::dataStreamRoundTripsEveryWrittenType()
{
    QFETCH(QVariant, value);
    const QString text = JSON::VariantToJSON(value);
    if (value.userType() != QMetaType::QVariantList)
        QVERIFY2(text.startsWith("{\"__datastream\":"), qPrintable(text));
    const QVariant back = JSON::JSONToVariant(text);
    // Checked before the value because equality converts between number types: a short that came
    // back as an int would still compare equal.
    QCOMPARE(back.userType(), value.userType());
    QCOMPARE(back, value);
    const QVariantMap outer{{"v", value}};
    QCOMPARE(JSON::JSONToVariant(JSON::VariantToJSON(outer)), QVariant(outer));
}

void TestJSON::dataStreamRejectsHostileBytes_data()
{
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("truncated int") << QByteArray("000000020000");
    // The count promises over four thousand million strings with no bytes behind it. The read has
    // to fail on the missing data, not prepare room for the count.
    QTest::newRow("string list of 4G") << QByteArray("0000000b00ffffffff");
    QTest::newRow("list of 4G") << QByteArray("0000000900fffffff0");
    QTest::newRow("map of 4G") << QByteArray("0000000800fffffff0");
    QTest::newRow("string longer than bytes") << QByteArray("0000000a007ffffffe0041");
    QTest::newRow("byte array longer than bytes") << QByteArray("0000000c00000000100041");
    QTest::newRow("odd user type") << QByteArray("0000007f0000000008514f626a6563742a00");
    QTest::newRow("huge user type name") << QByteArray("0000007f00fffffff0");
    QTest::newRow("QRegExp longer than bytes") << QByteArray("0000001b007ffffffe0041");
    QTest::newRow("QUrl longer than bytes") << QByteArray("00000011007ffffffe0041");
    QTest::newRow("bit array longer than bytes") << QByteArray("0000000d00fffffff0ff");
    QTest::newRow("byte array list of 4G") << QByteArray("0000009200fffffff0");
    // An easing curve carries a function address: never read.
    QTest::newRow("QEasingCurve") << QByteArray("0000001d00" "2d" "00000000deadbeef" "00");
    QTest::newRow("unknown id") << QByteArray("0000100000");
    QByteArray deep;
    // The adjacent literals join into one piece, a list with a single item, so each turn adds a
    // level. 600 levels exceed the limit of 512.
    for (int i = 0; i < 600; ++i)
        deep += "0000000900" "00000001";
    // The innermost value is complete, the same int 1 as in the nested map of the golden bytes, so
    // only the depth can make this row fail.
    QTest::newRow("deep list") << deep + "0000000200" "00000001";
}

void TestJSON::dataStreamRejectsHostileBytes()
{
    QFETCH(QByteArray, hex);
    QVERIFY(!JSON::dataStreamToVariant(QByteArray::fromHex(hex)).isValid());
    // Through JSON the object reads as its other members.
    const QString text = "{\"k\":1, \"__datastream\":\"" + QString::fromLatin1(hex) + "\"}";
    QCOMPARE(JSON::JSONToVariant(text), QVariant(QVariantMap{{"k", 1}}));
}

void TestJSON::deepNestingStopsTheRead()
{
    // Within the bound: read whole.
    const int depth = JSON::MAX_NESTING - 1;
    const QString fine = QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
    QVariant v = JSON::JSONToVariant(fine);
    // Peels off one list per turn. With a depth of 3 the text is [[[]]]: two turns reach the
    // innermost list, which is empty.
    for (int i = 0; i < depth - 1; ++i) {
        QCOMPARE(v.userType(), int(QMetaType::QVariantList));
        QCOMPARE(v.toList().size(), 1);
        v = v.toList().first();
    }
    QCOMPARE(v, QVariant(QVariantList()));

    // Far beyond it: stops like a lexical error, keeping what was complete.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JSONLexer::process: error:.*nesting"));
    const QString deep = QStringLiteral("{\"a\":1, \"b\":") + QString(200000, QLatin1Char('['));
    // a was complete before the brackets began and stays. b never got a value, so it is absent.
    QCOMPARE(JSON::JSONToVariant(deep), QVariant(QVariantMap{{"a", 1}}));
    // Objects that never close because a ] is ignored inside them.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JSONLexer::process: error:.*nesting"));
    QString objects = QStringLiteral("{");
    // Each turn opens one more object, and the ] closes nothing. A depth count that went down on
    // any ] would stay flat here and never reach the bound.
    for (int i = 0; i < 2000; ++i)
        objects += QStringLiteral("\"k\" { ] ");
    QVERIFY(JSON::JSONToVariant(objects).toMap().isEmpty());
}

void TestJSON::agreesWithPythonOnValidJSON()
{
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("valid"));
    QDir().mkpath(folder);
    const auto generated = OrvaneTest::runPython(
        QStringLiteral("messaging/json_oracle.py"),
        {QStringLiteral("generate"), QStringLiteral("400"), QStringLiteral("7"), folder});
    QCOMPARE(generated.exitCode, 0);

    QStringList files;
    // Sorted by name and given to the script in this order, which is what ties an output line to
    // its file later.
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files << QDir(folder).filePath(name);
    const QString data = QString::fromLocal8Bit(qgetenv("ORVANE_TEST_DATA")) + "/data/";
    // Two fixed answers from the test data join the generated files. Their folder comes from the
    // ORVANE_TEST_DATA environment variable, which must be set for them to be found.
    files << data + "webservice1.json" << data + "webservice2.json";

    const QStringList expected = pythonCanon(files, true);
    // Stops here if the script failed or left out a file, as the loop below indexes both lists
    // with the same i.
    QCOMPARE(expected.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QFile file(files.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QVariant ours = JSON::JSONToVariant(QString::fromUtf8(file.readAll()));
        // Compared by hand so that a failure names the file; QCOMPARE would show only the two
        // texts.
        QVERIFY2(canon(ours) == expected.at(i), qPrintable(files.at(i)));
    }
}

void TestJSON::pythonReadsWhatWeWrite()
{
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("written"));
    QDir().mkpath(folder);
    // A fixed seed makes a failure repeatable: every run draws the same sequence of numbers.
    QRandomGenerator rnd(42);
    QStringList files;
    QStringList ours;
    bool anyControl = false;
    for (int i = 0; i < 300; ++i) {
        QVariantMap doc{{"id", i}, {"result", randomVariant(rnd, 0)}};
        const QString text = JSON::VariantToJSON(doc);
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(!text.contains(QLatin1String("\\u")));
        anyControl = anyControl || text.contains(QChar(0x01));
        QFile file(QStringLiteral("%1/w%2.json").arg(folder).arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and so fully written, when it goes out of scope at the end of this
        // turn, before the script reads it.
        file.write(text.toUtf8());
        files << file.fileName();
        // Takes the value read back from the text, not doc itself: the writer rounds doubles to
        // six digits, so only what both sides parse from the same text can agree bit for bit.
        ours << canon(JSON::JSONToVariant(text));
    }
    // Makes sure the random strings did include a raw 0x01. Without one, the comparison below
    // would say nothing about control characters.
    QVERIFY(anyControl);
    // Raw control characters other than the five escaped ones are written
    // as they are, which only Python's non-strict mode takes.
    QCOMPARE(pythonCanon(files, false), ours);
}

ORVANE_TEST_MAIN(TestJSON)
#include "tst_json.moc"
