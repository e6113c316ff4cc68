/*
 * Checks ReplicaSchema from both sides: it must name what a file lacks, and what it asks for must
 * be enough for the client's queries. Files are prepared with the dbfiles helper and SQL run
 * through sqlite3, inspected through missingIn on a separate connection, then opened by a
 * ClientDb, whose answer has to agree. One test also shrinks a file to the required columns and
 * runs the client's queries on it. The tests share one path, cleared before each test and data
 * row, so none depends on what another left there.
 */
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "GreedyQueryModel.h"
#include "ReplicaSchema.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

using DbTest::WarningLog;

namespace {

// An empty array stands for a file that could not be opened; an existing empty file still gives a
// 16-byte digest. The digest only serves to tell whether the contents changed.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5)
        : QByteArray();
}

// What ReplicaSchema finds missing in the file, on a connection of its own.
QStringList missingIn(const QString& path)
{
    QStringList lacking;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
        db.setDatabaseName(path);
        // The marker keeps a file that failed to open from passing as one that lacks nothing,
        // since an empty list means complete.
        if (db.open())
            lacking = ReplicaSchema::missing(db);
        else
            lacking << QStringLiteral("not opened");
    }
    // The block above ends first so that db is destroyed by now: Qt warns that a connection is
    // still in use when it is removed while a handle to it lives. Removing it also frees the name
    // "schema" for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    return lacking;
}

// The expected answer for a file without any table: a table that is absent is reported by its bare
// name, without its columns. The order is that of required(), which matters because QCOMPARE on
// lists compares position by position.
QStringList allTables()
{
    QStringList names;
    for (const ReplicaSchema::Table& table : ReplicaSchema::required())
        names << QLatin1String(table.name);
    return names;
}

}

// Which files the client takes as its replica: those that hold every table
// and column its statements read. Files are made by the sqlite3 program.
class TestReplicaSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return dbFilePath(); }

private slots:
    // QtTest calls this before each test function and before each row of its data. The result of
    // remove() is ignored because there is no file yet the first time.
    void init()
    {
        setDatabaseDir(m_dir.path());
        QFile::remove(path());
    }

    void lacking_data()
    {
        // ourSchema says whether the file starts from the full schema, sql is what is then run on
        // it, and missing is the exact list expected, in order.
        QTest::addColumn<bool>("ourSchema");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("our schema") << true << QString() << QStringList();
        QTest::newRow("more tables and columns") << true
            << "CREATE TABLE extra (a); ALTER TABLE track ADD COLUMN rating2 INTEGER" << QStringList();
        // SQLite matches table and column names without regard to case, so the check has to accept
        // them too.
        QTest::newRow("names in capitals") << true
            << "DROP TABLE source; CREATE TABLE SOURCE (ID INTEGER, NAME TEXT, NODE TEXT)" << QStringList();
        QTest::newRow("no album table") << true << "DROP TABLE album" << QStringList {"album"};
        // When the table exists, each absent column is listed as table.column. Only title is
        // present here, so it is the one column of track left out of the list.
        QTest::newRow("a track table of one column") << true
            << "DROP TABLE track; CREATE TABLE track (title TEXT)"
            << QStringList {"track.id", "track.duration", "track.url", "track.image_id", "track.source",
                   "track.sourceMask", "track.album", "track.performer", "track.composer",
                   "track.conductor", "track.position"};
        QTest::newRow("a column missing") << true
            << "DROP TABLE playlist_track_list; CREATE TABLE playlist_track_list (id INTEGER PRIMARY "
               "KEY, playlist_id INTEGER, track_id INTEGER)"
            << QStringList {"playlist_track_list.position"};
        // The view offers the columns id and name, yet the answer is the whole table: only a real
        // table counts.
        QTest::newRow("a view in place of a table") << true
            << "DROP TABLE artist; CREATE VIEW artist AS SELECT 1 AS id, 'x' AS name" << QStringList {"artist"};
        QTest::newRow("no properties") << true << "DROP TABLE properties" << QStringList {"properties"};
        // Setting user_version writes a header, so the file is not empty although it has no
        // tables. That makes it a foreign database to be refused, unlike the zero-byte file in
        // newFileOpens, which is filled.
        QTest::newRow("a database without tables") << false << "PRAGMA user_version=7" << allTables();
    }

    // The check names what is missing; a file that lacks anything is
    // refused by the replica as a corrupt one would be, untouched, and one
    // that lacks nothing opens.
    void lacking()
    {
        QFETCH(bool, ourSchema);
        QFETCH(QString, sql);
        QFETCH(QStringList, missing);
        if (ourSchema)
            QVERIFY(DbTest::dbfiles({"make", "schema", path()}));
        if (!sql.isEmpty()) {
            // Starts at a failing value, so that 0 can only come from the call.
            int exitCode = -1;
            DbTest::sqlite3(path(), sql, &exitCode);
            QCOMPARE(exitCode, 0);
        }
        QCOMPARE(missingIn(path()), missing);

        // Taken after the SQL and missingIn have finished, so a difference later can only come
        // from init().
        const QByteArray before = digestOf(path());
        ClientDb db;
        WarningLog log;
        QCOMPARE(db.init(), missing.isEmpty());
        QCOMPARE(db.inited(), missing.isEmpty());
        if (!missing.isEmpty()) {
            // The warning lists the same names in the same order as missingIn, joined by commas.
            QVERIFY2(log.contains("database lacks what the client reads, abandoning init: "
                         + missing.join(", ")),
                qPrintable(log.lines().join('\n')));
            // Checked for refused files only; an accepted one may be written to while it opens,
            // for instance to add a table.
            QCOMPARE(digestOf(path()), before);
        }
    }

    // A file made by this opening (none, or an empty one) is filled with
    // the schema and opens.
    void newFileOpens_data()
    {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("no file") << false;
        QTest::newRow("empty file") << true;
    }

    void newFileOpens()
    {
        QFETCH(bool, emptyFile);
        if (emptyFile) {
            // Opening for writing creates a file of zero bytes, and the end of the block closes it
            // before the database opens it.
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ClientDb db;
        QVERIFY(db.init());
        QCOMPARE(missingIn(path()), QStringList());
    }

    // The required set is what the client's statements read: on a file
    // that holds only those tables and columns, every model and query the
    // client runs on its replica prepares and runs.
    void requiredSetCoversTheQueries()
    {
        QVERIFY(DbTest::dbfiles({"make", "schema", path()}));
        QString sql;
        // Rebuilds each table with its required columns alone. For a table t with columns a and b
        // the SQL creates shrunk (a, b), copies a and b from t, drops t and renames shrunk to t,
        // which frees the name shrunk for the next round. Types and keys are lost on the way.
        for (const ReplicaSchema::Table& table : ReplicaSchema::required()) {
            const QString name = QLatin1String(table.name);
            const QString columns = table.columns.join(", ");
            sql += QStringLiteral("CREATE TABLE shrunk (%2); INSERT INTO shrunk SELECT %2 FROM %1; "
                                  "DROP TABLE %1; ALTER TABLE shrunk RENAME TO %1;")
                       .arg(name, columns);
        }
        // The rows refer to each other through id 1: the track is on the album, comes from the
        // source, stands in the playlist and has the artist in all three roles. This is why the
        // checks below expect counts and ids of 1.
        sql += "INSERT INTO source (id, name) VALUES (1, 'Music');"
               "INSERT INTO artist (id, name) VALUES (1, 'Band');"
               "INSERT INTO album (id, title, performer, composer, conductor, cover_id, compilation, "
               "sourceMask) VALUES (1, 'Album', 1, 1, 1, 'c1', 0, 2);"
               "INSERT INTO track (id, title, duration, url, image_id, source, sourceMask, album, "
               "performer, composer, conductor, position) VALUES (1, 'a track', 1000, 'u', 'i1', 1, 2, "
               "1, 1, 1, 1, 1);"
               "INSERT INTO user (id, name) VALUES (1, 'Ann');"
               "INSERT INTO user_data (user_id, key, json) VALUES (1, 'k', '{\"a\": 1}');"
               "INSERT INTO user_track (track, user, rating, playCount, skipCount) VALUES (1, 1, 5, 2, 1);"
               "INSERT INTO user_playlists (user, playlist) VALUES (1, 1);"
               "INSERT INTO playlist (id, name, type, source) VALUES (1, 'List', 'user', 1);"
               "INSERT INTO playlist_track_list (playlist_id, track_id, position) VALUES (1, 1, 0);"
               "INSERT INTO streamed (id, user, title, type, uuid, json) VALUES (1, 1, 'Radio', "
               "'RadioTime', 'u', '{}');";
        int exitCode = -1;
        DbTest::sqlite3(path(), sql, &exitCode);
        QCOMPARE(exitCode, 0);

        ClientDb db;
        QVERIFY(db.init());
        // The one table the set leaves out is made again by the opening: it
        // goes, so that a statement reading it fails.
        QVERIFY(db.databasePrivate()->runQuery(QStringLiteral("DROP TABLE genre")));
        // User 1 and mask 2 are the values the inserted rows carry.
        db.setUser(1);
        db.setSourceMask(2);

        // Begins after the opening, so that only warnings from the queries below are collected.
        WarningLog log;
        QVERIFY(db.tracksModel());
        QVERIFY(db.albumsModel());
        QCOMPARE(db.albumsModel()->rowCount(), 1);
        for (ArtistRole role : {Performer, Conductor, Composer}) {
            QVERIFY(db.createArtistsModel(role));
            QVERIFY(db.createArtistTracksModel(1, role));
            QCOMPARE(db.numTracksForArtist(role, 1), 1);
            QCOMPARE(db.tracksForArtist(1, role), QVariantList {1});
        }
        QCOMPARE(db.createAlbumTracksModel(1)->rowCount(), 1);
        QCOMPARE(db.createPlaylistTracksModel(1)->rowCount(), 1);
        QCOMPARE(db.libraryNameForTrack(1), QStringLiteral("Music"));
        QCOMPARE(db.getUserName(1), QStringLiteral("Ann"));
        QVERIFY(db.canUserDeleteStreamed(1, 1));
        QCOMPARE(db.getPlaylistsOfTypeBySource("user").size(), 1);
        QCOMPARE(db.usersAssociatedWithPlaylist(1), QList<int> {1});
        QVERIFY(db.canUserModifyPlaylist(1, 1));
        // A UNION of the track image and the album cover, in no set order.
        QVERIFY(QStringList({"i1", "c1"}).contains(db.imageForArtist(1)));
        QCOMPARE(db.rowDataForTrack(1).value(0).toInt(), 1);
        // The title is "a track", so a match inside the title counts, not just one at its start.
        QVERIFY(db.albumTrackTitlesMatch(1, "track"));
        QCOMPARE(db.albumsWithTrackTitlesMatching("track"), QSet<int> {1});
        QCOMPARE(db.getRadioStations().size(), 1);
        QCOMPARE(db.getStreamInfo(1).toMap().value("title").toString(), QStringLiteral("Radio"));
        QCOMPARE(db.findStreamed("RadioTime", "u", 1), 1);
        QCOMPARE(db.getTrackInfo2(1, 1).toMap().value("title").toString(), QStringLiteral("a track"));
        QCOMPARE(db.getDataForUser(1, "k").value("a").toInt(), 1);
        // A writing statement, run on the shrunk user_data table as well; the value 1 has been
        // read before it is replaced.
        QVERIFY(db.setDataForUser(1, "k", QVariantMap {{"a", 2}}));
        QCOMPARE(db.listUsers().size(), 1);
        QCOMPARE(db.numTracksForAlbum(1), 1);
        QCOMPARE(db.getTracksForAlbum(1), QList<int> {1});
        QCOMPARE(db.getImageIdForAlbum(1), QStringLiteral("c1"));
        QCOMPARE(db.getAlbumForTrack(1), 1);
        QCOMPARE(db.getPlaylistsOfType(1, "user").size(), 1);
        QCOMPARE(db.getPlaylists(1, 0, -1).size(), 1);
        // The playlist of a list entry, looked up when the entry changes.
        QSignalSpy playlistChanged(&db, &ClientDb::playlistChanged);
        db.playlistTracksChange(1);
        QTRY_COMPARE(playlistChanged.count(), 1);
        // Some checks above see only that a model was returned. A statement that failed behind
        // such a model would show here, as a warning.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    }
};

ORVANE_TEST_MAIN(TestReplicaSchema)
#include "tst_replicaschema.moc"
