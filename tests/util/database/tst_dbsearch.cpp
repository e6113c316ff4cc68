/*
 * Tests text search in a music library database, both the call that returns a page of rows and the
 * call that counts the matches. Some tests check chosen patterns against rules written here, while
 * the broadest one compares both calls with answers that a reference gave for the same arguments.
 * Those answers are fetched once during set-up and found again purely by position, so the order in
 * which the calls are queued is part of the design. The tests share one open library, which is why
 * the test that drops a table does so inside a batch and then aborts it.
 */
#include "DBase.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "LibraryFixture.h"
#include "Settings.h"
#include "TestMain.h"
#include "TitleId.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <tuple>

using DbTest::WarningLog;

namespace {

const QString CONNECTION = QStringLiteral("search-test");

// A result for a failure's message (made only on a failure: whole pages of
// the library are megabytes of text).
QByteArray text(const QJsonValue& value)
{
    // QJsonDocument takes only an array or an object at its top level, so the value is wrapped in
    // an array of one.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return json.size() > 600 ? json.left(600) + "..." : json;
}

QString withNul(const char* before, const char* after)
{
    // A C string ends at its first NUL, so the character is joined in between two halves: "ni" and
    // "ght" give a text of six characters.
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// Every result matches its pattern: LIKE with % and _ as wildcards and ASCII
// letters folded, written as a regular expression.
QRegularExpression likeExpression(const QString& text)
{
    // The pattern is not anchored, so hasMatch() accepts it anywhere in a title. Other characters
    // are escaped one by one to stand for themselves: "50%_off" becomes "50.*.off".
    QString pattern;
    for (const QChar c : text) {
        if (c == '%')
            pattern += ".*";
        else if (c == '_')
            pattern += '.';
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

}

class TestDbSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void emptyTextFindsEveryRow();
    void textMatches_data();
    void textMatches();
    void kindsOutsideTheRangeRunNothing();
    void roleFlagDecidesArtistKinds();
    void extraColumnPerKind();
    void matchesReference_data();
    void matchesReference();
    void failingStatement();

private:
    // One text and kind to search for. The case at index i owns the three entries of m_expected
    // that start at 3 * i.
    struct Case
    {
        QString text;
        int kind;
    };
    DbTest::Library m_library;
    QList<Case> m_cases;
    // A flat list holding, for each case in turn, the count, the page from 0 and the page from 25.
    QJsonArray m_expected;
};

void TestDbSearch::initTestCase()
{
    Settings::initWithIni(QDir::home().filePath("settings.ini"));
    QVERIFY(m_library.open(CONNECTION));

    QStringList texts = {"", "'", "''", "O'N", "o'n", "%", "%%", "_", "n_ght", "100%", "50%_off", "\\",
                         "back\\slash", "\"quoted\"", "\"", "日本", "Ça", "ÇA", "ça", "ölüm", "ÖLÜM", "abc",
                         "ABC", "'; DROP TABLE track; --", "%' OR 1=1 --", "x' OR 'x'='x", withNul("", ""),
                         withNul("ni", "ght"), withNul("Blue", ""), withNul("", "river"), QString(400, 'a'),
                         "no such text anywhere"};
    // Random texts: bits of real titles and names (so that some find
    // rows), and strings of the characters that matter to a LIKE.
    QRandomGenerator random(20261213);
    // The modulo picks a thin, repeatable sample spread over the tables, such as track ids 7, 5006
    // and 10005.
    const QJsonArray titles = m_library.column("SELECT title FROM track WHERE id % 4999 = 7 UNION ALL "
                                               "SELECT name FROM artist WHERE id % 997 = 3");
    const QStringList alphabet = {"'", "%", "_", "\\", QString(QChar(0)), "é", "日", "a", "B", "o", " ", "\"", "Ø"};
    for (int i = 0; i < 12; ++i) {
        const QString title = titles.at(random.bounded(titles.size())).toString();
        // bounded(n) gives 0 to n - 1, and qMax keeps n at 1 or more for short titles. A title of
        // ten characters starts at 0 to 7 and gives up to 2 to 6 characters, with mid() cutting at
        // the end.
        const int from = random.bounded(qMax(1, title.size() - 2));
        texts.append(title.mid(from, 2 + random.bounded(5)));
        QString noise;
        // The upper bound is exclusive, so the noise has one to five characters and is never
        // empty.
        for (int n = random.bounded(1, 6); n > 0; --n)
            noise += alphabet.at(random.bounded(alphabet.size()));
        texts.append(noise);
    }
    QJsonArray calls;
    for (const QString& t : qAsConst(texts)) {
        // Kinds 5 and -1 lie outside the valid range and are compared with the reference too. With
        // 32 fixed texts and 24 random ones, the loops make 392 cases and 1176 calls.
        for (int kind : {0, 1, 2, 3, 4, 5, -1}) {
            m_cases.append({t, kind});
            // matchesReference() relies on these three calls, in this order and with these
            // arguments. A call added or moved here must be matched there.
            calls.append(DbTest::call("numResultsForSearch", {t, kind}));
            calls.append(DbTest::call("search", {t, kind, 0, 2000}));
            calls.append(DbTest::call("search", {t, kind, 25, 40}));
        }
    }
    m_expected = m_library.reference(calls);
    // A short answer would shift or lose results, so the sizes must agree before anything is
    // looked up by position.
    QCOMPARE(m_expected.size(), calls.size());
}

void TestDbSearch::cleanupTestCase()
{
    m_library.close();
}

void TestDbSearch::emptyTextFindsEveryRow()
{
    DBase* db = m_library.db();
    QList<int> ids;
    for (const DBase::TitleId& row : db->search(QString(), 0, 0, 10))
        ids.append(row.id);
    // Only the set of rows on the first page is tested, not their order within it.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(db->search(QStringLiteral(""), 0, 0, 10).size(), 10);
    QCOMPARE(db->numResultsForSearch(QString(), 0), 100000);
    QCOMPARE(db->numResultsForSearch(QString(), 2), 8000);
}

void TestDbSearch::textMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("literal");
    // literal: a text some result must hold as it is; empty when some result
    // must match only through a wildcard.
    QTest::newRow("quote") << "O'N" << 1 << "O'N";
    QTest::newRow("quotes in a row") << "rock'n'roll" << 0 << "rock'n'roll";
    QTest::newRow("abc finds ABC") << "abc" << 0 << "ABC";
    QTest::newRow("percent is any run") << "e%e" << 1 << "";
    QTest::newRow("underscore is one character") << "n_ght" << 0 << "night";
    // The % is still a wildcard here, so other titles with "100" may be found too; the row only
    // asks that a title really holding "100%" is among them.
    QTest::newRow("literal percent") << "100%" << 2 << "100%";
    QTest::newRow("backslash") << "back\\slash" << 0 << "back\\slash";
    QTest::newRow("double quote") << "\"quoted\"" << 2 << "\"quoted\"";
}

void TestDbSearch::textMatches()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, literal);
    DBase* db = m_library.db();
    WarningLog log;
    // A limit of -1 asks for all rows, which lets the count be compared with the size of the list.
    const QList<DBase::TitleId> rows = db->search(text, kind, 0, -1);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(db->numResultsForSearch(text, kind), rows.size());
    QVERIFY(log.lines().isEmpty());
    const QRegularExpression like = likeExpression(text);
    bool sawLiteral = false;
    bool sawWildcardOnly = false;
    for (const DBase::TitleId& row : rows) {
        // Kind 0 also finds tracks by performer or album, so only the
        // artist kinds must match on the title shown.
        if (kind == 1)
            QVERIFY2(like.match(row.title).hasMatch(), qPrintable(row.title));
        // With no literal given, the search text itself is looked for. For "e%e", a title like
        // "here" does not contain it but matches "e.*e", so it counts as found through the
        // wildcard alone.
        const bool literalHere = row.title.contains(literal.isEmpty() ? text : literal, Qt::CaseSensitive);
        sawLiteral |= literalHere;
        sawWildcardOnly |= !literalHere && like.match(row.title).hasMatch();
    }
    if (literal.isEmpty())
        QVERIFY2(sawWildcardOnly, "no row matched through the wildcard alone");
    else
        QVERIFY2(sawLiteral, qPrintable("no row holds " + literal));
}

void TestDbSearch::kindsOutsideTheRangeRunNothing()
{
    DBase* db = m_library.db();
    DbTest::StatementCounter statements(*db);
    for (int kind : {5, -1, 1000, std::numeric_limits<int>::min()}) {
        QVERIFY(db->search(QStringLiteral("a"), kind, 0, 10).isEmpty());
        QCOMPARE(db->numResultsForSearch(QStringLiteral("a"), kind), 0);
    }
    QCOMPARE(statements.count(), 0);
    // A valid kind must raise the count to 1, which proves that the counter does see statements
    // and that the zero above means something.
    QVERIFY(db->numResultsForSearch(QStringLiteral("a"), 4) > 0);
    QCOMPARE(statements.count(), 1);
}

void TestDbSearch::roleFlagDecidesArtistKinds()
{
    DBase* db = m_library.db();
    // Artists whose name matches but whose flag for the kind is 0 or NULL,
    // with the flag of another kind set.
    const QList<std::tuple<const char*, int, int>> rows = {
        {"performer=0 AND composer=1", 1, 4},
        {"performer IS NULL AND composer=1", 1, 4},
        {"conductor=0 AND performer=1", 3, 1},
        {"composer=0 AND conductor=1", 4, 3},
    };
    for (const auto& row : rows) {
        const QJsonArray artist =
            DbTest::sqlRows(m_library.path(), QStringLiteral("SELECT name, id FROM artist WHERE %1 LIMIT 1")
                                                  .arg(QLatin1String(std::get<0>(row))))
                .at(0)
                .toArray();
        const QString name = artist.at(0).toString();
        const int id = artist.at(1).toInt();
        // If no artist fits the condition, the empty JSON values turn into id 0, and the test
        // stops here instead of passing without a subject.
        QVERIFY2(id >= 1, std::get<0>(row));
        const auto has = [&](int kind) {
            const QList<DBase::TitleId> found = db->search(name, kind, 0, -1);
            return std::any_of(found.begin(), found.end(), [&](const DBase::TitleId& r) { return r.id == id; });
        };
        QVERIFY2(!has(std::get<1>(row)), std::get<0>(row));
        // Finding the artist by the same name under the other kind shows that the name does match,
        // so the flag alone caused the miss above.
        QVERIFY2(has(std::get<2>(row)), std::get<0>(row));
    }
}

void TestDbSearch::extraColumnPerKind()
{
    DBase* db = m_library.db();
    for (int kind : {1, 3, 4}) {
        const QList<DBase::TitleId> rows = db->search(QStringLiteral("e"), kind, 0, 200);
        QVERIFY(!rows.isEmpty());
        for (const DBase::TitleId& row : rows) {
            // The extra text must be empty but not null, a difference that isEmpty() alone would
            // not show.
            QVERIFY(row.extra.isEmpty() && !row.extra.isNull());
            QVERIFY(row.image.isEmpty());
        }
    }
    int covers = 0;
    for (const DBase::TitleId& row : db->search(QStringLiteral("e"), 2, 0, 300)) {
        QCOMPARE(row.extra, db->getImageIdForAlbum(row.id));
        covers += row.extra.isEmpty() ? 0 : 1;
    }
    // Without one album that has an image, the comparisons above could all have been between empty
    // values.
    QVERIFY(covers > 0);
    int images = 0;
    for (const DBase::TitleId& row : db->search(QStringLiteral("e"), 0, 0, 300)) {
        const QJsonValue image =
            m_library.column(QStringLiteral("SELECT image_id FROM track WHERE id=%1").arg(row.id)).at(0);
        QCOMPARE(DbTest::toJson(row.extra), image);
        images += row.extra.isEmpty() ? 0 : 1;
        // Every row costs a query of its own, so the loop ends once six tracks with an image have
        // been compared.
        if (images > 5)
            break;
    }
    QVERIFY(images > 0);
}

void TestDbSearch::matchesReference_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_cases.size(); ++i) {
        QString shown = m_cases.at(i).text.left(24);
        // The row name is passed as a C string, which a NUL would cut short. The index in the name
        // keeps rows apart when their shortened texts are equal.
        shown.replace(QChar(0), QStringLiteral("\\0"));
        QTest::newRow(qPrintable(QStringLiteral("kind %1, %2: \"%3\"").arg(m_cases.at(i).kind).arg(i).arg(shown))) << i;
    }
}

void TestDbSearch::matchesReference()
{
    QFETCH(int, index);
    const Case& c = m_cases.at(index);
    DBase* db = m_library.db();
    WarningLog log;
    const int count = db->numResultsForSearch(c.text, c.kind);
    // The fallback of -100 differs from the -1 of a failed count, so a reference value that is not
    // a number cannot pass as a shared failure.
    QCOMPARE(count, m_expected.at(3 * index).toInt(-100));
    QCOMPARE(db->search(c.text, c.kind, 0, -1).size(), count);
    for (int part : {1, 2}) {
        const QJsonObject call = DbTest::call("search", part == 1 ? QVariantList{c.text, c.kind, 0, 2000}
                                                                  : QVariantList{c.text, c.kind, 25, 40});
        // Both sides are sorted, so order within a page is free, but the same rows must fall on
        // the page.
        const QJsonArray ours = DbTest::sortedByText(DbTest::ours(*db, call).toArray());
        const QJsonArray theirs = DbTest::sortedByText(m_expected.at(3 * index + part).toArray());
        QVERIFY2(ours == theirs, ours == theirs ? QByteArray() : "ours " + text(ours) + "\nreference " + text(theirs));
    }
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestDbSearch::failingStatement()
{
    DBase* db = m_library.db();
    db->beginBatch(QStringLiteral("drop tables"));
    {
        // The inner block destroys this query before the searches and the abort, so it leaves no
        // statement open on the connection.
        QSqlQuery drop(db->databasePrivate()->db);
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE track")));
    }
    WarningLog log;
    QVERIFY(db->search(QStringLiteral("a"), 0, 0, 10).isEmpty());
    QVERIFY(log.contains(QStringLiteral("DBase::search: SELECT failed:")));
    log.clear();
    // A failed count gives -1, which keeps it apart from 0 for no matches. A failed search returns
    // an empty list, so there only the warning tells the difference.
    QCOMPARE(db->numResultsForSearch(QStringLiteral("a"), 0), -1);
    // The batch is aborted before the log is examined because a failing check leaves the function
    // at once, which would skip the abort.
    db->abortBatch();
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("DBase::numResultsForSearch: SELECT failed: \"no such table"), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith("\"SELECT COUNT(*) FROM track WHERE title LIKE"), qPrintable(lines.at(1)));
    // The full count shows that the abort brought the dropped table back with its rows.
    QCOMPARE(db->numResultsForSearch(QString(), 0), 100000);
}

ORVANE_TEST_MAIN(TestDbSearch)
#include "tst_dbsearch.moc"
