/*
 * Exercises the per-user play counts, skip counts and ratings in user_track, and what remains
 * after a track or all music of a source is deleted. Every run starts on an empty database from
 * init(), and the tests then work on bare ids: no user is ever added, and the counting tests use
 * track ids without a track row. Changes go through DBase, or around it by triggers and direct SQL
 * where a test needs rows or failures that DBase would not produce itself. Results are read from
 * the file by python(), and WarningLog shows whether a step was silent or reported its failure.
 */
#include "Album.h"
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "Playlist.h"
#include "Settings.h"
#include "TestMain.h"
#include "Track.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

namespace {

const QString CONNECTION = QStringLiteral("usertracks-test");

}

class TestDbUserTracks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Settings::initWithIni(QDir::home().filePath("settings.ini")); }
    void init();
    void cleanup();

    void counts_data();
    void counts();
    void duplicateRowsCountedOnce();
    void failedUpdateAddsNoRow();
    void deleteTrack();
    void deleteSourceMusic();
    void deleteSourceMusicReportsLeftovers();

private:
    QJsonArray python(const QString& sql) { return DbTest::sqlRows(dbFilePath(), sql); }
    // A missing row or a value that is not a number gives -1, so it cannot pass for a count of 0.
    int pythonCount(const QString& sql) { return python(sql).at(0).toArray().at(0).toInt(-1); }
    // With the default album id of 0 the track is left without an album.
    int addTrack(int source, int sourceId, int albumId = 0);
    // The playlist belongs to user 1 and source 1, and the tag serves as its name too. Each call
    // within a test uses a tag of its own to get a separate playlist.
    int addPlaylist(const QString& tag, const QList<int>& tracks);

    // Destroyed after m_db, because members go in reverse order of declaration and the database
    // file lies in this directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DBase> m_db;
};

void TestDbUserTracks::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The path has to be set before DBase opens its file, and python() later finds the same file
    // through dbFilePath().
    setDatabaseDir(m_dir->path());
    m_db.reset(new DBase(CONNECTION));
    QVERIFY(m_db->init());
}

void TestDbUserTracks::cleanup()
{
    // The database is closed first, then its connection name is checked to be free for the next
    // run, and only then is the directory removed.
    m_db.reset();
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    m_dir.reset();
}

int TestDbUserTracks::addTrack(int source, int sourceId, int albumId)
{
    Database::Track t;
    // Source 1 with source id 2 gives "t1.2", so titles differ wherever the pair does.
    t.title = QStringLiteral("t%1.%2").arg(source).arg(sourceId);
    t.source = source;
    t.sourceId = sourceId;
    const int id = m_db->addTrack(t);
    if (albumId > 0)
        m_db->setTrackAlbum(id, albumId);
    return id;
}

int TestDbUserTracks::addPlaylist(const QString& tag, const QList<int>& tracks)
{
    Database::Playlist p;
    p.name = tag;
    p.source = 1;
    p.tag = tag;
    const int id = m_db->addPlaylist(1, p);
    m_db->setPlaylistTracks(id, tracks);
    return id;
}

void TestDbUserTracks::counts_data()
{
    // Steps on the pair (user 1, track 5): "p" played, "s" skipped, "rN"
    // rated N; the pair's (playCount, skipCount, rating) afterwards.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QJsonArray>("row");

    QTest::newRow("first play") << QStringList{"p"} << QJsonArray{1, 0, 0};
    QTest::newRow("first skip") << QStringList{"s"} << QJsonArray{0, 1, 0};
    // A rating replaces the previous one, whereas plays and skips add up: 3 and then 5 gives 5,
    // not 8.
    QTest::newRow("rating overwritten") << QStringList{"r3", "r5"} << QJsonArray{0, 0, 5};
    QTest::newRow("rating back to 0") << QStringList{"r4", "r0"} << QJsonArray{0, 0, 0};
    // Three plays and one skip around a rating of -2. The later play must leave the rating alone,
    // and negative ratings are stored as they are.
    QTest::newRow("mixed") << QStringList{"p", "s", "p", "r-2", "p"} << QJsonArray{3, 1, -2};
}

void TestDbUserTracks::counts()
{
    QFETCH(QStringList, steps);
    QFETCH(QJsonArray, row);
    // The pair has no row yet, and that reads as a rating of 0, the same as a stored 0.
    QCOMPARE(m_db->getTrackRating(1, 5), 0);

    WarningLog log;
    for (const QString& step : steps) {
        if (step == "p")
            m_db->setTrackPlayed(1, 5);
        else if (step == "s")
            m_db->setTrackSkipped(1, 5);
        else
            m_db->setTrackRating(1, 5, step.mid(1).toInt());
    }
    // Another user and another track of the same user are apart.
    m_db->setTrackPlayed(2, 5);
    // Rating a pair for the first time makes its row with both counts at 0, the (6, 1, 0, 0, 9)
    // expected below.
    m_db->setTrackRating(1, 6, 9);
    // Making the missing row on the first step is normal operation and must not log a warning.
    QVERIFY(log.lines().isEmpty());

    // Exactly one row is expected for the pair, whichever kind of step came first and however many
    // followed.
    QCOMPARE(python("SELECT playCount, skipCount, rating FROM user_track WHERE user=1 AND track=5"),
             QJsonArray({row}));
    QCOMPARE(python("SELECT track, user, playCount, skipCount, rating FROM user_track "
                    "WHERE NOT (user=1 AND track=5) ORDER BY user, track"),
             QJsonArray({QJsonArray{6, 1, 0, 0, 9}, QJsonArray{5, 2, 1, 0, 0}}));
    QCOMPARE(m_db->getTrackRating(1, 5), row.at(2).toInt());
    QCOMPARE(m_db->getTrackRating(1, 6), 9);
    QCOMPARE(m_db->getTrackRating(2, 6), 0);
}

void TestDbUserTracks::duplicateRowsCountedOnce()
{
    // Rows made by another writer: the table has no unique pair.
    int exitCode = -1;
    // Written straight to the file, so that the pair (user 1, track 5) has two rows with different
    // counts and ratings.
    DbTest::sqlite3(dbFilePath(),
                    "INSERT INTO user_track (track, user, playCount, rating) VALUES (5, 1, 2, 1), (5, 1, 7, 2);",
                    &exitCode);
    QCOMPARE(exitCode, 0);

    m_db->setTrackPlayed(1, 5);
    m_db->setTrackSkipped(1, 5);
    m_db->setTrackRating(1, 5, 4);
    // Each call changes both rows, and each of them once: the play counts go from 2 to 3 and from
    // 7 to 8, the skips to 1, and both ratings become 4.
    QCOMPARE(python("SELECT playCount, skipCount, rating FROM user_track ORDER BY rowid"),
             QJsonArray({QJsonArray{3, 1, 4}, QJsonArray{8, 1, 4}}));
    QCOMPARE(m_db->getTrackRating(1, 5), 4);
}

void TestDbUserTracks::failedUpdateAddsNoRow()
{
    // Makes the row while updates still work. The trigger below fires only for rows an UPDATE
    // matches, so without this row nothing would fail.
    m_db->setTrackPlayed(1, 5);
    QVERIFY(m_db->databasePrivate()->runQuery("CREATE TRIGGER frozen BEFORE UPDATE ON user_track "
                                              "BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    WarningLog log;
    m_db->setTrackPlayed(1, 5);
    m_db->setTrackRating(1, 5, 3);
    QVERIFY(log.contains("DBase::setTrackPlayed: UPDATE failed:"));
    QVERIFY(log.contains("DBase::setTrackRating: UPDATE failed:"));
    // A failed UPDATE must not be taken for one that found no row, since making a row then would
    // leave a duplicate of the pair. The table check below confirms the single row with its count
    // still at 1.
    QVERIFY(!log.contains("createUserTrack"));
    QCOMPARE(python("SELECT track, user, playCount, rating FROM user_track"), QJsonArray({QJsonArray{5, 1, 1, 0}}));

    // A failed read is a rating of 0.
    QVERIFY(m_db->databasePrivate()->runQuery("DROP TABLE user_track"));
    log.clear();
    QCOMPARE(m_db->getTrackRating(1, 5), 0);
    QVERIFY(log.contains("DBase::getTrackRating: SELECT failed:"));
}

void TestDbUserTracks::deleteTrack()
{
    Database::Album album;
    album.title = "Blue";
    album.source = 1;
    const int albumId = m_db->addAlbum(album);
    const int a = addTrack(1, 1, albumId);
    const int b = addTrack(1, 2, albumId);
    const int c = addTrack(1, 3, albumId);
    // Track b stands at positions 0 and 3. Taking out both leaves a, c, a, which must be
    // renumbered 0, 1, 2 without gaps.
    const int twice = addPlaylist("twice", {b, a, c, b, a});
    const int once = addPlaylist("once", {c, b});
    // Does not contain b, so its positions have to come through the delete unchanged.
    const int without = addPlaylist("without", {a, c});
    m_db->setTrackPlayed(1, b);
    m_db->setTrackRating(2, b, 5);

    WarningLog log;
    m_db->deleteTrack(b);
    QVERIFY(log.lines().isEmpty());

    QCOMPARE(python("SELECT id FROM track ORDER BY id"), QJsonArray({QJsonArray{a}, QJsonArray{c}}));
    const QString entries = QStringLiteral("SELECT track_id, position FROM playlist_track_list "
                                           "WHERE playlist_id=%1 ORDER BY position");
    // The entries after each removed one close up, as a removal does.
    QCOMPARE(python(entries.arg(twice)),
             QJsonArray({QJsonArray{a, 0}, QJsonArray{c, 1}, QJsonArray{a, 2}}));
    QCOMPARE(python(entries.arg(once)), QJsonArray({QJsonArray{c, 0}}));
    QCOMPARE(python(entries.arg(without)), QJsonArray({QJsonArray{a, 0}, QJsonArray{c, 1}}));
    // The play and rating rows of the deleted track stay, for both users, and so does its album.
    QCOMPARE(python("SELECT track, user, playCount, rating FROM user_track ORDER BY user"),
             QJsonArray({QJsonArray{b, 1, 1, 0}, QJsonArray{b, 2, 0, 5}}));
    QCOMPARE(pythonCount("SELECT count(*) FROM album"), 1);

    // An append after the delete takes the next position.
    QVERIFY(m_db->insertIntoPlaylist(c, twice, -1));
    QCOMPARE(python(entries.arg(twice)),
             QJsonArray({QJsonArray{a, 0}, QJsonArray{c, 1}, QJsonArray{a, 2}, QJsonArray{c, 3}}));

    // A track that is not there changes nothing.
    const QJsonArray before = python("SELECT * FROM playlist_track_list ORDER BY id");
    m_db->deleteTrack(999);
    QCOMPARE(python("SELECT * FROM playlist_track_list ORDER BY id"), before);
    QVERIFY(log.lines().isEmpty());
}

void TestDbUserTracks::deleteSourceMusic()
{
    Database::Album one;
    one.title = "One";
    one.source = 1;
    Database::Album two = one;
    two.title = "Two";
    two.source = 2;
    const int albumOne = m_db->addAlbum(one);
    const int albumTwo = m_db->addAlbum(two);
    const int a = addTrack(1, 1, albumOne);
    const int b = addTrack(1, 2, albumOne);
    // Has the same source id as track a but belongs to source 2, so the delete has to go by source
    // and not by source id.
    const int c = addTrack(2, 1, albumTwo);
    const int list = addPlaylist("mixed", {a, c, b});
    m_db->setTrackPlayed(1, a);

    WarningLog log;
    m_db->deleteTracksAndAlbumsForSource(1);
    QVERIFY(log.lines().isEmpty());

    QCOMPARE(python("SELECT id, source FROM track"), QJsonArray({QJsonArray{c, 2}}));
    QCOMPARE(python("SELECT id, source FROM album"), QJsonArray({QJsonArray{albumTwo, 2}}));
    // Playlist entries and per-user rows are the caller's to remove.
    QCOMPARE(python(QStringLiteral("SELECT track_id FROM playlist_track_list WHERE playlist_id=%1 ORDER BY position")
                        .arg(list)),
             QJsonArray({QJsonArray{a}, QJsonArray{c}, QJsonArray{b}}));
    QCOMPARE(pythonCount("SELECT count(*) FROM user_track"), 1);

    // A source without any music is not an error: nothing changes and nothing is logged.
    m_db->deleteTracksAndAlbumsForSource(7);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(pythonCount("SELECT count(*) FROM track"), 1);
}

void TestDbUserTracks::deleteSourceMusicReportsLeftovers()
{
    Database::Album album;
    album.title = "Kept";
    album.source = 1;
    QVERIFY(m_db->addAlbum(album) >= 1);
    // Adding the same album again makes a second row, so two albums are there to be left over.
    QVERIFY(m_db->addAlbum(album) >= 1);
    QVERIFY(addTrack(1, 1) >= 1);
    // Another writer's trigger quietly keeps the albums.
    QVERIFY(m_db->databasePrivate()->runQuery("CREATE TRIGGER keep_albums BEFORE DELETE ON album "
                                              "BEGIN SELECT RAISE(IGNORE); END"));
    WarningLog log;
    // RAISE(IGNORE) skips the row without an error, so the DELETE itself succeeds. The leftovers
    // can only be noticed by looking at the table afterwards.
    m_db->deleteTracksAndAlbumsForSource(1);
    // The whole log is compared: one message, with its leading line break, and the number of
    // albums kept.
    QCOMPARE(log.lines(), QStringList{"\nAlbums remain after DELETE: 2"});
    // The tracks are deleted even though the albums could not be.
    QCOMPARE(pythonCount("SELECT count(*) FROM track"), 0);
}

ORVANE_TEST_MAIN(TestDbUserTracks)
#include "tst_dbusertracks.moc"
