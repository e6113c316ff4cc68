#include "TestMain.h"

#include "../model/StandInNode.h"
#include "ImageServer.h"
#include "ProxyTestRows.h"
#include "ReplicatedLibrary.h"

#include "AlbumsProxyModel.h"
#include "ArtistsProxyModel.h"
#include "ClientDb.h"
#include "ClientImageCache.h"
#include "DatabasePaths.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "NodeFactory.h"
#include "Room.h"
#include "Settings.h"
#include "TrackListMime.h"
#include "TracksProxyModel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Rows of our own beside the generated ones: two albums of one performer,
// a composer, and a track outside the source mask (source 2).
const char* const ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO artist (id, name, performer, composer, conductor) VALUES (1001, 'Ada Composer', 0, 1, 0), (1002, 'Bo Performer', 1, 0, 0)")
db.execute("INSERT INTO album (id, title, performer, cover_id, compilation, sourceMask, source) VALUES (1001, 'Night Songs', 1002, '1/night', 0, 2, 1), (1002, 'Day Songs', 1002, '', 0, 2, 1)")
for row in [(1001, 'Zulu Lullaby', 1000, None, 1, 2, 1001, 2), (1002, 'Alpha Waltz', 2000, '1/own', 1, 2, 1001, 1),
            (1003, 'Morning', 3000, '', 1, 2, 1002, 1), (1004, 'Hidden', 4000, None, 2, 4, 1002, 2)]:
    db.execute("INSERT INTO track (id, title, duration, image_id, streamed, source, sourceMask, album, performer, composer, position) "
               "VALUES (?, ?, ?, ?, -1, ?, ?, ?, 1002, 1001, ?)", row)
db.commit()
)py";

// The rows that dataChanged reported, each from its first to its last column.
QSet<int> rowsReported(const QSignalSpy& spy)
{
    // A set, so a row reported twice counts once, and an empty spy gives an empty set. The indexes
    // keep the row numbers they had when the signal was emitted.
    QSet<int> rows;
    for (const QList<QVariant>& args : spy) {
        const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
        // The models compared through this have eight columns, hence 7 as the last. A range over
        // several rows or only some columns returns -1, which matches no expected set and so fails
        // the caller's comparison.
        if (from.row() != to.row() || from.column() != 0 || to.column() != 7)
            return {-1};
        rows.insert(from.row());
    }
    return rows;
}

// Scans in the model's present order, so the result holds only until the next sort, filter or
// reset. With duplicate ids the first row wins; an id that is not shown gives -1.
int rowOf(const QAbstractItemModel& model, int id)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(ItemRoles::IdRole).toInt() == id)
            return row;
    }
    return -1;
}

// Both sides of a comparison go through ARGB32, so that equality depends on the pixels and not on
// the format a pixmap happens to convert to. A variant without a pixmap becomes a null image.
QImage imageOf(const QVariant& decoration)
{
    return decoration.value<QPixmap>().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a tracks list with artwork shows: the picture at the top left, or
// the speaker at (5, 8), on a transparent 28 x 28 image.
QImage icon(const QPixmap& picture, const QPoint& at = QPoint(0, 0))
{
    // The canvas stays 28 x 28 whatever is drawn, so a larger picture is cropped at the right and
    // bottom. The fill is needed because a new QPixmap has undefined content.
    QPixmap canvas(28, 28);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawPixmap(at, picture);
    // Painting has to end before the pixmap is read and before it goes out of scope.
    painter.end();
    return canvas.toImage().convertToFormat(QImage::Format_ARGB32);
}

}

// The proxies over a replica written by make_library.py and python3's
// sqlite3, a room on a player stand-in and artwork from an image server,
// all on 127.0.0.1.
class TestLibraryProxies : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set up once in initTestCase and shared by the tests, so changes to the mask or a data reset
    // reach the ones that run later.
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<LocalPellor> m_standIn;
    QSharedPointer<Node> m_node;
    ImageServer m_images;

    // Reads the replica file itself, past ClientDb, so the expected values do not come from the
    // code under test. The column's values come back as one comma-separated string, such as
    // "1003,1004", the form the drag data is compared in.
    QString query(const QString& sql, const QStringList& arguments = {})
    {
        return sqliteColumn(dbFilePath(), sql, arguments);
    }

    // The player reports this playback; the room has asked for it.
    bool report(Room& room, const QString& json)
    {
        // The spy must exist before the commands go out. The signal may already arrive while
        // commandDone runs, and wait() only notices later emissions, so the count is looked at
        // first. A failed command or ten seconds of silence gives false.
        QSignalSpy changed(&room, &Room::playbackChanged);
        if (!m_standIn->commandDone("playback " + json)
            || !m_standIn->commandDone("notify playbackStateChanged []"))
            return false;
        return changed.count() > 0 || changed.wait(10000);
    }

private slots:
    // The order matters: settings and local services come before anything that may use them, and
    // the replica is written before ClientDb opens it. The node is connected last.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // A stream's description asks its service nothing outside this machine.
        keepServicesLocal();
        // An empty result means success; otherwise it holds the message that the check below
        // prints. ROWS runs as an extra script on the finished database.
        const QByteArray failed = writeTestReplica(
            m_dir.filePath("db"),
            {"--tracks", "300", "--albums", "30", "--artists", "40", "--genres", "2", "--sources", "2",
             "--high-source", "0", "--users", "1", "--streamed", "0", "--playlists", "0"},
            ROWS);
        QVERIFY2(failed.isEmpty(), failed.constData());
        m_db = std::make_unique<ClientDb>();
        QVERIFY(m_db->init());
        // In these rows a source is bit 1 << source of the mask: source 1 gives 2, source 2 gives
        // 4. Track 1004 has mask 4, so 4 & 2 is 0 and it falls outside.
        m_db->setSourceMask(2); // source 1
        m_db->onTracksChanged();

        QByteArray line;
        QVERIFY2(m_images.start(&line) != 0, line.constData());
        m_node = connectToStandIn(m_standIn, {"--name", "Kitchen"});
        QVERIFY(m_node);
    }

    void cleanupTestCase()
    {
        // The cache is a shared instance that outlives this object, so it is given an empty node
        // before ours is released. artworkArrives does the same at its end, but a failed check
        // there returns early and skips it.
        ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
        m_node.reset();
        m_standIn.reset();
        m_db.reset();
        m_images.stop();
    }

    // Two albums give their tracks in album order, in the order of the
    // selection, each album once.
    void albumDrag()
    {
        AlbumsProxyModel proxy;
        proxy.setSourceModel(m_db->albumsModel());
        const int night = rowOf(proxy, 1001), day = rowOf(proxy, 1002);
        QVERIFY(night >= 0 && day >= 0);
        // The day album is selected through two of its columns with the night album between them.
        // It must appear once, at the place of its first index. The caller owns the returned mime
        // data.
        std::unique_ptr<QMimeData> mime(
            proxy.mimeData({proxy.index(day, 1), proxy.index(night, 2), proxy.index(day, 2)}));
        const QString album = "SELECT id FROM track WHERE album=? ORDER BY position";
        QCOMPARE(QString::fromUtf8(mime->data(OV_MIME_TRACKLIST)),
                 query(album, {"1002"}) + "," + query(album, {"1001"}));
        // Positions put 1002 before 1001 in the night album. Track 1004 is included although the
        // mask leaves it out: dragging an album takes all its tracks, unlike dragging an artist.
        QCOMPARE(mime->data(OV_MIME_TRACKLIST), QByteArray("1003,1004,1002,1001"));
        // An empty selection must still return a mime object, since it is read on the next line.
        mime.reset(proxy.mimeData({}));
        QCOMPARE(mime->data(OV_MIME_TRACKLIST), QByteArray());
    }

    // An artist gives the tracks of the proxy's role within the mask.
    void artistDrag_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("artist");
        QTest::addColumn<QString>("column");
        QTest::newRow("composer") << int(Composer) << 1001 << "composer";
        QTest::newRow("performer") << int(Performer) << 1002 << "performer";
    }

    void artistDrag()
    {
        QFETCH(int, role);
        QFETCH(int, artist);
        QFETCH(QString, column);
        // Declared before the proxy, so that the source model is destroyed after the proxy that
        // refers to it.
        std::unique_ptr<GreedyQueryModel> artists(m_db->createArtistsModel(ArtistRole(role)));
        ArtistsProxyModel proxy{ArtistRole(role)};
        proxy.setSourceModel(artists.get());
        const int row = rowOf(proxy, artist);
        QVERIFY(row >= 0);
        std::unique_ptr<QMimeData> mime(proxy.mimeData({proxy.index(row, 1), proxy.index(row, 3)}));
        // A column name cannot be bound as an SQL parameter, so it is joined into the text; the
        // values come from artistDrag_data. The id is bound.
        const QString expected = query("SELECT id FROM track WHERE " + column + "=? AND sourceMask & 2",
                                       {QString::number(artist)});
        QCOMPARE(QString::fromUtf8(mime->data(OV_MIME_TRACKLIST)), expected);
        QVERIFY(!expected.contains("1004"));
        // All four added tracks credit both artists, but 1004 is outside the mask, which leaves
        // 1001, 1002 and 1003.
        QCOMPARE(proxy.index(row, 1).data(ItemRoles::TrackCountRole), QVariant(3));
        QCOMPARE(proxy.index(row, 1).data(ItemRoles::ArtworkIdRole).toString(),
                 m_db->imageForArtist(artist));
    }

    // An album shows for a word of one of its track titles only; every
    // album matches as python3 finds it.
    void albumSearch_data()
    {
        QTest::addColumn<QString>("term");
        // Matches "Zulu Lullaby" on album 1001, whose own title "Night Songs" lacks the word; the
        // capitals show that case is ignored.
        QTest::newRow("track title only") << "LULLABY";
        QTest::newRow("common word") << "love";
        // A lone quote would break SQL text that is put together without binding or escaping.
        QTest::newRow("quote") << "'";
        // Part of "Bo Performer", so albums 1001 and 1002 both match through their performer and
        // not through a title.
        QTest::newRow("artist") << "bo perf";
    }

    void albumSearch()
    {
        QFETCH(QString, term);
        AlbumsProxyModel proxy;
        // Attached before the source model is set, so that the tester also follows that reset and
        // the filtering after it.
        QAbstractItemModelTester tester(&proxy);
        proxy.setSourceModel(m_db->albumsModel());
        proxy.setSearchTerm(term);
        QStringList shown;
        for (int row = 0; row < proxy.rowCount(); ++row)
            shown << proxy.index(row, 0).data().toString();
        // Column 0 displays the id as text. Sorting by number matches ORDER BY a.id, whereas a
        // text sort would put "1001" before "2".
        std::sort(shown.begin(), shown.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        // An album qualifies if it has a track within the mask and the term occurs in its title,
        // its performer's name or one of its track titles. The LEFT JOIN and ifnull keep albums
        // without a known performer. ?1 is bound once and used three times.
        const QString expected = query(
            "SELECT a.id FROM album a LEFT JOIN artist r ON r.id = a.performer WHERE a.id IN "
            "(SELECT album FROM track WHERE sourceMask & 2) AND (instr(lower(a.title), lower(?1)) OR "
            "instr(lower(ifnull(r.name, '')), lower(?1)) OR a.id IN (SELECT album FROM track WHERE title "
            "LIKE '%' || ?1 || '%')) ORDER BY a.id",
            {term});
        QCOMPARE(shown.join(","), expected);
        // Without this, an empty list on both sides would pass the comparison above.
        QVERIFY(!shown.isEmpty());
        if (term == "LULLABY")
            QCOMPARE(shown, QStringList {"1001"});
    }

    // Artwork and counts asked of the replica: a track without its own
    // image ('' or NULL) shows its album's cover, none without one.
    void replicaRoles()
    {
        std::unique_ptr<GreedyQueryModel> night(m_db->createAlbumTracksModel(1001));
        std::unique_ptr<GreedyQueryModel> day(m_db->createAlbumTracksModel(1002));
        TracksProxyModel proxy(nullptr);
        proxy.setSourceModel(night.get());
        // Track 1001 has a NULL image, so the cover of its album is expected; 1002 has an image of
        // its own, which takes precedence.
        QCOMPARE(proxy.index(rowOf(proxy, 1001), 3).data(ItemRoles::ArtworkIdRole), QVariant("1/night"));
        QCOMPARE(proxy.index(rowOf(proxy, 1002), 3).data(ItemRoles::ArtworkIdRole), QVariant("1/own"));
        proxy.setSourceModel(day.get());
        // Track 1003 and its album both have an empty image string, and the role must then be null
        // rather than an empty string.
        QVERIFY(proxy.index(rowOf(proxy, 1003), 3).data(ItemRoles::ArtworkIdRole).isNull());

        AlbumsProxyModel albums;
        albums.setSourceModel(m_db->albumsModel());
        QCOMPARE(albums.index(rowOf(albums, 1001), 1).data(ItemRoles::TrackCountRole), QVariant(2));
        QCOMPARE(albums.index(rowOf(albums, 1001), 1).data(ItemRoles::ArtworkIdRole), QVariant("1/night"));
    }

    // Sorts, filters and resets of the replica's models under the model
    // tester.
    void followsTheReplica()
    {
        AlbumsProxyModel albums;
        TracksProxyModel tracks(nullptr, nullptr, true);
        // Both testers are in place before the source models, and check the signals and indexes of
        // every step below.
        QAbstractItemModelTester albumsTester(&albums);
        QAbstractItemModelTester tracksTester(&tracks);
        albums.setSourceModel(m_db->albumsModel());
        tracks.setSourceModel(m_db->tracksModel());
        const int allAlbums = albums.rowCount(), allTracks = tracks.rowCount();
        // More than the two albums and four tracks of ROWS, so generated rows must be present for
        // the filter to hide.
        QVERIFY(allAlbums > 2 && allTracks > 4);
        for (int column : {2, 1, 0}) {
            albums.sort(column);
            // The tracks proxy goes through columns 4, 3 and 2 while the albums proxy goes through
            // 2, 1 and 0.
            tracks.sort(column + 2);
            albums.setSearchTerm("zebra");
            tracks.setSearchTerm("zebra");
            QVERIFY(albums.rowCount() < allAlbums);
            QVERIFY(tracks.rowCount() < allTracks);
            // The values are dropped; reading them only makes the proxy ask for artwork on rows
            // that the reset below replaces.
            for (int row = 0; row < 20 && row < tracks.rowCount(); ++row)
                tracks.index(row, 1).data(Qt::DecorationRole);
            m_db->albumsModel();
            // The data is reset while sort and filter are still active. Clearing the terms
            // afterwards must bring back the full counts, which shows that no row was lost or
            // doubled.
            m_db->onTracksChanged();
            albums.setSearchTerm(QString());
            tracks.setSearchTerm(QString());
            QCOMPARE(albums.rowCount(), allAlbums);
            QCOMPARE(tracks.rowCount(), allTracks);
        }
    }

    // The room's library track marks its rows only; a stream marks none;
    // play and pause switch the speaker.
    void nowPlaying()
    {
        std::unique_ptr<GreedyQueryModel> night(m_db->createAlbumTracksModel(1001));
        // Track 1002 stands in rows 0 and 2 and 1001 in row 1, so a proxy that marks only the
        // first match would fail.
        std::unique_ptr<QStandardItemModel> twice(tableOf(
            {{1002, "Alpha Waltz"}, {1001, "Zulu Lullaby"}, {1002, "Alpha Waltz again"}}, 8));
        // Starts from empty playback, so that the first report below is a real change of track.
        QVERIFY(m_standIn->commandDone("playback {}"));
        Room room;
        QSignalSpy nodeSet(&room, &Room::playbackChanged);
        room.setNode(m_node);
        // As in report(), the signal may come before the wait begins, so the count is checked
        // first.
        QVERIFY(nodeSet.count() > 0 || nodeSet.wait(10000));
        TracksProxyModel plain(&room, nullptr, false);
        TracksProxyModel withArtwork(&room, nullptr, true);
        plain.setSourceModel(twice.get());
        withArtwork.setSourceModel(night.get());
        QSignalSpy plainChanged(&plain, &QAbstractItemModel::dataChanged);
        QSignalSpy artworkChanged(&withArtwork, &QAbstractItemModel::dataChanged);
        const QPixmap three(":/volumeslider/loudspeaker-three"), low(":/volumeslider/loudspeaker-low");
        // Two null pixmaps would compare equal, so missing resources have to fail here.
        QVERIFY(!three.isNull() && !low.isNull());

        QVERIFY(report(room, "{\"track\":\"1002\",\"state\":3}"));
        // playbackChanged alone does not prove that the expected state has arrived, so the state
        // is polled.
        QTRY_VERIFY_WITH_TIMEOUT(room.isPlaying(), 10000);
        QCOMPARE(rowsReported(plainChanged), (QSet<int> {0, 2}));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(plain.index(row, 4).data(ItemRoles::NowPlayingRole).toBool(), row != 1);
        // Without artwork the decoration is the bare speaker pixmap, and a row that is not playing
        // has none. With artwork the speaker sits on the 28 x 28 canvas.
        QCOMPARE(imageOf(plain.index(0, 1).data(Qt::DecorationRole)), imageOf(three));
        QVERIFY(!plain.index(1, 1).data(Qt::DecorationRole).isValid());
        const int waltz = rowOf(withArtwork, 1002);
        QCOMPARE(rowsReported(artworkChanged), QSet<int> {waltz});
        QCOMPARE(imageOf(withArtwork.index(waltz, 1).data(Qt::DecorationRole)), icon(three, QPoint(5, 8)));

        // Drops the rows of the first report, so that the next check sees only what the pause
        // changed.
        plainChanged.clear();
        QVERIFY(report(room, "{\"track\":\"1002\",\"state\":2}"));
        QTRY_VERIFY_WITH_TIMEOUT(!room.isPlaying(), 10000);
        QCOMPARE(rowsReported(plainChanged), (QSet<int> {0, 2}));
        QCOMPARE(imageOf(plain.index(2, 1).data(Qt::DecorationRole)), imageOf(low));
        QCOMPARE(imageOf(withArtwork.index(waltz, 1).data(Qt::DecorationRole)), icon(low, QPoint(5, 8)));

        plainChanged.clear();
        QVERIFY(report(room, "{\"track\":\"TuneIn:s1234\",\"state\":3}"));
        QTRY_VERIFY_WITH_TIMEOUT(!room.currentTrack().isInternal(), 10000);
        // Rows 0 and 2 are reported again because they lose their mark; a stream id matches no row
        // of the table.
        QCOMPARE(rowsReported(plainChanged), (QSet<int> {0, 2}));
        for (int row = 0; row < 3; ++row)
            QVERIFY(!plain.index(row, 4).data(ItemRoles::NowPlayingRole).toBool());
        QVERIFY(!plain.index(0, 1).data(Qt::DecorationRole).isValid());
        m_standIn->commandDone("playback {}");
    }

    // An arriving picture refreshes every row waiting for it, where the
    // rows stand after a sort in between.
    void artworkArrives()
    {
        ClientImageCache* cache = ClientImageCache::instance();
        cache->initWithMaster(m_node);
        const QString big = QStringLiteral("http://127.0.0.1:%1/png?w=40&h=40").arg(m_images.port());
        const QString small = QStringLiteral("http://127.0.0.1:%1/png?w=20&h=20").arg(m_images.port());
        // Three rows share one URL and one row has another, so two pictures have to serve four
        // waiting rows.
        std::unique_ptr<QStandardItemModel> rows(tableOf({{1, "c", 1, "", "", big},
                                                          {2, "a", 1, "", "", small},
                                                          {3, "b", 1, "", "", big},
                                                          {4, "d", 1, "", "", big}},
                                                         8));
        TracksProxyModel proxy(nullptr, nullptr, true);
        QAbstractItemModelTester tester(&proxy);
        proxy.setSourceModel(rows.get());
        // Passed through the same canvas as the proxy's decorations, so the two can be compared
        // pixel by pixel.
        const QImage placeholder = icon(cache->recieveImage(":/icons/default-artwork-wpn", QSize(28, 28)));
        // These first reads must give the placeholder, as the pictures are still to come.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(imageOf(proxy.index(row, 1).data(Qt::DecorationRole)), placeholder);
        QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
        // Sorting by title, a, b, c, d, moves the ids to 2, 3, 1, 4. Id 1 was asked for in row 0
        // and now stands in row 2, so a remembered row number would refresh the wrong row.
        proxy.sort(1);
        QCOMPARE(columnOf(&proxy, 0), (QVariantList {2, 3, 1, 4}));
        // One signal for each waiting row. The set below then shows that they were four different
        // rows and not one row repeated.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, 20000);
        QSet<int> refreshed;
        // qAsConst keeps the range-for from detaching the spy's list.
        for (const QList<QVariant>& args : qAsConst(changed))
            refreshed.insert(args.at(0).toModelIndex().row());
        QCOMPARE(refreshed, (QSet<int> {0, 1, 2, 3}));
        for (int row = 0; row < 4; ++row) {
            // After the sort only the id tells which URL a row has; id 2 is the one with the small
            // picture.
            const QString url = proxy.index(row, 0).data().toInt() == 2 ? small : big;
            const QImage shown = imageOf(proxy.index(row, 1).data(Qt::DecorationRole));
            QCOMPARE(shown, icon(cache->recieveImage(url, QSize(29, 29))));
            // If the cache still answered with the placeholder, both sides of the comparison above
            // could be equal, so this rules that out.
            QVERIFY(shown != placeholder);
        }
        cache->initWithMaster(QSharedPointer<Node>());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output is included at the end, where the
// class is already complete.
ORVANE_GUI_TEST_MAIN(TestLibraryProxies)
#include "tst_libraryproxies.moc"
