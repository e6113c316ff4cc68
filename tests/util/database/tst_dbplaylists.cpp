/*
 * Tests how playlists are created, edited, listed and deleted, checking results both through the
 * engine and by reading the database file separately. Each test function gets a fresh temporary
 * directory and engine from init(), and cleanup() closes the engine before the directory goes.
 * Edits are written as short operation strings on tracks named by letters, so that a whole list
 * and its expected order fit in one table row. Some tests install triggers that make chosen writes
 * fail, to see that nothing half done remains.
 */
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "Playlist.h"
#include "Settings.h"
#include "TestMain.h"
#include "TitleId.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

namespace {

// Each test's engine reuses this one name, which is why cleanup() checks that the connection is
// gone before the next init().
const QString CONNECTION = QStringLiteral("playlists-test");

Database::Playlist playlist(const QString& name, int source, const QString& tag, const QString& type = "user")
{
    Database::Playlist p;
    p.name = name;
    p.source = source;
    p.type = type;
    p.tag = tag;
    return p;
}

// Tracks are named by letters: A is track 1, B track 2, ...
QList<int> tracksOf(const QString& letters)
{
    // The order and repeats of the letters are kept, so "ABA" gives 1, 2, 1; an empty string gives
    // an empty list.
    QList<int> tracks;
    for (QChar c : letters)
        tracks.append(c.unicode() - 'A' + 1);
    return tracks;
}

// Inverse of tracksOf(), so that a failed comparison shows letters instead of ids.
QString lettersOf(const QList<int>& tracks)
{
    QString letters;
    for (int track : tracks)
        letters.append(QChar('A' + track - 1));
    return letters;
}

// Keeps order, repeats and negative values, because the move cases depend on them: "3,1,3,3" gives
// four numbers.
QList<int> numbers(const QString& text)
{
    QList<int> list;
    for (const QString& n : text.split(',', Qt::SkipEmptyParts))
        list.append(n.toInt());
    return list;
}

}

class TestDbPlaylists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Settings::initWithIni(QDir::home().filePath("settings.ini")); }
    void init();
    void cleanup();

    void addPlaylistOncePerTag();
    void failedAddLinksNothing();
    void editEntries_data();
    void editEntries();
    void failedMoveLeavesNoTrace_data();
    void failedMoveLeavesNoTrace();
    void deletePlaylistRemovesEverything();
    void listingAndNaming();

private:
    // Reads by file path and not through m_db, so changes the engine has not yet committed do not
    // show here.
    QJsonArray python(const QString& sql) { return DbTest::sqlRows(dbFilePath(), sql); }
    // A result that is not a number becomes -1, which cannot pass for the expected count of 0.
    int pythonCount(const QString& sql) { return python(sql).at(0).toArray().at(0).toInt(-1); }
    // The playlist's entries as python reads them, in position order; a
    // position that breaks the run 0..n-1 shows as "@position".
    QString pythonEntries(int playlist);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DBase> m_db;
};

void TestDbPlaylists::init()
{
    // The directory must be set before the engine is made and initialised, or the test would not
    // work on its own empty database.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    setDatabaseDir(m_dir->path());
    m_db.reset(new DBase(CONNECTION));
    QVERIFY(m_db->init());
}

void TestDbPlaylists::cleanup()
{
    // The engine goes first: its connection has the database file open, and the directory holding
    // that file is removed last.
    m_db.reset();
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    m_dir.reset();
}

QString TestDbPlaylists::pythonEntries(int playlist)
{
    // Ordering by id after position gives entries that share a position a fixed order, so a
    // duplicate shows up the same way each time.
    const QJsonArray rows = python(QStringLiteral("SELECT track_id, position FROM playlist_track_list "
                                                  "WHERE playlist_id=%1 ORDER BY position, id").arg(playlist));
    QString entries;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows.at(i).toArray();
        entries.append(QChar('A' + row.at(0).toInt() - 1));
        // Rows for A and B at positions 0 and 2 give "AB@2", because B is at index 1. A position
        // that is not a number shows as "@-100".
        if (row.at(1).toInt(-100) != i)
            entries.append(QStringLiteral("@%1").arg(row.at(1).toInt(-100)));
    }
    return entries;
}

void TestDbPlaylists::addPlaylistOncePerTag()
{
    const int tagged = m_db->addPlaylist(1, playlist("Mix", 2, "t-1"));
    QVERIFY(tagged >= 1);
    // The same source and tag give back the existing playlist, even for another user and another
    // name. The table check below shows that the name stays "Mix" and that user 2 is merely linked
    // to it.
    QCOMPARE(m_db->addPlaylist(2, playlist("Other name", 2, "t-1")), tagged);
    QCOMPARE(m_db->playlistForTag(2, "t-1"), tagged);
    // A tag counts only together with its source, and an empty tag finds nothing; both misses give
    // 0.
    QCOMPARE(m_db->playlistForTag(3, "t-1"), 0);
    QCOMPARE(m_db->playlistForTag(2, ""), 0);

    const int untagged = m_db->addPlaylist(1, playlist("Mine", 2, ""));
    // Without a tag there is nothing to match on, so an equal name and source still make a second
    // playlist.
    const int again = m_db->addPlaylist(1, playlist("Mine", 2, ""));
    QVERIFY(untagged >= 1 && again >= 1 && untagged != again && untagged != tagged);

    QCOMPARE(python("SELECT id, name, source, tag FROM playlist ORDER BY id"),
             QJsonArray({QJsonArray{tagged, "Mix", 2, "t-1"}, QJsonArray{untagged, "Mine", 2, ""},
                         QJsonArray{again, "Mine", 2, ""}}));
    QCOMPARE(python("SELECT user, playlist FROM user_playlists ORDER BY rowid"),
             QJsonArray({QJsonArray{1, tagged}, QJsonArray{2, tagged}, QJsonArray{1, untagged},
                         QJsonArray{1, again}}));
}

void TestDbPlaylists::failedAddLinksNothing()
{
    // The trigger aborts any insert into playlist, so addPlaylist() fails at that step and must
    // not leave a user_playlists row pointing at nothing.
    QVERIFY(m_db->databasePrivate()->runQuery(
        "CREATE TRIGGER no_playlists BEFORE INSERT ON playlist BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    WarningLog log;
    QCOMPARE(m_db->addPlaylist(1, playlist("Mix", 2, "t-1")), -1);
    QVERIFY(log.contains("DatabasePrivate::addPlaylist: INSERT failed:"));
    QCOMPARE(pythonCount("SELECT count(*) FROM user_playlists"), 0);
}

void TestDbPlaylists::editEntries_data()
{
    // Operations, separated by ";": "a X" appends track X, "i X p" inserts
    // it at position p, "r p" removes position p, "m p,p,... after" moves,
    // "s LETTERS" replaces the whole list.
    QTest::addColumn<QString>("initial");
    // Positions in an operation refer to the list as the operations before it left it.
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("expected");

    QTest::newRow("append to empty") << "" << "a A" << "A";
    QTest::newRow("append to three") << "ABC" << "a D" << "ABCD";
    QTest::newRow("insert at 1") << "ABC" << "i D 1" << "ADBC";
    QTest::newRow("insert at 0") << "ABC" << "i D 0" << "DABC";
    QTest::newRow("remove at 1") << "ABCD" << "r 1" << "ACD";
    // Positions outside the list are ignored, and the append that follows still gets the next free
    // position.
    QTest::newRow("remove absent positions") << "ABCD" << "r 9; r -1; a E" << "ABCDE";
    // B and D leave ABCDEF, and ACEF remains. "After 4" means after E, the entry at 4 before the
    // move, so the result is ACEBDF.
    QTest::newRow("move 1,3 after 4") << "ABCDEF" << "m 1,3 4" << "ACEBDF";
    // Moved entries keep their order in the list, not the order in which the positions were given.
    QTest::newRow("move 3,1 after 4") << "ABCDEF" << "m 3,1 4" << "ACEBDF";
    QTest::newRow("move 4,5 after 1") << "ABCDEF" << "m 4,5 1" << "ABEFCD";
    QTest::newRow("move 5,4 after 1") << "ABCDEF" << "m 5,4 1" << "ABEFCD";
    QTest::newRow("move to the front") << "ABCDEF" << "m 4,2 -1" << "CEABDF";
    QTest::newRow("below -1 is the front") << "ABCDEF" << "m 4 -7" << "EABCDF";
    // When the target is itself selected nothing moves at all. Placing E after C would have given
    // ABCEDF.
    QTest::newRow("selection holds after") << "ABCDEF" << "m 1,2,4 2" << "ABCDEF";
    QTest::newRow("repeated position") << "ABCDEF" << "m 3,1,3,3 4" << "ACEBDF";
    QTest::newRow("absent position") << "ABCDEF" << "m 1,9 4" << "ACDEBF";
    QTest::newRow("negative position") << "ABCDEF" << "m -3,1 4" << "ACDEBF";
    QTest::newRow("only absent positions") << "ABCDEF" << "m 6,-1 2" << "ABCDEF";
    // A target beyond the last entry means the end of the list.
    QTest::newRow("after beyond the end") << "ABCDEF" << "m 1 10" << "ACDEFB";
    QTest::newRow("two after beyond the end") << "ABCDEF" << "m 5,1 6" << "ACDEBF";
    QTest::newRow("last after beyond the end") << "ABCDEF" << "m 5 9" << "ABCDEF";
    // D alone stays, and A, B, C, E, F follow it in list order, whatever the order of the
    // argument.
    QTest::newRow("move all but one") << "ABCDEF" << "m 5,0,2,1,4 3" << "DABCEF";
    QTest::newRow("move every entry") << "ABCDEF" << "m 0,1,2,3,4,5 -1" << "ABCDEF";
    // The first move gives BCDEFA, the second takes D from position 2 to the front for DBCEFA, and
    // G is appended. A wrong position left by one step would spoil the next.
    QTest::newRow("moves then append") << "ABCDEF" << "m 0 9; m 2 -1; a G" << "DBCEFAG";
    QTest::newRow("replace then append") << "ABC" << "s XY; a Z" << "XYZ";
    QTest::newRow("replace then insert") << "ABC" << "s XY; i Z 1; a W" << "XZYW";
    // The operation is trimmed to "s" with no second word, and words.value(1) then yields an empty
    // string, so the list is emptied.
    QTest::newRow("replace with nothing") << "ABC" << "s ; a Z" << "Z";
    // Entries are picked by position and not by track: moving the second A behind the first gives
    // AAB, and removing position 0 leaves AB.
    QTest::newRow("same track twice") << "ABA" << "m 2 0; r 0" << "AB";
}

void TestDbPlaylists::editEntries()
{
    QFETCH(QString, initial);
    QFETCH(QString, operations);
    QFETCH(QString, expected);

    const int list = m_db->addPlaylist(1, playlist("List", 1, "l"));
    // A second playlist with its own entries, compared at the end, catches an edit that reaches
    // beyond its playlist_id.
    const int other = m_db->addPlaylist(1, playlist("Other", 1, "o"));
    m_db->setPlaylistTracks(other, tracksOf("PQR"));
    m_db->setPlaylistTracks(list, tracksOf(initial));

    for (const QString& operation : operations.split(';')) {
        // Splitting at ";" leaves a space in front of later operations; untrimmed, the first word
        // would be empty and end in QFAIL.
        const QStringList words = operation.trimmed().split(' ');
        const QString& verb = words.at(0);
        // Position -1 asks for an append, while "i" passes the position from the row.
        if (verb == "a")
            QVERIFY(m_db->insertIntoPlaylist(tracksOf(words.at(1)).at(0), list, -1));
        else if (verb == "i")
            QVERIFY(m_db->insertIntoPlaylist(tracksOf(words.at(1)).at(0), list, words.at(2).toInt()));
        else if (verb == "r")
            m_db->removeFromPlaylist(words.at(1).toInt(), list);
        else if (verb == "m")
            m_db->moveTracksAfterInPlaylist(list, numbers(words.at(1)), words.at(2).toInt());
        else if (verb == "s")
            m_db->setPlaylistTracks(list, tracksOf(words.value(1)));
        else
            QFAIL(qPrintable(operation));
    }

    // The file read checks the stored positions too; the engine's list alone would not reveal a
    // gap or a duplicate in them.
    QCOMPARE(pythonEntries(list), expected);
    QCOMPARE(lettersOf(m_db->getTracksForPlaylist(list, 0, -1)), expected);
    QCOMPARE(m_db->numTracksInPlaylist(list), expected.size());
    QCOMPARE(pythonEntries(other), QString("PQR"));
}

void TestDbPlaylists::failedMoveLeavesNoTrace_data()
{
    QTest::addColumn<bool>("inBatch");
    QTest::newRow("alone") << false;
    QTest::newRow("in a batch") << true;
}

void TestDbPlaylists::failedMoveLeavesNoTrace()
{
    // The move of positions 3 and 1 would give ACEBDF if it succeeded. Track 2 is B, whose entry
    // has to change place, so one of the two triggers stops the move midway.
    QFETCH(bool, inBatch);
    const int list = m_db->addPlaylist(1, playlist("List", 1, "l"));
    m_db->setPlaylistTracks(list, tracksOf("ABCDEF"));
    // Writing track B's entry fails, after other entries of the move were
    // written (whether the move puts entries back or renumbers them).
    QVERIFY(m_db->databasePrivate()->runQuery("CREATE TRIGGER no_b BEFORE INSERT ON playlist_track_list "
                                              "WHEN NEW.track_id=2 BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    QVERIFY(m_db->databasePrivate()->runQuery("CREATE TRIGGER no_b_moved BEFORE UPDATE ON playlist_track_list "
                                              "WHEN NEW.track_id=2 BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    // The rename makes an earlier change in the same batch, so the failed move has to undo its own
    // writes without giving up the whole batch.
    if (inBatch) {
        m_db->beginBatch("edit");
        m_db->renamePlaylist(list, "Renamed");
    }
    WarningLog log;
    m_db->moveTracksAfterInPlaylist(list, {3, 1}, 4);
    QVERIFY(log.contains("forced"));
    QCOMPARE(lettersOf(m_db->getTracksForPlaylist(list, 0, -1)), QString("ABCDEF"));
    if (inBatch) {
        // The batch goes on: what it did before the move is kept.
        QVERIFY(m_db->insertIntoPlaylist(7, list, -1));
        QVERIFY(m_db->endBatch());
        QCOMPARE(pythonEntries(list), QString("ABCDEFG"));
        QCOMPARE(m_db->getNameForPlaylist(list), QString("Renamed"));
    } else {
        QCOMPARE(pythonEntries(list), QString("ABCDEF"));
    }
    // Another process can write only if the failed move left no transaction open that still locks
    // the file.
    QVERIFY(DbTest::otherProcessCanWrite(dbFilePath()));
}

void TestDbPlaylists::deletePlaylistRemovesEverything()
{
    const int shared = m_db->addPlaylist(1, playlist("Shared", 1, "s"));
    // Linking a second user gives the playlist two user_playlists rows, and deleting it must
    // remove both along with its entries.
    QCOMPARE(m_db->addPlaylist(2, playlist("Shared", 1, "s")), shared);
    const int kept = m_db->addPlaylist(2, playlist("Kept", 1, "k"));
    m_db->setPlaylistTracks(shared, tracksOf("ABC"));
    m_db->setPlaylistTracks(kept, tracksOf("DE"));

    m_db->deletePlaylist(shared);

    QCOMPARE(python("SELECT id FROM playlist"), QJsonArray({QJsonArray{kept}}));
    QCOMPARE(python("SELECT user, playlist FROM user_playlists"), QJsonArray({QJsonArray{2, kept}}));
    QCOMPARE(pythonCount(QStringLiteral("SELECT count(*) FROM playlist_track_list WHERE playlist_id=%1").arg(shared)), 0);
    QCOMPARE(pythonEntries(kept), QString("DE"));
}

void TestDbPlaylists::listingAndNaming()
{
    const int a = m_db->addPlaylist(1, playlist("A", 1, "a", "user"));
    const int b = m_db->addPlaylist(2, playlist("B", 1, "b", "radio"));
    const int c = m_db->addPlaylist(1, playlist("C", 1, "c", "radio"));
    // Sorts the ids, so these comparisons check which playlists are listed and not their order.
    auto ids = [](const QList<DBase::TitleId>& rows) {
        QList<int> list;
        for (const DBase::TitleId& row : rows)
            list.append(row.id);
        std::sort(list.begin(), list.end());
        return list;
    };
    QCOMPARE(ids(m_db->getPlaylists(1, 0, -1)), QList<int>({a, c}));
    // User 0 stands for no restriction by user: it also lists b, which belongs to user 2 alone.
    QCOMPARE(ids(m_db->getPlaylists(0, 0, -1)), QList<int>({a, b, c}));
    QCOMPARE(m_db->getPlaylists(0, 1, 1).size(), 1);
    QCOMPARE(ids(m_db->getPlaylistsOfType(1, "radio")), QList<int>({c}));
    QCOMPARE(ids(m_db->getPlaylistsOfType(0, "radio")), QList<int>({b, c}));
    QCOMPARE(m_db->getPlaylists(2, 0, -1).at(0).title, QString("B"));

    m_db->renamePlaylist(b, "B2");
    QCOMPARE(m_db->getNameForPlaylist(b), QString("B2"));
    WarningLog log;
    // An unknown id gives a null string and a warning, which tells it apart from a playlist whose
    // name is empty.
    QVERIFY(m_db->getNameForPlaylist(999).isNull());
    QVERIFY(log.contains("DBase::getNameForPlaylist: no results for id 999"));

    // After shutdown() the listings must come back empty instead of failing; this has to be the
    // last step, as the engine is not reopened.
    m_db->shutdown();
    QVERIFY(m_db->getPlaylists(0, 0, -1).isEmpty());
    QVERIFY(m_db->getPlaylistsOfType(0, "radio").isEmpty());
}

ORVANE_TEST_MAIN(TestDbPlaylists)
#include "tst_dbplaylists.moc"
