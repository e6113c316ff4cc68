/*
 * Checks the engine's read calls against a reference that answers the same calls on the same large
 * library. initTestCase() opens the library, picks ids for the kinds of row worth testing, builds
 * the list of calls and fetches the reference answers in one go; matchesReference() then compares
 * them one by one by index. The remaining tests cover what a comparison does not show: value
 * types, default results, warnings and the number of statements run. The library is shared by the
 * whole run, so tests that could alter it compare the file's hash before and after.
 */
#include "DBase.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "LibraryFixture.h"
#include "Settings.h"
#include "TestMain.h"
#include "TitleId.h"

#include <QJsonDocument>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <tuple>

using DbTest::WarningLog;

namespace {

const QString CONNECTION = QStringLiteral("queries-test");

// Exact also checks the order of rows. Multiset ignores order but still counts repeats. AlbumOrder
// is for a reference answer that carries positions which the engine's answer lacks.
enum class Compare { Exact, Multiset, AlbumOrder };

struct Case
{
    QString name;
    QJsonObject call;
    Compare mode;
};

// A result for a failure's message (made only on a failure: whole pages of
// the library are megabytes of text).
QByteArray text(const QJsonValue& value)
{
    // A QJsonDocument holds an array or an object at the top, so the value is wrapped in an array
    // to let plain numbers and strings through.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return json.size() > 600 ? json.left(600) + "..." : json;
}

qint64 bit(int source)
{
    // The 1 is widened before the shift; a 32-bit 1 could not be shifted to 40.
    return qint64(1) << source;
}

// Masks: none, one source, several, the bit of 31 (a 32-bit binding would
// widen it into every bit above), a source above 31 alone, and all bits.
const QList<QPair<QString, qint64>> MASKS = {
    {"mask 0", 0},
    {"one source", bit(1)},
    {"several", bit(3) | bit(7) | bit(20)},
    {"bit 31", bit(31)},
    {"source 40", bit(40)},
    {"all", -1},
};

// A limit of -1 means no limit.
struct Page
{
    QString name;
    int offset;
    int limit;
};

// The pages include values at the edges: a negative offset, a limit of 0, and an offset far above
// the library's 100000 tracks.
const QList<Page> PAGES = {
    {"whole", 0, -1}, {"first 10", 0, 10}, {"37+25", 37, 25}, {"offset -1", -1, 10}, {"limit 0", 5, 0},
    {"past the end", 10000000, 10},
};
// A shorter set for calls that are multiplied by users, genres or artists. It is picked by index
// and initialised from PAGES, so it must stay below that list and follow changes in its order.
const QList<Page> FEW_PAGES = {PAGES.at(0), PAGES.at(2), PAGES.at(3)};

// These serve both as role arguments and as column names of the track table in the SQL of
// buildCases().
const QStringList ROLES = {"performer", "composer", "conductor"};

}

class TestDbQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void libraryHasWhatTheCasesNeed();
    void matchesReference_data();
    void matchesReference();
    void trackDescriptions();
    void tracksPageSkipsStreamed();
    void roleText_data();
    void roleText();
    void missingRows_data();
    void missingRows();
    void failingStatementsGiveDefaults_data();
    void failingStatementsGiveDefaults();

private:
    // First value of the first row. When the query finds nothing the result is -100, which differs
    // from the ids 0 and -3 used on purpose as absent rows.
    int first(const QString& sql) const { return m_library.column(sql).at(0).toInt(-100); }
    // The library file's hash as the test found it: no call may change it.
    QByteArray openedHash()
    {
        // Hashed at the first request and then kept, so that later tests compare with the same
        // starting state and not with one an earlier test may have changed.
        if (m_openedHash.isEmpty())
            m_openedHash = DbTest::fileHash(m_library.path());
        return m_openedHash;
    }
    void add(const QString& name, const QString& op, const QVariantList& args, Compare mode = Compare::Exact)
    {
        // The operation goes in front of the name, because the same track or mask label is used
        // with many operations.
        m_cases.append({op + ": " + name, DbTest::call(op, args), mode});
    }
    void buildCases();

    DbTest::Library m_library;
    // Runs parallel to m_expected: the case at an index has its reference answer at the same
    // index.
    QList<Case> m_cases;
    QJsonArray m_expected;
    // Pairs of a label and an id. The real rows come first and the absent ones last, and other
    // tests rely on the first entry being real.
    QList<QPair<QString, int>> m_tracks;
    QList<QPair<QString, int>> m_albums;
    QList<QPair<QString, int>> m_genres;
    QMap<QString, QList<QPair<QString, int>>> m_artists;
    QByteArray m_openedHash;
};

void TestDbQueries::initTestCase()
{
    // The order is fixed: the library must be open before buildCases() can query it for ids, and
    // the cases must be complete before the reference is asked.
    Settings::initWithIni(QDir::home().filePath("settings.ini"));
    QVERIFY(m_library.open(CONNECTION));
    buildCases();
    QJsonArray calls;
    for (const Case& c : qAsConst(m_cases))
        calls.append(c.call);
    m_expected = m_library.reference(calls);
    // matchesReference() looks answers up by index, so a missing or extra answer would pair cases
    // with the wrong results.
    QCOMPARE(m_expected.size(), m_cases.size());
}

void TestDbQueries::cleanupTestCase()
{
    m_library.close();
}

void TestDbQueries::buildCases()
{
    // Ids that no row should have: one far above the range, zero and a negative one.
    const QList<QPair<QString, int>> absent = {{"missing", 10000000}, {"0", 0}, {"-3", -3}};
    // One track for each special condition, found by query so that the ids need not be known in
    // advance. libraryHasWhatTheCasesNeed() reports a condition that no track meets.
    m_tracks = {{"first", 1},
                {"no album", first("SELECT id FROM track WHERE album IS NULL LIMIT 1")},
                {"album without row", first("SELECT id FROM track WHERE album > (SELECT max(id) FROM album) LIMIT 1")},
                {"streamed", first("SELECT id FROM track WHERE streamed <> -1 LIMIT 1")},
                {"no image anywhere",
                 first("SELECT t.id FROM track t JOIN album a ON a.id=t.album WHERE coalesce(t.image_id,'')='' "
                       "AND coalesce(a.cover_id,'')='' LIMIT 1")},
                {"own image", first("SELECT id FROM track WHERE image_id <> '' LIMIT 1")},
                {"played by user 2", first("SELECT track FROM user_track WHERE user=2 AND rating IS NOT NULL LIMIT 1")}};
    m_tracks += absent;
    m_albums = {{"most tracks", first("SELECT album FROM track WHERE album IS NOT NULL GROUP BY album "
                                      "ORDER BY count(*) DESC LIMIT 1")},
                {"no cover", first("SELECT id FROM album WHERE cover_id IS NULL LIMIT 1")},
                {"compilation", first("SELECT id FROM album WHERE compilation=1 LIMIT 1")}};
    m_albums += absent;
    // Genres get just one absent id here because this list is multiplied by masks and pages below;
    // 0 and -3 are added for getGenre alone.
    m_genres = {{"most tracks", first("SELECT genre FROM track WHERE genre IS NOT NULL GROUP BY genre "
                                      "ORDER BY count(*) DESC LIMIT 1")},
                {"missing", 10000000}};
    for (const QString& role : ROLES) {
        // The artist with the most tracks in a role gives the paged calls enough rows to cut pages
        // from. The role is put into the SQL as a column name.
        m_artists[role] = {{"most tracks", first(QStringLiteral("SELECT %1 FROM track WHERE %1 IS NOT NULL GROUP BY %1 "
                                                                "ORDER BY count(*) DESC LIMIT 1").arg(role))}};
        m_artists[role] += absent;
    }
    const QList<int> userIds = {0, 1, 2};

    // Calls that need just the track run once, while the two info calls also depend on the user
    // and run for each of the three user ids.
    for (const auto& track : qAsConst(m_tracks)) {
        for (const char* op : {"getTitleForTrack", "getTrackAlbumPosition", "getUrlForTrack", "getDurationForTrack",
                                  "getAlbumForTrack", "getArtistForTrack", "getImageIdForTrack"})
            add("track " + track.first, op, {track.second});
        for (int user : userIds) {
            add(QStringLiteral("track %1, user %2").arg(track.first).arg(user), "getTrackInfo2", {user, track.second});
            add(QStringLiteral("track %1, user %2").arg(track.first).arg(user), "getTrackInfo", {user, track.second});
        }
    }
    for (const auto& album : qAsConst(m_albums)) {
        for (const char* op : {"getImageIdForAlbum", "getTitleForAlbum", "numTracksForAlbum", "getAlbumInfo"})
            add("album " + album.first, op, {album.second});
        // The order within an album matters, so this is not a multiset; the positions in the
        // reference are stripped before comparing.
        add("album " + album.first, "getTracksForAlbum", {album.second}, Compare::AlbumOrder);
    }
    for (const auto& genre : m_genres + QList<QPair<QString, int>>{{"0", 0}, {"-3", -3}})
        add("genre " + genre.first, "getGenre", {genre.second});
    for (const QString& role : ROLES) {
        for (const auto& artist : qAsConst(m_artists[role]))
            add(role + " " + artist.first, "getArtist", {artist.second});
    }

    for (const auto& mask : MASKS) {
        // Passed as a 64-bit value, since the bit for source 40 does not fit in an int.
        const QVariant m = QVariant::fromValue<qlonglong>(mask.second);
        add(mask.first, "numTracks", {m});
        add(mask.first, "numAlbums", {m});
        for (const Page& page : PAGES) {
            const QString name = mask.first + ", " + page.name;
            // Tracks are compared in exact order, also across pages, whereas albums and genres
            // need only match as sets of rows with repeats.
            add(name, "getTracks", {m, page.offset, page.limit});
            add(name, "getAlbums", {m, page.offset, page.limit}, Compare::Multiset);
            add(name, "getGenres", {m, page.offset, page.limit}, Compare::Multiset);
        }
        for (const Page& page : FEW_PAGES) {
            // The skip below concerns the unlimited page alone: users 0 and 2 still run the 25-row
            // page and the one with offset -1.
            for (int user : userIds) {
                // Whole pages of every track once: they are large.
                if (page.limit < 0 && user != 1)
                    continue;
                add(QStringLiteral("%1, %2, user %3").arg(mask.first, page.name).arg(user), "getTracksInfo",
                    {user, m, page.offset, page.limit}, Compare::Multiset);
            }
            for (const auto& genre : qAsConst(m_genres))
                add(mask.first + ", " + page.name + ", genre " + genre.first, "getTracksForGenre",
                    {m, genre.second, page.offset, page.limit}, Compare::Multiset);
        }
        for (const QString& role : ROLES) {
            add(role + ", " + mask.first, "numArtistsWithRole", {role, m});
            for (const Page& page : FEW_PAGES)
                add(role + ", " + mask.first + ", " + page.name, "getArtistsWithRole",
                    {role, m, page.offset, page.limit}, Compare::Multiset);
            // The cases multiply here: artists by masks by pages for each role. Adding one artist
            // or mask adds many reference calls.
            for (const auto& artist : qAsConst(m_artists[role])) {
                const QString name = role + " " + artist.first + ", " + mask.first;
                add(name, "numTracksForArtist", {role, m, artist.second});
                add(name, "numAlbumsForArtist", {role, m, artist.second});
                add(name, "getAlbumsForArtist", {role, m, artist.second}, Compare::Multiset);
                for (const Page& page : FEW_PAGES)
                    add(name + ", " + page.name, "getTracksForArtist", {role, m, artist.second, page.offset, page.limit},
                        Compare::Multiset);
            }
        }
    }
}

void TestDbQueries::libraryHasWhatTheCasesNeed()
{
    // Each kind of row a case is named after exists, and the masks that
    // must find rows do.
    for (const auto& list : {m_tracks, m_albums, m_genres, m_artists.value("performer")})
        QVERIFY2(list.first().second >= 1, qPrintable(list.first().first));
    // Catches a query in buildCases() that found no row, which first() reports as -100. The ids 0
    // and -3 pass, as they are meant to be absent.
    for (const auto& track : qAsConst(m_tracks))
        QVERIFY2(track.second != -100, qPrintable(track.first));
    // Without rows at source 40, the cases for high sources would compare empty answers and prove
    // nothing.
    QVERIFY(m_library.db()->numTracks(bit(40)) > 0);
    QVERIFY(m_library.db()->numAlbums(bit(40)) > 0);
    // As a negative 32-bit number, bit 31 widens to bits 31 to 63 and so covers source 40, which
    // has tracks. A count of 0 therefore shows that the mask kept its 64-bit form.
    QCOMPARE(m_library.db()->numTracks(bit(31)), 0);
    QCOMPARE(m_library.db()->numTracks(-1), 100000);
    const QList<DBase::TitleId> tracks = m_library.db()->getTracks(-1, 0, -1);
    // Finds the first title of each kind in the engine's order. Upper case coming first shows a
    // case-sensitive sort; ignoring case would mix the two.
    const auto upper = std::find_if(tracks.begin(), tracks.end(), [](const DBase::TitleId& t) {
        return t.title.at(0).isUpper();
    });
    const auto lower = std::find_if(tracks.begin(), tracks.end(), [](const DBase::TitleId& t) {
        return t.title.at(0).isLower();
    });
    QVERIFY(upper != tracks.end() && lower != tracks.end());
    QVERIFY2(upper < lower, "upper-case initials sort first");
    // At least one title has to start outside ASCII, so that the exact comparison of getTracks
    // covers such titles as well.
    QVERIFY(std::any_of(tracks.begin(), tracks.end(), [](const DBase::TitleId& t) { return t.title.at(0).unicode() > 127; }));
}

void TestDbQueries::matchesReference_data()
{
    QTest::addColumn<int>("index");
    // Rows carry an index instead of the case itself. The list is complete by now, because Qt Test
    // runs initTestCase() before it asks for a test's data.
    for (int i = 0; i < m_cases.size(); ++i)
        QTest::newRow(qPrintable(m_cases.at(i).name)) << i;
}

void TestDbQueries::matchesReference()
{
    QFETCH(int, index);
    const Case& c = m_cases.at(index);
    const QJsonValue want = m_expected.at(index);
    const QJsonValue got = DbTest::ours(*m_library.db(), c.call);
    switch (c.mode) {
    case Compare::Exact:
        QVERIFY2(got == want, got == want ? QByteArray() : "ours " + text(got) + "\nreference " + text(want));
        break;
    // Both sides are sorted the same way and compared whole, so a row returned twice on one side
    // and once on the other still fails.
    case Compare::Multiset: {
        const QJsonArray ours = DbTest::sortedByText(got.toArray());
        const QJsonArray theirs = DbTest::sortedByText(want.toArray());
        QVERIFY2(ours == theirs, ours == theirs ? QByteArray() : "ours " + text(ours) + "\nreference " + text(theirs));
        break;
    }
    case Compare::AlbumOrder: {
        // The reference gives [id, position] in position order.
        QJsonArray ids;
        for (const QJsonValue& row : want.toArray())
            ids.append(row.toArray().at(0));
        QVERIFY2(got == ids, got == ids ? QByteArray() : "ours " + text(got) + "\nreference " + text(want));
        break;
    }
    }
}

void TestDbQueries::trackDescriptions()
{
    DBase* db = m_library.db();
    // A track of 215300 ms nobody played, without an image of its own
    // whose album has a cover.
    const int track = first("SELECT t.id FROM track t JOIN album a ON a.id=t.album WHERE t.duration=215300 "
                            "AND coalesce(t.image_id,'')='' AND a.cover_id <> '' AND NOT EXISTS "
                            "(SELECT 1 FROM user_track u WHERE u.track=t.id AND u.user=3) LIMIT 1");
    QVERIFY(track >= 1);
    // User 3 has no user_track row for this track, as the query above demands, so the user's
    // values must be null.
    const QVariantMap info = db->getTrackInfo2(3, track).toMap();
    // getTrackInfo2 gives seconds as a fraction: 215300 ms becomes 215.3. getTrackInfo below keeps
    // the milliseconds.
    QCOMPARE(info.value("duration").toDouble(), 215.3);
    // Looking up a missing key would also give a null value, so the presence of the key is checked
    // separately.
    for (const char* key : {"rating", "play-count", "skip-count"})
        QVERIFY2(info.contains(key) && info.value(key).isNull(), key);
    const int album = info.value("album").toInt();
    QVERIFY(album >= 1);
    // With no image of its own the track shows its album's cover; the next line makes sure that
    // two empty strings did not match.
    QCOMPARE(info.value("image").toString(), db->getImageIdForAlbum(album));
    QVERIFY(!info.value("image").toString().isEmpty());
    QCOMPARE(info.value("album-title").toString(), db->getTitleForAlbum(album));
    QCOMPARE(info.keys().size(), 12);

    // The same track as a list, where callers depend on position: the number of values and the
    // places checked here must not shift.
    const QVariantList list = db->getTrackInfo(3, track).toList();
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.at(2), QVariant(-1));
    QCOMPARE(list.at(3).toInt(), 215300);
    QVERIFY(list.at(4).isNull());

    // The opposite case: a user with a rating of 4, whose values must be filled in.
    const int played = first("SELECT track FROM user_track WHERE user=2 AND rating=4 LIMIT 1");
    const QVariantMap playedInfo = db->getTrackInfo2(2, played).toMap();
    QCOMPARE(playedInfo.value("rating").toInt(), 4);
    QVERIFY(!playedInfo.value("play-count").isNull());

    // A missing row gives an invalid variant, not a map or list full of nulls.
    QVERIFY(!db->getTrackInfo2(0, 10000000).isValid());
    QVERIFY(!db->getTrackInfo(0, 10000000).isValid());
    QVERIFY(!db->getAlbumInfo(10000000).isValid());
    const QVariantMap albumInfo = db->getAlbumInfo(album).toMap();
    // The stored types are checked directly, since a comparison by value could convert an integer
    // to a bool and hide the difference.
    QCOMPARE(albumInfo.value("id").userType(), int(QMetaType::Int));
    QCOMPARE(albumInfo.value("compilation").userType(), int(QMetaType::Bool));
}

void TestDbQueries::tracksPageSkipsStreamed()
{
    QSet<int> streamed;
    // Collects the tracks whose streamed value is not -1; getTracksInfo has to leave them out even
    // with the mask for all sources and no limit.
    for (const QJsonValue& id : m_library.column("SELECT id FROM track WHERE streamed <> -1"))
        streamed.insert(id.toInt());
    QVERIFY(!streamed.isEmpty());
    const QList<QVariant> rows = m_library.db()->getTracksInfo(1, -1, 0, -1);
    // The count catches tracks missing by mistake, and the loop below catches streamed ones that
    // slipped in.
    QCOMPARE(rows.size(), 100000 - streamed.size());
    for (const QVariant& row : rows) {
        const QVariantList values = row.toList();
        QCOMPARE(values.size(), 9);
        QCOMPARE(values.at(2), QVariant(-1));
        QVERIFY(!streamed.contains(values.at(0).toInt()));
    }
}

void TestDbQueries::roleText_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("accepted");
    for (const QString& role : ROLES)
        QTest::newRow(qPrintable(role)) << role << true;
    // The match must be exact: a different case, a trailing space, other column names such as
    // "id", and SQL appended to a valid role are all refused.
    for (const char* role : {"Performer", "", "id", "performer; DROP TABLE track", "performer=1 OR 1",
                                "performer ", "title"})
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(role))) << QString(role) << false;
}

void TestDbQueries::roleText()
{
    QFETCH(QString, role);
    QFETCH(bool, accepted);
    DBase* db = m_library.db();
    // A performer's id is used for the other roles too. The total is still positive there, because
    // numArtistsWithRole and getArtistsWithRole do not depend on the artist.
    const int artist = m_artists.value("performer").first().second;
    const QByteArray before = openedHash();
    WarningLog log;
    int results = 0;
    {
        // The counter lives in this block so that it covers the six calls and nothing else.
        DbTest::StatementCounter statements(*db);
        results += db->numTracksForArtist(role, -1, artist);
        results += db->numAlbumsForArtist(role, -1, artist);
        results += db->numArtistsWithRole(role, -1);
        results += db->getAlbumsForArtist(role, -1, artist).size();
        results += db->getArtistsWithRole(role, -1, 0, 5).size();
        results += db->getTracksForArtist(role, -1, artist, 0, 5).size();
        // An accepted role costs one statement per call. A refused one must be turned away before
        // any SQL runs, hence 0.
        QCOMPARE(statements.count(), accepted ? 6 : 0);
    }
    QCOMPARE(DbTest::fileHash(m_library.path()), before);
    if (accepted) {
        QVERIFY(results > 0);
        QVERIFY(log.lines().isEmpty());
    } else {
        QCOMPARE(results, 0);
        // One warning for each of the six refused calls, naming the reason.
        QCOMPARE(log.lines().size(), 6);
        for (const QString& line : log.lines())
            QVERIFY2(line.startsWith("DBase::") && line.contains("not a role column"), qPrintable(line));
    }
}

void TestDbQueries::missingRows_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("id");
    QTest::addColumn<QJsonValue>("result");
    QTest::addColumn<QString>("warning");
    // Number of statements the call may run; 0 means that the engine answers from the id alone.
    QTest::addColumn<int>("statements");
    // Ids of 0 and below are answered with null silently and without a query, whereas a positive
    // id that does not exist costs one statement and a warning.
    QTest::newRow("getArtist 0") << "getArtist" << 0 << QJsonValue() << QString() << 0;
    QTest::newRow("getArtist -2") << "getArtist" << -2 << QJsonValue() << QString() << 0;
    QTest::newRow("getArtist missing") << "getArtist" << 10000000 << QJsonValue() << "DBase::getArtist: SELECT failed:"
                                       << 1;
    QTest::newRow("getUrlForTrack") << "getUrlForTrack" << 10000000 << QJsonValue("")
                                    << "no row returned for track 10000000" << 1;
    // Returns -1 without a warning, unlike getArtistForTrack below, which returns the same value
    // but logs a failure.
    QTest::newRow("getAlbumForTrack") << "getAlbumForTrack" << 10000000 << QJsonValue(-1) << QString() << 1;
    QTest::newRow("getDurationForTrack") << "getDurationForTrack" << 10000000 << QJsonValue(0)
                                         << "DBase::getDurationForTrack: SELECT failed:" << 1;
    QTest::newRow("getArtistForTrack") << "getArtistForTrack" << 10000000 << QJsonValue(-1)
                                       << "DBase::getArtistForTrack: SELECT failed:" << 1;
    QTest::newRow("getImageIdForAlbum") << "getImageIdForAlbum" << 10000000 << QJsonValue() << QString() << 1;
    QTest::newRow("getTitleForTrack") << "getTitleForTrack" << 10000000 << QJsonValue() << "returned no rows" << 1;
}

void TestDbQueries::missingRows()
{
    QFETCH(QString, op);
    QFETCH(int, id);
    QFETCH(QJsonValue, result);
    QFETCH(QString, warning);
    QFETCH(int, statements);
    WarningLog log;
    // Created just before the call under test, so the count belongs to that call alone.
    DbTest::StatementCounter counter(*m_library.db());
    QCOMPARE(DbTest::ours(*m_library.db(), DbTest::call(op, {id})), result);
    QCOMPARE(counter.count(), statements);
    // An empty text stands for silence, so the whole log has to be empty; otherwise the expected
    // text must appear in it.
    if (warning.isEmpty())
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    else
        QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
}

void TestDbQueries::failingStatementsGiveDefaults_data()
{
    QTest::addColumn<QJsonObject>("call");
    QTest::addColumn<QJsonValue>("result");
    QTest::addColumn<QString>("warning");
    const QJsonValue null;
    const QVariant all = QVariant::fromValue<qlonglong>(-1);
    // Operation, arguments, result and warning for a failing SELECT. The defaults are not uniform:
    // numTracks gives -1 but numAlbums 0, and getUrlForTrack gives an empty string where most text
    // calls give null.
    const QList<std::tuple<QString, QVariantList, QJsonValue, QString>> rows = {
        {"getGenre", {1}, null, "query failed:"},
        {"getTitleForTrack", {1}, null, "query failed:"},
        {"getTrackAlbumPosition", {1}, 0, "query failed:"},
        {"getImageIdForAlbum", {1}, null, "query failed:"},
        {"getUrlForTrack", {1}, "", "DBase::getUrlForTrack: SELECT failed:"},
        {"getDurationForTrack", {1}, 0, "DBase::getDurationForTrack: SELECT failed:"},
        {"getTitleForAlbum", {1}, null, "DBase::getTitleForAlbum: SELECT failed:"},
        {"getAlbumForTrack", {1}, -1, "DBase::getAlbumForTrack: SELECT failed:"},
        {"getArtist", {1}, null, "DBase::getArtist: SELECT failed:"},
        {"getArtistForTrack", {1}, -1, "DBase::getArtistForTrack: SELECT failed:"},
        {"getImageIdForTrack", {1}, null, "query failed:"},
        {"numTracks", {all}, -1, "DBase::numTracks: SELECT failed:"},
        {"numAlbums", {all}, 0, "query failed:"},
        {"numTracksForAlbum", {1}, 0, "DBase::numTracksForAlbum: SELECT failed:"},
        {"numTracksForArtist", {"performer", all, 1}, 0, "query failed:"},
        {"numAlbumsForArtist", {"performer", all, 1}, 0, "query failed:"},
        {"numArtistsWithRole", {"performer", all}, 0, "DBase::numArtistsWithRole: SELECT failed:"},
        {"getTracks", {all, 0, 10}, QJsonArray(), "DBase::getTracks: SELECT failed:"},
        {"getAlbums", {all, 0, 10}, QJsonArray(), "DBase::getAlbums: SELECT failed:"},
        {"getGenres", {all, 0, 10}, QJsonArray(), "query failed:"},
        {"getAlbumsForArtist", {"performer", all, 1}, QJsonArray(), "DBase::getAlbumsForArtist: SELECT failed:"},
        {"getArtistsWithRole", {"performer", all, 0, 10}, QJsonArray(), "DBase::getArtistsWithRole: SELECT failed:"},
        {"getTracksForAlbum", {1}, QJsonArray(), "query failed:"},
        {"getTracksForGenre", {all, 1, 0, 10}, QJsonArray(), "query failed:"},
        {"getTracksForArtist", {"performer", all, 1, 0, 10}, QJsonArray(),
         "DBase::getTracksForArtistRole: SELECT failed:"},
        {"getTrackInfo2", {0, 1}, null, "DBase::getTrackInfo2: failed to get info for track: 1"},
        {"getAlbumInfo", {1}, null, "getAlbumInfo: failed id: 1"},
        {"getTrackInfo", {0, 1}, null, "DBase::getTrackInfo: SELECT failed:"},
        {"getTracksInfo", {0, all, 0, 10}, QJsonArray(), "DBase::getTracksInfo: SELECT failed:"},
    };
    for (const auto& row : rows)
        QTest::newRow(qPrintable(std::get<0>(row))) << DbTest::call(std::get<0>(row), std::get<1>(row))
                                                    << std::get<2>(row) << std::get<3>(row);
}

void TestDbQueries::failingStatementsGiveDefaults()
{
    QFETCH(QJsonObject, call);
    QFETCH(QJsonValue, result);
    QFETCH(QString, warning);
    DBase* db = m_library.db();
    // Taken before the batch starts, so that the hash describes the file with its tables in place.
    const QByteArray before = openedHash();
    // The tables go inside a batch that is rolled back afterwards.
    db->beginBatch(QStringLiteral("drop tables"));
    {
        // SQLite can roll back DROP TABLE, which lets the test break each query without copying
        // the library. The query object ends with the block, so it holds no statement open during
        // the call or the rollback.
        QSqlQuery drop(db->databasePrivate()->db);
        for (const char* table : {"track", "album", "artist", "genre", "user_track"})
            QVERIFY(drop.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
    }
    WarningLog log;
    const QJsonValue got = DbTest::ours(*db, call);
    // Comes before the checks because a failing QCOMPARE leaves the function at once; the shared
    // library would then stay in an open batch without its tables for the rows that follow.
    db->abortBatch();
    QCOMPARE(got, result);
    QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
    QCOMPARE(DbTest::fileHash(m_library.path()), before);
    // The hash covers the file, and this call shows that the engine's own connection sees the
    // restored tables again.
    QCOMPARE(db->numTracks(-1), 100000);
}

ORVANE_TEST_MAIN(TestDbQueries)
#include "tst_dbqueries.moc"
