#include "TestMain.h"

#include "../model/StandInNode.h"
#include "ImageServer.h"
#include "LogCapture.h"
#include "ProxyTestRows.h"

#include "ClientImageCache.h"
#include "ColumnLayoutStore.h"
#include "ItemRoles.h"
#include "ListImageViewDelegate.h"
#include "ListRowPainting.h"
#include "ListView.h"
#include "Settings.h"
#include "TracksProxyModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtMath>

#include <memory>

namespace {

// One album of the list: its id (null for a track without album), title
// and number of tracks.
struct GroupedAlbum
{
    QVariant id;
    QString title;
    int tracks;
};

// Eight track columns (id, title, duration, album, artist, artwork,
// position, album id), the albums' tracks one after another.
QStandardItemModel* groupedRows(const QList<GroupedAlbum>& albums, const QString& artwork = {})
{
    QList<QVariantList> rows;
    int id = 100;
    for (const GroupedAlbum& album : albums)
        for (int track = 0; track < album.tracks; ++track, ++id)
            rows << QVariantList {id, QStringLiteral("Song %1").arg(id), 60000, album.title,
                                  QStringLiteral("Artist of %1").arg(album.title), artwork, track,
                                  album.id};
    return tableOf(rows, 8);
}

// The shell's grouped list: a list view with the artwork column, the
// delegate and a tracks proxy over the rows.
struct GroupedList
{
    explicit GroupedList(QStandardItemModel* rows)
        : rows(rows)
    {
        proxy.setSourceModel(rows);
        view.setColumn0IsImage(true, false, QString(), QString());
        delegate = new ListImageViewDelegate(&view, &view);
        view.setItemDelegate(delegate);
        view.setModel(&proxy);
        delegate->modelChanged();
        view.resize(1100, 700);
        view.show();
    }

    QList<int> heights() const
    {
        QList<int> all;
        for (int row = 0; row < proxy.rowCount(); ++row)
            all << view.rowHeight(row);
        return all;
    }

    QImage shot() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    // The play button of the range that begins at the row.
    QRect playAt(int firstRow) const
    {
        const QPixmap play(":/icons/play-white");
        const int top = view.visualRect(proxy.index(firstRow, 0)).top();
        return QRect(qFloor((160 - play.width()) * 0.5 + 12), top + qFloor((160 - play.height()) * 0.5 + 11),
                     play.width(), play.height());
    }

    std::unique_ptr<QStandardItemModel> rows;
    TracksProxyModel proxy {nullptr};
    ListView view;
    ListImageViewDelegate* delegate;
};

QList<int> repeated(int value, int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values << value;
    return values;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The heights the rows of a list should have, by its album ids in order.
QList<int> heightsFor(const QAbstractItemModel& model)
{
    QList<int> heights;
    int first = 0;
    for (int row = 0; row <= model.rowCount(); ++row) {
        const QVariant album = row < model.rowCount() ? model.index(row, 0).data(ItemRoles::GroupRole) : QVariant();
        const QVariant previous = row > 0 ? model.index(row - 1, 0).data(ItemRoles::GroupRole) : QVariant();
        if (row > 0 && (row == model.rowCount() || previous.isNull() || album != previous)) {
            const int count = row - first;
            heights << repeated(31, count - 1) << qMax(31, 31 * (8 - count));
            first = row;
        }
    }
    return heights;
}

}

Q_DECLARE_METATYPE(QList<GroupedAlbum>)

// The album-grouped list's delegate on a list view over the tracks proxy,
// offscreen: grouping and row heights, the tile's pixels, the stripes of
// stretched rows, the play button and its clicks, and the ranges following
// sorts, filters and late artwork.
class TestListImageViewDelegate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction())));
        ColumnLayoutStore::instance()->reload();
    }

    void rowHeights_data()
    {
        QTest::addColumn<QList<GroupedAlbum>>("albums");
        QTest::addColumn<QList<int>>("heights");
        QTest::newRow("album of 3") << QList<GroupedAlbum> {{1, "A", 3}} << QList<int> {31, 31, 155};
        QTest::newRow("album of 7") << QList<GroupedAlbum> {{1, "A", 7}} << repeated(31, 7);
        QTest::newRow("album of 12") << QList<GroupedAlbum> {{1, "A", 12}} << repeated(31, 12);
        QTest::newRow("3 then 2") << QList<GroupedAlbum> {{1, "A", 3}, {2, "B", 2}}
                                  << QList<int> {31, 31, 155, 31, 186};
        // Grouped by the album's id, not by its title.
        QTest::newRow("one title, two albums") << QList<GroupedAlbum> {{1, "Same", 1}, {2, "Same", 1}}
                                               << QList<int> {217, 217};
        QTest::newRow("no album ids") << QList<GroupedAlbum> {{QVariant(), "", 2}, {QVariant(), "", 1}}
                                      << QList<int> {217, 217, 217};
    }

    void rowHeights()
    {
        QFETCH(QList<GroupedAlbum>, albums);
        QFETCH(QList<int>, heights);
        GroupedList list(groupedRows(albums));
        QCOMPARE(list.heights(), heights);
        QCOMPARE(list.view.columnWidth(0), 182);
        for (int row = 0; row < heights.size(); ++row)
            QCOMPARE(list.delegate->sizeHint(QStyleOptionViewItem(), list.proxy.index(row, 3)),
                     QSize(200, heights.at(row)));
    }

    // The tile: window colour around, the shadow's three greys, the white
    // caption box, the artwork square.
    void tilePixels()
    {
        GroupedList list(groupedRows({{1, "Album", 3}}));
        const QImage shot = list.shot();
        const QColor window = list.view.palette().color(QPalette::Window);
        QCOMPARE(at(shot, 5, 5), window);
        QCOMPARE(at(shot, 180, 100), window);
        QCOMPARE(at(shot, 100, 214), window);
        const int greys[] = {170, 202, 222};
        for (int line = 0; line < 3; ++line) {
            const QColor grey(greys[line], greys[line], greys[line]);
            for (int x : {11 + line, 100, 169 + line})
                QCOMPARE(at(shot, x, 209 + line), grey);
            if (line > 0) // x 169 lies under the artwork and the caption
                for (int y : {12 + line, 100, 190, 209 + line})
                    QCOMPARE(at(shot, 169 + line, y), grey);
        }
        QCOMPARE(at(shot, 169, 209), QColor(170, 170, 170));
        QCOMPARE(at(shot, 10 + 1, 209 - 1), QColor(Qt::white));
        for (const QPoint& p : {QPoint(10, 169), QPoint(169, 169), QPoint(10, 208), QPoint(169, 208), QPoint(12, 190)})
            QCOMPARE(at(shot, p.x(), p.y()), QColor(Qt::white));
        // The caption's title is drawn in its grey.
        bool text = false;
        for (int y = 174; y < 190 && !text; ++y)
            for (int x = 15; x < 60 && !text; ++x)
                text = at(shot, x, y) != QColor(Qt::white);
        QVERIFY(text);
        // The placeholder artwork fills the square.
        QImage placeholder = QPixmap(":/icons/default-artwork").toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(at(shot, 10 + 80, 10 + 80), placeholder.scaled(160, 160).pixelColor(80, 80));
    }

    // Only the first range shows a tile; the others' column 0 stays empty.
    void firstOnly()
    {
        GroupedList list(groupedRows({{1, "A", 2}, {2, "B", 2}}));
        list.delegate->setFirstOnly(true);
        QVERIFY(list.delegate->firstOnly());
        list.view.viewport()->update();
        const QImage shot = list.shot();
        const QColor window = list.view.palette().color(QPalette::Window);
        QCOMPARE(at(shot, 100, 209), QColor(170, 170, 170));
        const int top = list.view.visualRect(list.proxy.index(2, 0)).top();
        for (int y = top; y < top + 217; y += 3)
            for (int x = 0; x < 182; x += 3)
                QCOMPARE(at(shot, x, y), window);
        // No play button where no tile shows.
        list.mouse(QEvent::MouseMove, list.playAt(2).center());
        QCOMPARE(list.shot(), shot);
    }

    // Stripes of the stretched rows alternate with the list's rows by
    // their place in the whole list, also scrolled by part of a row.
    void stripesByAbsolutePosition()
    {
        QList<GroupedAlbum> albums;
        for (int album = 1; album <= 12; ++album)
            albums << GroupedAlbum {album, QStringLiteral("Album %1").arg(album), 1};
        GroupedList list(groupedRows(albums));
        list.view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int scroll : {0, 100, 517}) {
            list.view.verticalScrollBar()->setValue(scroll);
            QCOMPARE(list.view.verticalHeader()->offset(), scroll);
            const QImage shot = list.shot();
            const int x = list.view.columnViewportPosition(1) + 280;
            for (int y = 0; y < shot.height(); ++y) {
                const int absolute = y + scroll;
                const bool odd = (absolute / 31) % 2 != 0;
                const QColor expected = absolute % 31 == 0
                                            ? (odd ? ListRowPainting::ZEBRA_LINE_LIGHT : ListRowPainting::ZEBRA_LINE_DARK)
                                            : (odd ? ListRowPainting::ZEBRA_MAIN_LIGHT : ListRowPainting::ZEBRA_MAIN_DARK);
                QVERIFY2(at(shot, x, y) == expected,
                         qPrintable(QString("scroll %1, y %2: %3").arg(scroll).arg(y).arg(at(shot, x, y).name())));
            }
        }
    }

    // The play button shows over the hovered tile, centred on the artwork
    // and moved by (2, 1), and goes when the mouse leaves.
    void playButtonOnHover()
    {
        GroupedList list(groupedRows({{1, "A", 3}, {2, "B", 2}}));
        const QImage plain = list.shot();
        const QRect play = list.playAt(3);
        list.mouse(QEvent::MouseMove, QPoint(30, list.view.visualRect(list.proxy.index(4, 0)).top() + 5));
        const QImage hovered = list.shot();
        QImage expected = plain;
        {
            QPainter painter(&expected);
            painter.drawPixmap(play.topLeft(), QPixmap(":/icons/play-white"));
        }
        QCOMPARE(hovered, expected);
        // Elsewhere in the row: it goes.
        list.mouse(QEvent::MouseMove, QPoint(list.view.columnViewportPosition(1) + 5, play.center().y()));
        QCOMPARE(list.shot(), plain);
        list.mouse(QEvent::MouseMove, play.center());
        QCOMPARE(list.shot(), expected);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list.view.viewport(), &leave);
        QCOMPARE(list.shot(), plain);
    }

    // A release on the play button asks for the album's details, or with
    // the right button for its menu; a press elsewhere on the tile selects
    // nothing, in the other columns it selects the row.
    void clicks()
    {
        GroupedList list(groupedRows({{1, "A", 3}, {2, "B", 2}}));
        QSignalSpy details(list.delegate, &ListImageViewDelegate::coverDetails);
        QSignalSpy menu(list.delegate, &ListImageViewDelegate::contextMenuClick);
        const QRect play = list.playAt(3);
        const QModelIndex under = list.view.indexAt(play.center());
        QCOMPARE(under.row(), 4);

        list.mouse(QEvent::MouseButtonPress, play.center(), Qt::LeftButton);
        list.mouse(QEvent::MouseButtonRelease, play.center(), Qt::LeftButton);
        QCOMPARE(details.count(), 1);
        QCOMPARE(details.at(0).at(0).toModelIndex(), under);
        QCOMPARE(menu.count(), 0);

        list.mouse(QEvent::MouseButtonRelease, play.center(), Qt::RightButton);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(0).toPoint(), list.view.viewport()->mapToGlobal(play.center()));
        QCOMPARE(menu.at(0).at(1).toModelIndex(), under);
        QCOMPARE(details.count(), 1);

        list.view.clearSelection();
        const QPoint tile(20, list.view.visualRect(list.proxy.index(1, 0)).center().y());
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::NoModifier, tile);
        list.mouse(QEvent::MouseButtonRelease, tile, Qt::LeftButton);
        QVERIFY(list.view.selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(details.count(), 1);
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(list.view.columnViewportPosition(1) + 5, tile.y()));
        QVERIFY(!list.view.selectionModel()->selectedIndexes().isEmpty());
    }

    // The ranges follow a sort and a filter of the proxy while shown; the
    // model tester and the painting report nothing.
    void sortAndFilterWhileShown()
    {
        LogCapture log;
        GroupedList list(groupedRows({{1, "Alpha", 3}, {2, "Beta", 4}, {3, "Gamma", 2}}));
        QAbstractItemModelTester tester(&list.proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
        QCOMPARE(list.heights(), heightsFor(list.proxy));
        // By title: the albums' tracks interleave by their song numbers'
        // order ("Song 100" .. "Song 108") reversed.
        list.proxy.sort(1, Qt::DescendingOrder);
        list.shot();
        QTRY_COMPARE(list.heights(), heightsFor(list.proxy));
        list.shot();
        list.proxy.setSearchTerm("Beta");
        QCOMPARE(list.proxy.rowCount(), 4);
        list.shot();
        QTRY_COMPARE(list.heights(), (QList<int> {31, 31, 31, 124}));
        list.proxy.setSearchTerm("Song 10");
        list.shot();
        QTRY_COMPARE(list.heights(), heightsFor(list.proxy));
        // Rows added and taken away at the source.
        list.rows->removeRows(0, 2);
        list.rows->insertRow(1, QList<QStandardItem*> {new QStandardItem("99"), new QStandardItem("Song 109")});
        list.shot();
        QTRY_COMPARE(list.heights(), heightsFor(list.proxy));
        list.shot();
        QCOMPARE(log.warnings(), QStringList());
    }

    // Each model is followed once, and a model given up is no longer.
    void followsOneModelOnce()
    {
        struct CountedModel : QStandardItemModel
        {
            int followers() const { return receivers(SIGNAL(modelReset())); }
        };
        auto* counted = new CountedModel;
        counted->setColumnCount(8);
        counted->setRowCount(2);
        GroupedList list(groupedRows({{1, "A", 2}}));
        list.view.setModel(counted);
        const int shown = counted->followers();
        for (int i = 0; i < 3; ++i)
            list.delegate->modelChanged();
        QCOMPARE(counted->followers(), shown + 1);
        list.view.setModel(&list.proxy);
        const int left = counted->followers();
        list.delegate->modelChanged();
        QCOMPARE(counted->followers(), left - 1);
        delete counted;
        QCOMPARE(list.heights(), (QList<int> {31, 186}));
    }

    // A cover that comes after the tile was painted replaces the
    // placeholder, though the list reports no data change.
    void coverArrivesLater()
    {
        ImageServer images;
        QByteArray line;
        QVERIFY2(images.start(&line) != 0, line.constData());
        std::unique_ptr<LocalPellor> standIn;
        const QSharedPointer<Node> master = connectToStandIn(standIn, {"--master"}, {"master"});
        QVERIFY(master);
        ClientImageCache::instance()->initWithMaster(master);
        const QColor colour(30, 140, 200);
        GroupedList list(groupedRows({{1, "A", 2}}, images.pngUrl(QSize(160, 160), colour)));
        QSignalSpy changed(&list.proxy, &QAbstractItemModel::dataChanged);
        const QImage placeholder = QPixmap(":/icons/default-artwork").toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(at(list.shot(), 90, 90), placeholder.scaled(160, 160).pixelColor(80, 80));
        QTRY_COMPARE_WITH_TIMEOUT(at(list.shot(), 90, 90), colour, 20000);
        QCOMPARE(at(list.shot(), 12, 12), colour);
        QCOMPARE(changed.count(), 0);
        ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    }

    void constants()
    {
        ListView view;
        ListImageViewDelegate delegate(&view);
        QCOMPARE(ListImageViewDelegate::staticWidth(), 160);
        QCOMPARE(ListImageViewDelegate::staticHeight(), 203);
        QCOMPARE(delegate.boundingRect(), QRect(-84, -164, 168, 203));
        QVERIFY(!view.showGrid());
    }
};

ORVANE_GUI_TEST_MAIN(TestListImageViewDelegate)
#include "tst_listimageviewdelegate.moc"
