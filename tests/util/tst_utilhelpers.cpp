/*
 * Checks small helpers for shortening and masking log text, hex output, name comparison, variant
 * and property list lookups, and the shared network managers. Most text helpers are driven by
 * tables whose rows sit at the limits: exactly at a length bound, one over it, and empty. The log
 * helpers differ in purpose: LogExcerpt cuts to 40 characters and hides what follows a secret's
 * name, while LogQuote only bounds the length and states the full size.
 */
#include "TestMain.h"

#include "LogExcerpt.h"
#include "LogQuote.h"
#include "NetworkUtils.h"
#include "Platform.h"
#include "PlistUtils.h"
#include "Settings.h"
#include "StringUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

class TestUtilHelpers : public QObject
{
    Q_OBJECT
private slots:
    void elide_data();
    void elide();
    void hex();
    void logExcerpt_data();
    void logExcerpt();
    void logQuote_data();
    void logQuote();
    void logQuoteOfValues();
    void sanitize_data();
    void sanitize();
    void stringSet_data();
    void stringSet();
    void plistLookups();
    void managers();
};

// The limit n counts the characters kept, and the ellipsis comes on top: 65 characters with n 64
// become 64 plus U+2026, again 65 long. Empty text gets no ellipsis even with n 0.
void TestUtilHelpers::elide_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    const QString s64(64, QLatin1Char('x'));
    QTest::newRow("64 of 64") << s64 << 64 << s64;
    QTest::newRow("65 of 64") << (s64 + "y") << 64 << (s64 + QChar(0x2026));
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("n 0") << "abc" << 0 << QString(QChar(0x2026));
}

void TestUtilHelpers::elide()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(elideString(text, n), expected);
}

void TestUtilHelpers::logExcerpt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("expected");
    const QString long60 = QString(60, QLatin1Char('a'));
    // Index 4 is the "x", so the excerpt runs from there to the end.
    QTest::newRow("short, no secret") << "[1, x]" << 4 << "x]";
    // The cut is marked by three dots here, not by the single U+2026 character that elideString
    // uses.
    QTest::newRow("cut at 40 with an ellipsis") << long60 << 0 << (QString(40, QLatin1Char('a')) + "...");
    // Everything after the key and its closing quote is replaced by the mask, so neither the value
    // nor its length can be read.
    QTest::newRow("masked after a key") << "x, \"access_token\": \"tok\"}" << 0 << "x, \"access_token\"***";
    // The excerpt starts at index 13, the opening quote of the value, so the key itself is out of
    // view. The text before the start has to be searched too, or the value would be logged.
    QTest::newRow("key before the excerpt masks it whole") << "{\"Password\": \"pw" << 13 << "***";
    // Masking starts at the first name found, so the later "secret" is swallowed together with the
    // value of "SESSION_ID".
    QTest::newRow("each name")
        << "{\"a\": 1, \"SESSION_ID\": \"s\", \"secret\": 2}" << 1 << "\"a\": 1, \"SESSION_ID\"***";
    QTest::newRow("sid in any case") << "x&SID=123" << 0 << "x&SID***";
    QTest::newRow("key") << "x apiKey=123" << 0 << "x apiKey***";
    // The name begins at index 60, past the 40 characters shown, so the plain cut is enough and no
    // mask is added.
    QTest::newRow("secret beyond the excerpt") << (long60 + "token=1") << 0
                                               << (QString(40, QLatin1Char('a')) + "...");
    QTest::newRow("from past the end") << "abc" << 10 << "";
    QTest::newRow("empty") << "" << 0 << "";
}

void TestUtilHelpers::logExcerpt()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(QString, expected);
    QCOMPARE(LogExcerpt::of(text, from), expected);
}

void TestUtilHelpers::logQuote_data()
{
    // An empty tail means the text comes back unchanged. Otherwise the number in the tail is the
    // full original length, not the amount removed.
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("tail");
    QTest::newRow("short") << 12 << "";
    QTest::newRow("at the bound") << 300 << "";
    // The bound covers only the kept text, not the tail: 301 characters become 300 plus a tail of
    // 20, so the result is longer than the input.
    QTest::newRow("one over") << 301 << "... (301 characters)";
    QTest::newRow("a megabyte") << 1000000 << "... (1000000 characters)";
}

void TestUtilHelpers::logQuote()
{
    QFETCH(int, length);
    QFETCH(QString, tail);
    const QString text(length, QLatin1Char('x'));
    const QString quoted = LogQuote::bounded(text);
    QCOMPARE(quoted, tail.isEmpty() ? text : QString(300, QLatin1Char('x')) + tail);
    const QByteArray bytes(length, 'x');
    // Byte arrays follow the same bound, but their tail counts "bytes" instead of "characters".
    QCOMPARE(LogQuote::bounded(bytes),
             tail.isEmpty()
                 ? bytes
                 : QByteArray(300, 'x') + tail.toLatin1().replace("characters", "bytes"));
}

// Values are written as the log writes them, then cut; written into a log
// line they are not quoted a second time.
void TestUtilHelpers::logQuoteOfValues()
{
    // A QVariantMap is ordered by key, so "name" is written before "type" and its long value fills
    // the kept part.
    const QVariantMap data {{"name", QString(1000000, QLatin1Char('n'))}, {"type", "musicfolder"}};
    const QString text = LogQuote::of(data).text;
    QVERIFY2(text.startsWith("QMap((\"name\", QVariant(QString, \"nnn"), qPrintable(text));
    // 300 kept characters plus a tail of 24, with its seven-digit count, make 324. The limit of
    // 350 leaves some room without letting the long value through.
    QVERIFY2(text.size() < 350 && text.endsWith(" characters)"), qPrintable(text));
    QCOMPARE(LogQuote::of(QVariantList {1, "a"}).text,
             QString("(QVariant(int, 1), QVariant(QString, \"a\"))"));
    QString line;
    // The plain QString next to it is quoted by QDebug as usual, which shows that only the
    // LogQuote value goes in without added quotes.
    QDebug(&line) << "data:" << LogQuote::of(QVariantList {"a"}) << QString("b");
    QCOMPARE(line, QString("data: (QVariant(QString, \"a\")) \"b\" "));
}

void TestUtilHelpers::hex()
{
    QCOMPARE(toPaddedHex(10), QStringLiteral("0a"));
    QCOMPARE(toPaddedHex(0), QStringLiteral("00"));
    QCOMPARE(toPaddedHex(255), QStringLiteral("ff"));
    QCOMPARE(toPaddedHex(0xa0), QStringLiteral("a0"));
    // The explicit length is needed because the first byte is zero and would end a C string. Bytes
    // above 0x7f are negative where char is signed, and they must still give two digits each.
    QCOMPARE(prettyPrintBytes(QByteArray("\x00\xab\xff", 3), ":"), QStringLiteral("00:ab:ff"));
    QCOMPARE(prettyPrintBytes(QByteArray("\x12", 1), ", "), QStringLiteral("12"));
    QVERIFY(prettyPrintBytes(QByteArray(), ":").isEmpty());
}

// Whitespace of any kind is trimmed and collapsed, case is dropped, and one leading "the" is
// removed if another word follows. "Theatre" and a lone "The" therefore keep it, and "The The"
// loses only the first.
void TestUtilHelpers::sanitize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces") << "  The   Beatles \t"
                            << "beatles";
    QTest::newRow("upper") << "THE WHO"
                           << "who";
    QTest::newRow("word") << "Theatre"
                          << "theatre";
    QTest::newRow("alone") << "The"
                           << "the";
    QTest::newRow("inside") << "Meet The Beatles"
                            << "meet the beatles";
    QTest::newRow("the the") << "The The"
                             << "the";
    QTest::newRow("newline") << "The\nDoors"
                             << "doors";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUtilHelpers::sanitize()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeForComparison(text), expected);
    // Served again from the cache, unchanged.
    QCOMPARE(sanitizeForComparison(text), expected);
    // Comparing with == would not tell null from empty, so the null result is checked separately.
    QVERIFY(sanitizeForComparison(QString()).isNull());
}

void TestUtilHelpers::stringSet_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("expected");
    // Elements are converted to text and duplicates merge: four entries give the three strings
    // "a", "2" and "true".
    QTest::newRow("list") << QVariant(QVariantList { "a", 2, "a", true })
                          << QStringList { "a", "2", "true" };
    QTest::newRow("string list") << QVariant(QStringList { "x", "y" }) << QStringList { "x", "y" };
    // A single string is neither split at the comma nor wrapped as one element. Values that are
    // not lists give an empty set.
    QTest::newRow("string") << QVariant("a,b") << QStringList();
    QTest::newRow("map") << QVariant(QVariantMap { { "k", "v" } }) << QStringList();
    QTest::newRow("invalid") << QVariant() << QStringList();
}

void TestUtilHelpers::stringSet()
{
    QFETCH(QVariant, value);
    QFETCH(QStringList, expected);
    const QSet<QString> set = stringSetFromVariant(value);
    QCOMPARE(set, QSet<QString>(expected.begin(), expected.end()));
}

void TestUtilHelpers::plistLookups()
{
    QDomDocument document;
    // The XML comment in front of the root dict makes sure that finding the dict does not depend
    // on it being the first child. "Name" exists only in a nested dict, and "Last" has no value
    // after it.
    QVERIFY(document.setContent(QByteArrayLiteral(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><!-- c --><dict>"
        "<key>Major Version</key><integer>1</integer>"
        "<key>Tracks</key><dict><key>1</key><dict><key>Name</key><string>x</string></dict></dict>"
        "<key>Key</key><string>case</string>"
        "<key>Last</key>"
        "</dict></plist>")));
    const QDomElement root = getPlistRootDict(document);
    QVERIFY(!root.isNull());
    QCOMPARE(root.parentNode().toElement().tagName(), QStringLiteral("plist"));

    QCOMPARE(findDictValueElement(root, "Major Version").text(), QStringLiteral("1"));
    QCOMPARE(findDictValueElement(root, "Key").text(), QStringLiteral("case"));
    // Key texts are matched with case, so "key" does not find "Key".
    QVERIFY(findDictValueElement(root, "key").isNull());
    QVERIFY(findDictValueElement(root, "Name").isNull()); // not a key of this dict
    QVERIFY(findDictValueElement(root, "Last").isNull()); // key is the last child
    const QDomElement tracks = findDictValueElement(root, "Tracks");
    QCOMPARE(tracks.tagName(), QStringLiteral("dict"));
    // The string lies two dicts deeper, so the search has to descend through all levels and not
    // just the direct children.
    QCOMPARE(findFirstElementWithName(tracks, "string").text(), QStringLiteral("x"));

    // Document order, depth first: the first <key> is Major Version's.
    QCOMPARE(findFirstElementWithName(document.documentElement(), "key").text(),
        QStringLiteral("Major Version"));
    // Tag names are matched with case as well.
    QVERIFY(findFirstElementWithName(document.documentElement(), "DICT").isNull());
    // The document node contains a dict, but a search has to start from an element, such as
    // documentElement().
    QVERIFY(findFirstElementWithName(document, "dict").isNull()); // not an element
    QVERIFY(findFirstElementWithName(QDomNode(), "dict").isNull());
    // The search stays inside the node it was given.
    const QDomElement major = findDictValueElement(root, "Major Version");
    // Later siblings of the integer element do contain strings, so a search that walked on past
    // its start node would find one.
    QVERIFY(findFirstElementWithName(major, "string").isNull());
    QVERIFY(getPlistRootDict(QDomDocument()).isNull());
}

void TestUtilHelpers::managers()
{
    QNetworkAccessManager* cached = getCachedNetAccess();
    QVERIFY(cached);
    QCOMPARE(getCachedNetAccess(), cached);
    // The cast gives null for any other cache class, so this also checks the type.
    auto* cache = qobject_cast<QNetworkDiskCache*>(cached->cache());
    QVERIFY(cache);
    // Both paths go through QDir, so a trailing slash or a relative form does not make them
    // differ.
    QCOMPARE(
        QDir(cache->cacheDirectory()).absolutePath(), QDir(userCachedDataPath()).absolutePath());
    // 32 * 1024 * 1024 bytes. QCOMPARE wants the same type on both sides, hence the qint64.
    QCOMPARE(cache->maximumCacheSize(), qint64(33554432));
    QVERIFY(nam());
    QCOMPARE(nam(), nam());
    // The two accessors must hand out different managers: a cache belongs to its manager, so
    // sharing one would make the plain manager's requests cached too.
    QVERIFY(nam() != cached);
    QVERIFY(!nam()->cache());
}

ORVANE_TEST_MAIN(TestUtilHelpers)
#include "tst_utilhelpers.moc"
