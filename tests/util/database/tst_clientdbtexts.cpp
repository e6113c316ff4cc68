#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "DeviceText.h"
#include "GreedyQueryModel.h"
#include "PreparedFile.h"
#include "TableInfo.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "TitleId.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// Shown names of a megabyte and more in a small library, each of a letter
// of its own. The album's title has a pair (U+1F600) across the bound; the
// artist's name is pairs only. Tracks 1 and 2 differ only after their
// first 600,000 characters, and track 1's title ends with a word no cut
// name holds.
const char* const LONG_NAMES
    = "UPDATE track SET title=replace(hex(zeroblob(300000)), '00', 'Tt') || 'z NEEDLE', "
      "album=1, performer=1, genre=1, source=1, sourceMask=2 WHERE id=1;"
      "UPDATE track SET title=replace(hex(zeroblob(300000)), '00', 'Tt') || 'a', "
      "sourceMask=2 WHERE id=2;"
      "UPDATE album SET title=replace(hex(zeroblob(511)), '00', 'a') || char(128512) || "
      "replace(hex(zeroblob(600000)), '00', 'b'), performer=1, sourceMask=2 WHERE id=1;"
      "UPDATE artist SET name=replace(hex(zeroblob(300000)), '00', char(128512)) WHERE id=1;"
      "UPDATE genre SET name=replace(hex(zeroblob(1100000)), '00', 'g') WHERE id=1;"
      "UPDATE playlist SET name=replace(hex(zeroblob(1100000)), '00', 'p'), type='user', "
      "source=1 WHERE id=1;"
      "INSERT INTO playlist_track_list (playlist_id, track_id, position) VALUES (1, 1, 9999);"
      "UPDATE user SET name=replace(hex(zeroblob(1100000)), '00', 'u') WHERE id=1;"
      "UPDATE source SET name=replace(hex(zeroblob(1100000)), '00', 'l') WHERE id=1;"
      "UPDATE streamed SET title=replace(hex(zeroblob(1100000)), '00', 's'), "
      "type='RadioTime', json=NULL WHERE id=(SELECT min(id) FROM streamed);"
      "UPDATE streamed SET type='RadioTime', json='{\"name\": \"' || "
      "replace(hex(zeroblob(600000)), '00', 'j') || '\"}' WHERE id=(SELECT max(id) FROM streamed);";

QString repeated(const QString& unit, int times)
{
    return unit.repeated(times);
}

const QString TRACK_NAME = repeated("Tt", 256);
const QString ALBUM_NAME = repeated("a", 511); // the pair left out whole
const QString ARTIST_NAME = repeated(QString::fromUcs4(U"\U0001F600"), 256);

// Each model row of the track row's shape (id, title, duration, album
// title, performer name, ...) with track 1 in it.
QVariantList rowOfTrack(const QAbstractItemModel* model, int track)
{
    for (int r = 0; model && r < model->rowCount(); ++r) {
        if (model->data(model->index(r, 0)).toInt() != track)
            continue;
        QVariantList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row << model->data(model->index(r, c));
        return row;
    }
    return {};
}

}

// The replica's shown names (track, album, artist, genre, playlist, user
// and library) read through every query of the client's models and pages:
// none longer than a device name, none ending in half a pair, while the
// conditions and orderings of the statements still see the whole texts.
class TestClientDbTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ClientDb> m_db;

private slots:
    void initTestCase()
    {
        if (!OrvaneTest::havePrograms({"sqlite3"}))
            QSKIP("the sqlite3 CLI is not installed");
        QVERIFY(m_dir.isValid());
        setDatabaseDir(m_dir.path());
        const OrvaneTest::ProcessResult made = OrvaneTest::runPython(
            "fixtures/make_library.py",
            {dbFilePath(), "--tracks", "40", "--albums", "5", "--artists", "8", "--genres", "3",
             "--sources", "2", "--users", "3", "--streamed", "4", "--playlists", "3"},
            QByteArray(), 120000);
        QVERIFY2(made.exitCode == 0, made.err.constData());
        int exitCode = -1;
        DbTest::sqlite3(dbFilePath(), LONG_NAMES, &exitCode);
        QCOMPARE(exitCode, 0);
        m_db = std::make_unique<ClientDb>();
        QVERIFY(m_db->init());
        m_db->setSourceMask(-1);
        m_db->setUser(0);
    }

    void cleanupTestCase() { m_db.reset(); }

    void namesAreCut()
    {
        QList<QPair<QString, QString>> names; // what was read, and where
        const auto take = [&names](const QString& where, const QVariant& value) {
            names.append({where, value.toString()});
        };

        m_db->onTracksChanged();
        m_db->onAlbumsChanged();
        const QVariantList tracksRow = rowOfTrack(m_db->tracksModel(), 1);
        QCOMPARE(tracksRow.value(1).toString(), TRACK_NAME);
        QCOMPARE(tracksRow.value(3).toString(), ALBUM_NAME);
        QCOMPARE(tracksRow.value(4).toString(), ARTIST_NAME);
        const QVariantList albumRow = rowOfTrack(m_db->albumsModel(), 1);
        QCOMPARE(albumRow.value(1).toString(), ALBUM_NAME);
        QCOMPARE(albumRow.value(2).toString(), ARTIST_NAME);
        std::unique_ptr<GreedyQueryModel> artists(m_db->createArtistsModel(Performer));
        QCOMPARE(rowOfTrack(artists.get(), 1).value(1).toString(), ARTIST_NAME);
        const std::unique_ptr<GreedyQueryModel> trackModels[]
            = {std::unique_ptr<GreedyQueryModel>(m_db->createArtistTracksModel(1, Performer)),
               std::unique_ptr<GreedyQueryModel>(m_db->createAlbumTracksModel(1)),
               std::unique_ptr<GreedyQueryModel>(m_db->createPlaylistTracksModel(1))};
        for (const auto& model : trackModels) {
            const QVariantList row = rowOfTrack(model.get(), 1);
            QCOMPARE(row.value(1).toString(), TRACK_NAME);
            QCOMPARE(row.value(3).toString(), ALBUM_NAME);
            QCOMPARE(row.value(4).toString(), ARTIST_NAME);
        }
        const QVariantList row = m_db->rowDataForTrack(1);
        QCOMPARE(row.value(1).toString(), TRACK_NAME);
        QCOMPARE(row.value(3).toString(), ALBUM_NAME);
        QCOMPARE(row.value(4).toString(), ARTIST_NAME);
        const QVariantMap info = m_db->getTrackInfo2(0, 1).toMap();
        QCOMPARE(info.value("title").toString(), TRACK_NAME);
        QCOMPARE(info.value("album-title").toString(), ALBUM_NAME);
        QCOMPARE(info.value("artist-name").toString(), ARTIST_NAME);

        // The others, each of one letter.
        take("libraryNameForTrack", m_db->libraryNameForTrack(1));
        take("getUserName", m_db->getUserName(1));
        take("getUserNames", m_db->getUserNames({1}).value(0));
        for (const DBase::TitleId& user : m_db->listUsers())
            take("listUsers", user.title);
        for (const DBase::TitleId& playlist : m_db->getPlaylistsOfTypeBySource("user"))
            take("getPlaylistsOfTypeBySource", playlist.title);
        for (const DBase::TitleId& playlist : m_db->getPlaylistsOfType(0, "user"))
            take("getPlaylistsOfType", playlist.title);
        for (const DBase::TitleId& playlist : m_db->getPlaylists(0, 0, -1))
            take("getPlaylists", playlist.title);
        for (const DBase::TitleId& genre : m_db->getGenres(-1, 0, -1))
            take("getGenres", genre.title);
        for (const QVariant& station : m_db->getRadioStations())
            take("getRadioStations", station.toMap().value("name"));
        QSet<QString> seen;
        for (const auto& name : qAsConst(names)) {
            QVERIFY2(name.second.size() <= DeviceText::MAX_NAME_LENGTH,
                     qPrintable(name.first + ": " + QString::number(name.second.size())));
            if (name.second.size() == DeviceText::MAX_NAME_LENGTH)
                seen.insert(name.first + " " + name.second.at(0));
        }
        for (const char* expected :
             {"libraryNameForTrack l", "getUserName u", "getUserNames u", "listUsers u",
              "getPlaylistsOfTypeBySource p", "getPlaylistsOfType p", "getPlaylists p",
              "getGenres g", "getRadioStations s", "getRadioStations j"})
            QVERIFY2(seen.contains(expected), expected);
    }

    void conditionsAndOrderSeeWholeTexts()
    {
        QVERIFY(m_db->albumTrackTitlesMatch(1, "NEEDLE"));
        QVERIFY(m_db->albumsWithTrackTitlesMatching("NEEDLE").contains(1));
        const QList<DBase::TitleId> found = m_db->search("NEEDLE", 0, 0, 10);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).id, 1);
        QCOMPARE(found.at(0).title, TRACK_NAME);
        // Tracks 1 and 2 differ after 600,000 characters: 'a' sorts first.
        QList<int> order;
        for (const DBase::TitleId& track : m_db->getTracks(2, 0, -1)) {
            if (track.id == 1 || track.id == 2)
                order << track.id;
        }
        QCOMPARE(order, (QList<int> {2, 1}));
        // The replica keeps what the master's database held.
        const QJsonArray lengths = DbTest::sqlRows(
            dbFilePath(), "SELECT length(title) FROM track WHERE id IN (1, 2) ORDER BY id");
        QCOMPARE(lengths.at(0).toArray().at(0).toInt(), 600008);
        QCOMPARE(lengths.at(1).toArray().at(0).toInt(), 600001);
    }

    // The change sets' rows change which names are long: the shown start
    // follows at once, and goes back with a batch rolled back.
    void longNamesFollowWrites()
    {
        DBase::DatabasePrivate* d = m_db->databasePrivate();
        const int tracks = d->idForTable("track");
        const int titleAt = d->tableInfo(tracks)->columns().indexOf("title") - 1;
        const int sourceIdAt = d->tableInfo(tracks)->columns().indexOf("sourceId") - 1;
        // Track `from`'s row with another title, written as `to`.
        const auto write = [&](int from, int to, const QString& title, bool insert) {
            QList<QVariant> row = d->selectFromTable(tracks, from);
            QVERIFY(titleAt >= 0 && titleAt < row.size());
            row[titleAt] = title;
            row[sourceIdAt] = to * 1000 + row.value(sourceIdAt).toInt(); // (source, sourceId) is unique
            QVERIFY(insert ? m_db->insertTableRow(tracks, to, row) : m_db->updateTableRow(tracks, to, row));
        };
        const auto title = [this](int track) { return m_db->rowDataForTrack(track).value(1).toString(); };
        const QString longTitle = repeated("Nn", 300000);

        write(1, 1, "Short again", false);
        QCOMPARE(title(1), QString("Short again"));
        write(3, 3, longTitle, false);
        QCOMPARE(title(3), repeated("Nn", 256));
        write(3, 1000, longTitle, true);
        QCOMPARE(title(1000), repeated("Nn", 256));
        QVERIFY(m_db->deleteTableRow(tracks, 1000));
        write(3, 1000, "Inserted short", true);
        QCOMPARE(title(1000), QString("Inserted short"));
        // 600 characters of two units each are 1,200 units: listed by SQLite's count.
        const QString pairs = repeated(QString::fromUcs4(U"\U0001F600"), 600);
        write(3, 3, pairs, false);
        QCOMPARE(title(3), repeated(QString::fromUcs4(U"\U0001F600"), 256));
        // 300 characters of two units each: more units than the start, but short.
        write(3, 3, repeated(QString::fromUcs4(U"\U0001F600"), 300), false);
        QCOMPARE(m_db->rowDataForTrack(3).value(1).toString().size(), 512);

        write(3, 3, longTitle, false);
        m_db->beginBatch("rolled back");
        write(3, 3, "Not kept", false);
        QCOMPARE(title(3), QString("Not kept"));
        m_db->abortBatch();
        QCOMPARE(title(3), repeated("Nn", 256));
        write(3, 3, "Kept", false);
        QCOMPARE(title(3), QString("Kept"));
    }

    // The check and the list of long names made ahead, on another thread,
    // are what the opening uses, as long as the file is as it was then.
    void openingTakesWhatWasPreparedForTheFileAsItWas()
    {
        QVERIFY(m_db->shutdown());
        PreparedFile prepared;
        QThread* worker = QThread::create([&prepared] { prepared = PreparedFile::of(dbFilePath(), 100, true); });
        worker->start();
        QVERIFY(worker->wait(60000));
        delete worker;
        QVERIFY(prepared.intact);
        QVERIFY(prepared.namesListed);
        QVERIFY(prepared.holdsFor(dbFilePath()));
        // The list's start for a long name is what the opening shows: it
        // did not read the file again.
        int listed = 0;
        for (LongNames::Entry& entry : prepared.longNames) {
            if (entry.table == "artist" && entry.rowid == 1) {
                entry.start = "as prepared";
                ++listed;
            }
        }
        QCOMPARE(listed, 1);
        m_db->adoptPrepared(prepared);
        QVERIFY(m_db->init());
        QCOMPARE(m_db->rowDataForTrack(1).value(4).toString(), QString("as prepared"));

        // A file written since is checked and listed again.
        QVERIFY(m_db->shutdown());
        int exitCode = -1;
        DbTest::sqlite3(dbFilePath(), "UPDATE track SET duration=1 WHERE id=1;", &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY(!prepared.holdsFor(dbFilePath()));
        m_db->adoptPrepared(prepared);
        QVERIFY(m_db->init());
        m_db->setSourceMask(-1);
        QCOMPARE(m_db->rowDataForTrack(1).value(4).toString(), ARTIST_NAME);
    }
};

ORVANE_TEST_MAIN(TestClientDbTexts)
#include "tst_clientdbtexts.moc"
