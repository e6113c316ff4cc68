#include "TestMain.h"

#include "ProxyTestRows.h"

#include "AlbumsProxyModel.h"
#include "ArtistsProxyModel.h"
#include "ColumnLayoutStore.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "RadioStationsProxyModel.h"
#include "Settings.h"
#include "TrackListMime.h"
#include "TracksProxyModel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using Proxy = std::unique_ptr<BaseProxyModel>;

Proxy makeProxy(const QString& className)
{
    if (className == "AlbumsProxyModel")
        return Proxy(new AlbumsProxyModel);
    if (className == "ArtistsProxyModel")
        return Proxy(new ArtistsProxyModel(Performer));
    if (className == "TracksProxyModel")
        return Proxy(new TracksProxyModel(nullptr));
    return Proxy(new RadioStationsProxyModel);
}

QVariantList widths(const QAbstractItemModel& proxy, int count)
{
    QVariantList list;
    for (int section = 0; section < count; ++section)
        list << proxy.headerData(section, Qt::Horizontal, ItemRoles::HeaderWidthRole);
    return list;
}

// Track rows: id, title, duration, album, artist, artwork id, position, album id.
QList<QVariantList> trackRows()
{
    return {
        {1, "Help", 138000, "Help!", "The Beatles", "1/a", 1, 10},
        {2, "Yesterday", 125000, "Help!", "beatles", QVariant(), 2, 10},
        {3, "Something", 182000, "Abbey Road", "THE   Beatles", "1/b", 3, 11},
        {4, "Come Together", 259000, "Abbey Road", " Beatles ", "1/b", 1, 11},
        {5, "Waterloo", 164000, "Waterloo", "ABBA", "2/c", 1, 20},
        {6, "Intro", 60000, "Greatest", "Zappa", QVariant(), 2, 31},
        {7, "Outro", 61000, "Greatest", "Zappa", QVariant(), 1, 30},
        {8, "Middle", 62000, "Greatest", "Zappa", QVariant(), 1, 31},
        {9, "Nobody", 1000, "Lost", "", QVariant(), 1, 40},
        {10, "Orphan", 2000, "", "Zappa", QVariant(), 1, 0},
        {11, "Null Artist", 3000, "", QVariant(), QVariant(), 1, 0},
    };
}

// Titles whose order is easy to get wrong: case, accents, empty and null
// texts, no value at all, digits as text and as numbers, equal titles,
// spaces, characters beyond the basic plane and from the private use area.
QVariantList trickyTitles()
{
    return {"Help", "help", "HELP", "Help", "", QVariant(QVariant::String), QVariant(), "\u00e9", "e", "E",
            "\u00c9", "\u00c5ngstr\u00f6m", "angstrom", "\u00df", "ss", "10", "9", "2", 10, 9,
            qlonglong(3), 2.5, " a", "a ", "a", "The Beatles", "the beatles",
            QString::fromUtf8("\xf0\x9f\x98\x80"), QString(QChar(0xfffd)), QString(QChar(0xe000)),
            "\u03a9mega", "Help", "help", "",
            // Texts alike in their first eight code units and beyond, ending
            // there or sooner, a U+0000 unit against a text's end, and a
            // surrogate pair against a unit above it.
            "Symphony No. 9", "Symphony No. 10", "Symphony", "Symphon", "Symphony ",
            QStringLiteral("Symphony") + QChar(0), QStringLiteral("Sym") + QChar(0),
            QStringLiteral("Sym") + QChar(0) + QChar(0) + QLatin1Char('x'),
            "Sym", QString::fromUtf8("abcdefg\xf0\x9f\x98\x80"), QString::fromUtf8("abcdefg\xee\x80\x80"),
            QString::fromUtf8("abc\xef\xbf\xbd"), "abcdefgh", "abcdefghi"};
}

// A tracks proxy that lets a test compare its standard comparison with the
// standard proxy's own.
class TitleSortProbe : public TracksProxyModel
{
public:
    TitleSortProbe()
        : TracksProxyModel(nullptr)
    {
    }
    bool ours(const QModelIndex& left, const QModelIndex& right) const
    {
        return standardLessThan(left, right);
    }
    bool standard(const QModelIndex& left, const QModelIndex& right) const
    {
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

// The titles as the rows of a source: column 0 the row number, column 1
// the title. "items" keeps each value as given; "sqlite" reads them back
// from a column without type, as the replica's query model gives them
// (numbers stay numbers, NULL a null value).
class TitleSource
{
public:
    TitleSource(const QString& kind, const QVariantList& titles)
    {
        if (kind == "items") {
            m_items.reset(new QStandardItemModel(0, 2));
            for (int row = 0; row < titles.size(); ++row) {
                auto* title = new QStandardItem;
                title->setData(titles.at(row), Qt::DisplayRole);
                m_items->appendRow({new QStandardItem(QString::number(row)), title});
            }
            return;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "title-sort");
            db.setDatabaseName(":memory:");
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE t (id INTEGER, title)"));
            QVERIFY(query.prepare("INSERT INTO t (id, title) VALUES (?, ?)"));
            for (int row = 0; row < titles.size(); ++row) {
                query.bindValue(0, row);
                query.bindValue(1, titles.at(row));
                QVERIFY(query.exec());
            }
            QSqlQuery select(db);
            select.setForwardOnly(true);
            QVERIFY(select.prepare("SELECT id, title FROM t ORDER BY id"));
            m_greedy.reset(new GreedyQueryModel);
            m_greedy->setQuery(select);
        }
    }
    ~TitleSource()
    {
        if (m_greedy) {
            m_greedy.reset();
            QSqlDatabase::removeDatabase("title-sort");
        }
    }
    QAbstractItemModel* model() const
    {
        return m_items ? static_cast<QAbstractItemModel*>(m_items.get()) : m_greedy.get();
    }

private:
    std::unique_ptr<QStandardItemModel> m_items;
    std::unique_ptr<GreedyQueryModel> m_greedy;
};

}

// The proxies over table models made here: column layouts in the settings,
// header and item roles, search, sorting and drag data.
class TestBaseProxyModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_store = 0;
    QString m_ini;
    int m_writes = 0;

    Settings::Key layoutKey(const QString& className)
    {
        return Settings::Key("columns") + Settings::Key(className);
    }

    // The layouts of the settings file's [columns] section, as its lines
    // read; python3's configparser when asked.
    QMap<QString, QString> storedLayouts(bool withPython = false)
    {
        QMap<QString, QString> layouts;
        if (withPython) {
            const OrvaneTest::ProcessResult read = OrvaneTest::run(
                "python3",
                {"-c",
                 "import configparser, sys\n"
                 "p = configparser.ConfigParser(interpolation=None)\n"
                 "p.optionxform = str\n"
                 "p.read(sys.argv[1])\n"
                 "for k, v in (p['columns'].items() if p.has_section('columns') else []):\n"
                 "    print(k + '=' + v)\n",
                 m_ini});
            for (const QString& line : QString::fromUtf8(read.out).split('\n')) {
                if (line.contains('='))
                    layouts.insert(line.section('=', 0, 0), line.section('=', 1));
            }
            return layouts;
        }
        QFile file(m_ini);
        if (!file.open(QIODevice::ReadOnly))
            return layouts;
        bool inColumns = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.startsWith('['))
                inColumns = line.trimmed() == "[columns]";
            else if (inColumns && line.contains('='))
                layouts.insert(line.section('=', 0, 0), line.section('=', 1).trimmed());
        }
        return layouts;
    }

public slots:
    void layoutWritten() { ++m_writes; }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Each test starts from an empty settings file.
    void init()
    {
        ColumnLayoutStore::instance()->reload();
        m_ini = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_store));
        Settings::initWithIni(m_ini);
    }

    void defaultLayouts_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QVariantList>("layout");
        QTest::newRow("albums") << "AlbumsProxyModel" << QVariantList {-1, 300, 300, -1, -1};
        QTest::newRow("artists") << "ArtistsProxyModel" << QVariantList {-1, 300, 100, 100};
        QTest::newRow("tracks") << "TracksProxyModel"
                                << QVariantList {-1, 300, 100, 200, 200, -1, 64, -1};
        QTest::newRow("radio") << "RadioStationsProxyModel" << QVariantList {-1, 400, 200, 200, 150};
    }

    // A fresh store: the class's defaults, -1 hidden; nothing is written.
    void defaultLayouts()
    {
        QFETCH(QString, className);
        QFETCH(QVariantList, layout);
        Proxy proxy = makeProxy(className);
        QCOMPARE(proxy->metaObject()->className(), qPrintable(className));
        QCOMPARE(widths(*proxy, layout.size()), layout);
        for (int section = 0; section < layout.size(); ++section)
            QCOMPARE(proxy->headerData(section, Qt::Horizontal, ItemRoles::HeaderHiddenRole).toBool(),
                     layout.at(section).toInt() < 0);
        QVERIFY(storedLayouts().isEmpty());
    }

    // A width set in one tracks list shows in every other one, old or new,
    // and reaches the file once for a whole drag.
    void widthIsPerClass()
    {
        TracksProxyModel first(nullptr), second(nullptr);
        QCOMPARE(second.headerData(1, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 300);
        m_writes = 0;
        Settings::connectSettingChanged(layoutKey("TracksProxyModel"), this, SLOT(layoutWritten()));
        for (int width = 301; width <= 350; ++width)
            QVERIFY(first.setHeaderData(1, Qt::Horizontal, width, ItemRoles::HeaderWidthRole));
        QCOMPARE(second.headerData(1, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 350);
        TracksProxyModel third(nullptr);
        QCOMPARE(third.headerData(1, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 350);
        AlbumsProxyModel albums;
        QCOMPARE(albums.headerData(1, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 300);
        QTRY_COMPARE_WITH_TIMEOUT(storedLayouts().value("TracksProxyModel"),
                                  QString("-1, 350, 100, 200, 200, -1, 64, -1"), 10000);
        QCOMPARE(storedLayouts(true).value("TracksProxyModel"), QString("-1, 350, 100, 200, 200, -1, 64, -1"));
        QCOMPARE(m_writes, 1);
        QVERIFY(!storedLayouts().contains("AlbumsProxyModel"));

        // A new store of the same file reads the stored layout, as ints.
        ColumnLayoutStore::instance()->reload();
        Settings::initWithIni(m_ini);
        TracksProxyModel fourth(nullptr);
        const QVariant width = fourth.headerData(1, Qt::Horizontal, ItemRoles::HeaderWidthRole);
        QCOMPARE(width.userType(), int(QMetaType::Int));
        QCOMPARE(width.toInt(), 350);
    }

    // Only the width role of a shown column inside the layout is taken.
    void refusedWidths_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("role");
        QTest::newRow("hidden id") << 0 << int(ItemRoles::HeaderWidthRole);
        QTest::newRow("hidden album id") << 7 << int(ItemRoles::HeaderWidthRole);
        QTest::newRow("beyond") << 8 << int(ItemRoles::HeaderWidthRole);
        QTest::newRow("negative") << -1 << int(ItemRoles::HeaderWidthRole);
        QTest::newRow("edit role") << 1 << int(Qt::EditRole);
        QTest::newRow("hidden role") << 1 << int(ItemRoles::HeaderHiddenRole);
    }

    void refusedWidths()
    {
        QFETCH(int, section);
        QFETCH(int, role);
        TracksProxyModel proxy(nullptr);
        QVERIFY(!proxy.setHeaderData(section, Qt::Horizontal, 250, role));
        QCOMPARE(widths(proxy, 8), (QVariantList {-1, 300, 100, 200, 200, -1, 64, -1}));
        QTest::qWait(0);
        QVERIFY(storedLayouts().isEmpty());
    }

    // A stored layout of another length, or no list, gives the defaults and
    // is left as it is.
    void unusableStoredLayouts_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("inFile");
        QTest::newRow("short") << QVariant(QVariantList {1, 2, 3}) << "1, 2, 3";
        QTest::newRow("long") << QVariant(QVariantList {1, 2, 3, 4, 5, 6, 7, 8, 9}) << "1, 2, 3, 4, 5, 6, 7, 8, 9";
        QTest::newRow("not a list") << QVariant(QString("wide")) << "wide";
        QTest::newRow("not numbers")
            << QVariant(QVariantList {"a", 300, 100, 200, 200, -1, 64, -1}) << "a, 300, 100, 200, 200, -1, 64, -1";
    }

    void unusableStoredLayouts()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, inFile);
        Settings::setValue<QVariant>(layoutKey("TracksProxyModel"), stored);
        TracksProxyModel proxy(nullptr);
        QCOMPARE(widths(proxy, 8), (QVariantList {-1, 300, 100, 200, 200, -1, 64, -1}));
        QTest::qWait(300);
        QCOMPARE(storedLayouts().value("TracksProxyModel"), inFile);
    }

    // Header questions outside the layout, and the vertical header.
    void headerEdges()
    {
        TracksProxyModel tracks(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("headerData: bad section index 8$"));
        QVERIFY(!tracks.headerData(8, Qt::Horizontal, ItemRoles::HeaderWidthRole).isValid());
        for (int role : {int(Qt::DisplayRole), int(ItemRoles::HeaderWidthRole),
                         int(ItemRoles::HeaderHiddenRole), int(ItemRoles::HeaderLastColumnRole)})
            QVERIFY(!tracks.headerData(1, Qt::Vertical, role).isValid());
        QVERIFY(tracks.headerData(7, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool());
        QVERIFY(!tracks.headerData(6, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool());

        AlbumsProxyModel albums;
        QVERIFY(albums.headerData(2, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool());
        QVERIFY(!albums.headerData(4, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool());

        // The base rule: the proxy's last column.
        ArtistsProxyModel artists(Performer);
        std::unique_ptr<QStandardItemModel> rows(tableOf({{1, "Abba", 3, 30}}, 4));
        artists.setSourceModel(rows.get());
        QVERIFY(artists.headerData(3, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool());
        QVERIFY(!artists.headerData(2, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool());
    }

    void headerTitles_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("titles");
        // Sections 0 to 8; "h<n>" is the source's own header.
        QTest::newRow("albums") << "AlbumsProxyModel"
                                << QStringList {"", "Title", "Artist", "h3", "Compilation", "h5", "h6", "h7", "h8"};
        QTest::newRow("artists") << "ArtistsProxyModel"
                                 << QStringList {"", "Artist", "Albums", "Tracks", "", "", "", "", ""};
        QTest::newRow("tracks") << "TracksProxyModel"
                                << QStringList {"", "Title", "Duration", "Album", "Artist", "h5", "Position", "h7", "h8"};
        QTest::newRow("radio") << "RadioStationsProxyModel"
                               << QStringList {"h0", "h1", "h2", "h3", "h4", "", "", "", ""};
    }

    void headerTitles()
    {
        QFETCH(QString, className);
        QFETCH(QStringList, titles);
        std::unique_ptr<QStandardItemModel> rows(tableOf({}, 9));
        Proxy proxy = makeProxy(className);
        proxy->setSourceModel(rows.get());
        QStringList shown;
        for (int section = 0; section < 9; ++section) {
            // Past the layout the base warns; those are not titles.
            if (className == "RadioStationsProxyModel" && section >= 5)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bad section index"));
            shown << proxy->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        QCOMPARE(shown, titles);
    }

    // The artist column's title follows the role until it is replaced.
    void artistTitles()
    {
        QCOMPARE(ArtistsProxyModel(Conductor).headerData(1, Qt::Horizontal).toString(), QString("Conductor"));
        ArtistsProxyModel composers(Composer);
        QCOMPARE(composers.headerData(1, Qt::Horizontal).toString(), QString("Composer"));
        composers.setArtistHeaderTitle("Writer");
        QCOMPARE(composers.headerData(1, Qt::Horizontal).toString(), QString("Writer"));
    }

    void durations_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0:00";
        QTest::newRow("999") << 999 << "0:00";
        QTest::newRow("59 000") << 59000 << "0:59";
        QTest::newRow("754 000") << 754000 << "12:34";
        QTest::newRow("3 599 999") << 3599999 << "59:59";
        QTest::newRow("3 600 000") << 3600000 << "1:00:00";
        QTest::newRow("3 723 000") << 3723000 << "1:02:03";
        QTest::newRow("36 000 000") << 36000000 << "10:00:00";
    }

    void durations()
    {
        QFETCH(int, milliseconds);
        QFETCH(QString, text);
        std::unique_ptr<QStandardItemModel> rows(tableOf({{1, "t", milliseconds, "a", "b", "", 1, 1}}, 8));
        TracksProxyModel proxy(nullptr);
        proxy.setSourceModel(rows.get());
        QCOMPARE(proxy.index(0, 2).data().toString(), text);
    }

    // The row id in every column; flags; the track list; the plain list
    // is not rearranged.
    void rowIdAndFlags()
    {
        std::unique_ptr<QStandardItemModel> rows(tableOf(trackRows(), 8));
        TracksProxyModel proxy(nullptr);
        QAbstractItemModelTester tester(&proxy);
        proxy.setSourceModel(rows.get());
        for (int column = 0; column < 8; ++column)
            QCOMPARE(proxy.index(2, column).data(ItemRoles::IdRole), QVariant(3));
        QVERIFY(!proxy.data(QModelIndex(), ItemRoles::IdRole).isValid());
        QCOMPARE(proxy.flags(proxy.index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        QCOMPARE(proxy.flags(proxy.index(0, 3)),
                 Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        RadioStationsProxyModel radio;
        radio.setSourceModel(rows.get());
        QCOMPARE(radio.flags(radio.index(0, 0)), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(radio.flags(radio.index(0, 1)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);

        proxy.sort(1);
        QCOMPARE(proxy.tracks(), (QVariantList {4, 1, 6, 8, 9, 11, 10, 7, 3, 5, 2}));
        QCOMPARE(proxy.index(5, 3).data(ItemRoles::TrackIdsRole), QVariant(proxy.tracks()));
        QTest::ignoreMessage(QtWarningMsg, "TracksProxyModel::moveTracksAfter: ***should not get here***");
        proxy.moveTracksAfter({"1", "2"}, 5);
        QCOMPARE(proxy.tracks().size(), 11);
    }

    // Item roles of a track row and of an album row.
    void itemRoles_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        const QString tracks = "TracksProxyModel";
        QTest::newRow("track album id") << tracks << int(ItemRoles::GroupRole) << QVariant(11);
        QTest::newRow("track artist") << tracks << int(ItemRoles::ArtistNameRole) << QVariant(" Beatles ");
        QTest::newRow("track artwork") << tracks << int(ItemRoles::ArtworkIdRole) << QVariant("1/b");
        QTest::newRow("track title") << tracks << int(ItemRoles::FirstLineRole) << QVariant("Come Together");
        QTest::newRow("track album") << tracks << int(ItemRoles::FourthColumnRole) << QVariant("Abbey Road");
        QTest::newRow("track subtitle") << tracks << int(ItemRoles::SecondLineRole) << QVariant(" Beatles ");
        QTest::newRow("track not playing") << tracks << int(ItemRoles::NowPlayingRole) << QVariant(false);
        const QString albums = "AlbumsProxyModel";
        QTest::newRow("album id") << albums << int(ItemRoles::GroupRole) << QVariant(4);
        QTest::newRow("album artist") << albums << int(ItemRoles::ArtistNameRole) << QVariant(" Beatles ");
        QTest::newRow("album artwork") << albums << int(ItemRoles::ArtworkIdRole) << QVariant("Abbey Road");
        QTest::newRow("album title") << albums << int(ItemRoles::FirstLineRole) << QVariant("Come Together");
        QTest::newRow("album subtitle") << albums << int(ItemRoles::SecondLineRole) << QVariant(" Beatles ");
        const QString artists = "ArtistsProxyModel";
        QTest::newRow("artist id") << artists << int(ItemRoles::IdRole) << QVariant(4);
        QTest::newRow("artist name") << artists << int(ItemRoles::FirstLineRole) << QVariant("Come Together");
        QTest::newRow("artist subtitle") << artists << int(ItemRoles::SecondLineRole) << QVariant("tracks: 0");
    }

    // The same rows serve the three proxies: a row's columns stand for
    // different things in each.
    void itemRoles()
    {
        QFETCH(QString, className);
        QFETCH(int, role);
        QFETCH(QVariant, value);
        std::unique_ptr<QStandardItemModel> rows(tableOf(trackRows(), 8));
        // Album rows take column 2 as the artist: this row's is text.
        rows->setData(rows->index(3, 2), " Beatles ");
        Proxy proxy = makeProxy(className);
        proxy->setSourceModel(rows.get());
        QCOMPARE(proxy->index(3, 5).data(role), value);
    }

    // Tracks by title, album or artist, ignoring case; albums by title or
    // artist; artists and stations by name. Every change signals.
    void search_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QVariantList>("ids");
        QTest::newRow("tracks, empty") << "TracksProxyModel" << "" << QVariantList {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("tracks, title") << "TracksProxyModel" << "yESTER" << QVariantList {2};
        QTest::newRow("tracks, album") << "TracksProxyModel" << "abbey" << QVariantList {3, 4};
        QTest::newRow("tracks, artist") << "TracksProxyModel" << "ZAPPA" << QVariantList {6, 7, 8, 10};
        QTest::newRow("tracks, not the duration") << "TracksProxyModel" << "138" << QVariantList {};
        QTest::newRow("albums, title") << "AlbumsProxyModel" << "help" << QVariantList {1};
        QTest::newRow("albums, artist column") << "AlbumsProxyModel" << "60000" << QVariantList {6};
        QTest::newRow("albums, not column 3") << "AlbumsProxyModel" << "abbey" << QVariantList {};
        QTest::newRow("artists, name") << "ArtistsProxyModel" << "OUT" << QVariantList {7};
        QTest::newRow("artists, not column 3") << "ArtistsProxyModel" << "help!" << QVariantList {};
        QTest::newRow("radio, name") << "RadioStationsProxyModel" << "o" << QVariantList {4, 6, 9, 10, 7, 3, 5};
    }

    void search()
    {
        QFETCH(QString, className);
        QFETCH(QString, term);
        QFETCH(QVariantList, ids);
        std::unique_ptr<QStandardItemModel> rows(tableOf(trackRows(), 8));
        Proxy proxy = makeProxy(className);
        QAbstractItemModelTester tester(proxy.get());
        proxy->setSourceModel(rows.get());
        QSignalSpy changed(proxy.get(), &BaseProxyModel::filterChanged);
        proxy->setSearchTerm(term);
        proxy->setSearchTerm(term);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(columnOf(proxy.get(), 0), ids);
        proxy->setSearchTerm(QString());
        QCOMPARE(proxy->rowCount(), 11);
    }

    void sorting_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariantList>("ids");

        // Artist keys equal whatever the case, spacing or "the ": ordered by
        // album, same-titled albums apart by album id, each in track order;
        // empty albums after the artist's others; empty artists last.
        QTest::newRow("tracks by artist") << "TracksProxyModel" << trackRows() << 4
                                          << QVariantList {5, 4, 3, 1, 2, 7, 8, 6, 10, 9, 11};
        QTest::newRow("tracks by album") << "TracksProxyModel" << trackRows() << 3
                                         << QVariantList {4, 3, 7, 8, 6, 1, 2, 9, 5, 11, 10};
        QTest::newRow("tracks by duration") << "TracksProxyModel" << trackRows() << 2
                                            << QVariantList {9, 10, 11, 6, 7, 8, 2, 1, 5, 3, 4};
        QTest::newRow("albums by artist")
            << "AlbumsProxyModel"
            << QList<QVariantList> {{1, "Zeta", "the Who"}, {2, "Alpha", "Who"}, {3, "Mid", ""},
                                    {4, "Beta", "Abba"}, {5, "Gamma", QVariant()}, {6, "Delta", "  WHO"}}
            << 2 << QVariantList {4, 2, 6, 1, 5, 3};
        QTest::newRow("albums by title")
            << "AlbumsProxyModel"
            << QList<QVariantList> {{1, "beta", "x"}, {2, "Alpha", "y"}, {3, "Beta", "z"}}
            << 1 << QVariantList {2, 3, 1};
        QTest::newRow("artists by name")
            << "ArtistsProxyModel"
            << QList<QVariantList> {{1, "the Zoo", 1, 2}, {2, "Abba", 1, 2}, {3, "beta", 1, 2}, {4, "Ångström", 1, 1}}
            << 1 << QVariantList {2, 4, 3, 1};
        QTest::newRow("artists by albums, as text")
            << "ArtistsProxyModel"
            << QList<QVariantList> {{1, "a", 9, 1}, {2, "b", 10, 1}, {3, "c", 2, 1}}
            << 2 << QVariantList {2, 3, 1};
        QTest::newRow("stations by genre")
            << "RadioStationsProxyModel"
            << QList<QVariantList> {{"s1", "One", "rock"}, {"s2", "Two", "Jazz"}, {"s3", "Three", "blues"}}
            << 2 << QVariantList {"s2", "s3", "s1"};
    }

    // Ascending by the proxies' rules; descending the exact reverse when no
    // two rows tie.
    void sorting()
    {
        QFETCH(QString, className);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(int, column);
        QFETCH(QVariantList, ids);
        std::unique_ptr<QStandardItemModel> model(tableOf(rows, 8));
        Proxy proxy = makeProxy(className);
        QAbstractItemModelTester tester(proxy.get());
        proxy->setSourceModel(model.get());
        proxy->sort(column, Qt::AscendingOrder);
        QCOMPARE(columnOf(proxy.get(), 0), ids);
        proxy->sort(column, Qt::DescendingOrder);
        QVariantList reversed = ids;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(columnOf(proxy.get(), 0), reversed);
    }

    // A sorted list follows its source: changed, added and removed rows and
    // a reset, the keys made again each time.
    void sortFollowsSource()
    {
        std::unique_ptr<QStandardItemModel> model(tableOf(trackRows(), 8));
        TracksProxyModel proxy(nullptr);
        QAbstractItemModelTester tester(&proxy);
        proxy.setSourceModel(model.get());
        proxy.sort(4);
        proxy.setSearchTerm("a");
        QCOMPARE(proxy.tracks(), (QVariantList {5, 4, 3, 1, 2, 7, 8, 6, 10, 11}));
        model->setData(model->index(4, 4), "Zz Top"); // Waterloo
        QCOMPARE(proxy.tracks(), (QVariantList {4, 3, 1, 2, 7, 8, 6, 10, 5, 11}));
        std::unique_ptr<QStandardItemModel> added(tableOf({{12, "Aa", 1, "Aa", "aaa", "", 1, 50}}, 8));
        model->appendRow(added->takeRow(0));
        QCOMPARE(proxy.tracks().constFirst(), QVariant(12));
        model->removeRows(0, 3);
        QCOMPARE(proxy.tracks(), (QVariantList {12, 4, 7, 8, 6, 10, 5, 11}));
        proxy.setSearchTerm(QString());
        proxy.setSourceModel(nullptr);
        std::unique_ptr<QStandardItemModel> other(tableOf({{20, "x", 1, "", "b"}, {21, "y", 1, "", "a"}}, 8));
        proxy.setSourceModel(other.get());
        QCOMPARE(proxy.tracks(), (QVariantList {21, 20}));
    }

    void standardComparison_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("caseSensitivity");
        QTest::addColumn<bool>("localeAware");
        for (const char* kind : {"items", "sqlite"}) {
            QTest::addRow("%s, case-sensitive", kind) << kind << int(Qt::CaseSensitive) << false;
            QTest::addRow("%s, case-insensitive", kind) << kind << int(Qt::CaseInsensitive) << false;
            QTest::addRow("%s, locale-aware", kind) << kind << int(Qt::CaseSensitive) << true;
        }
    }

    // The comparison of texts read once per row answers every pair of the
    // titles (and of values that are no texts) as the standard proxy
    // does, and a list sorted by title is in the standard proxy's order,
    // equal titles in the order of their source rows, both ways.
    void standardComparison()
    {
        QFETCH(QString, kind);
        QFETCH(int, caseSensitivity);
        QFETCH(bool, localeAware);
        const QVariantList titles = trickyTitles();
        TitleSource source(kind, titles);
        QAbstractItemModel* model = source.model();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), titles.size());
        if (kind == "sqlite") {
            QCOMPARE(model->index(6, 1).data(), QVariant(QVariant::String));
            QCOMPARE(model->index(18, 1).data().userType(), int(QMetaType::LongLong));
        }

        TitleSortProbe probe;
        probe.setSortCaseSensitivity(Qt::CaseSensitivity(caseSensitivity));
        probe.setSortLocaleAware(localeAware);
        probe.setSourceModel(model);
        for (int left = 0; left < titles.size(); ++left) {
            for (int right = 0; right < titles.size(); ++right) {
                const QModelIndex l = model->index(left, 1), r = model->index(right, 1);
                QVERIFY2(probe.ours(l, r) == probe.standard(l, r),
                         qPrintable(QStringLiteral("%1 < %2").arg(l.data().toString(), r.data().toString())));
            }
        }

        QSortFilterProxyModel reference;
        reference.setSortCaseSensitivity(Qt::CaseSensitivity(caseSensitivity));
        reference.setSortLocaleAware(localeAware);
        reference.setSourceModel(model);
        TracksProxyModel tracks(nullptr);
        tracks.setSortCaseSensitivity(Qt::CaseSensitivity(caseSensitivity));
        tracks.setSortLocaleAware(localeAware);
        tracks.setSourceModel(model);
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            reference.sort(1, order);
            tracks.sort(1, order);
            QCOMPARE(columnOf(&tracks, 0), columnOf(&reference, 0));
        }
        // The texts read for the sort follow a changed title.
        if (auto* items = qobject_cast<QStandardItemModel*>(model)) {
            items->setData(items->index(25, 1), "!first");
            QCOMPARE(columnOf(&tracks, 0), columnOf(&reference, 0));
        }
        // The comparison follows settings changed after a sort: each
        // change sorts again, with the new setting.
        const auto both = [&](const std::function<void(QSortFilterProxyModel&)>& change) {
            change(reference);
            change(tracks);
            return columnOf(&tracks, 0) == columnOf(&reference, 0);
        };
        QVERIFY(both([&](QSortFilterProxyModel& proxy) {
            proxy.setSortCaseSensitivity(caseSensitivity == Qt::CaseSensitive ? Qt::CaseInsensitive
                                                                              : Qt::CaseSensitive);
        }));
        QVERIFY(both([&](QSortFilterProxyModel& proxy) { proxy.setSortLocaleAware(!localeAware); }));
        QVERIFY(both([](QSortFilterProxyModel& proxy) { proxy.setSortRole(Qt::ToolTipRole); }));
        QVERIFY(both([](QSortFilterProxyModel& proxy) { proxy.setSortRole(Qt::DisplayRole); }));
    }

    // Stations are sorted by name from the start.
    void stationsSortedByName()
    {
        std::unique_ptr<QStandardItemModel> model(
            tableOf({{"s1", "Radio Z", "", "", 128}, {"s2", "Alpha FM", "", "", 64}, {"s3", "Mid", "", "", 96}}, 5));
        RadioStationsProxyModel proxy;
        proxy.setSourceModel(model.get());
        QCOMPARE(columnOf(&proxy, 1), (QVariantList {"Alpha FM", "Mid", "Radio Z"}));
    }

    // A track drag: each row once, in the order of the selection; nothing
    // valid gives zero bytes.
    void trackDrag()
    {
        std::unique_ptr<QStandardItemModel> model(tableOf(trackRows(), 8));
        TracksProxyModel proxy(nullptr);
        proxy.setSourceModel(model.get());
        QCOMPARE(proxy.mimeTypes(), QStringList {"application/orvane-tracklist"});
        std::unique_ptr<QMimeData> mime(proxy.mimeData({proxy.index(4, 1), proxy.index(4, 3), proxy.index(4, 4)}));
        QCOMPARE(mime->formats(), QStringList {OV_MIME_TRACKLIST});
        QCOMPARE(mime->data(OV_MIME_TRACKLIST), QByteArray("5"));
        mime.reset(proxy.mimeData({proxy.index(9, 1), proxy.index(2, 1), proxy.index(9, 2), proxy.index(0, 4)}));
        QCOMPARE(mime->data(OV_MIME_TRACKLIST), QByteArray("10,3,1"));
        mime.reset(proxy.mimeData({QModelIndex(), QModelIndex()}));
        QVERIFY(mime->hasFormat(OV_MIME_TRACKLIST));
        QCOMPARE(mime->data(OV_MIME_TRACKLIST), QByteArray());
        QCOMPARE(QByteArray(OV_MIME_REARRANGEPLAYLIST), QByteArray("application/orvane-rearrangeplaylist"));
    }
};

ORVANE_GUI_TEST_MAIN(TestBaseProxyModel)
#include "tst_baseproxymodel.moc"
