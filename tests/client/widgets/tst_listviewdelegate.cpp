#include "TestMain.h"

#include "DeezerListViewDelegate.h"
#include "ListViewDelegate.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

using namespace WidgetProbes;

namespace {

const int ROW = 20;
const int COLUMN = 60;
const int COLUMNS = 5;
// Only this column has text, so the others show the painter's fills alone.
const int TEXT_COLUMN = 2;

const QColor MAIN_DARK("#f9f9f9");
const QColor MAIN_LIGHT("#f3f3f3");
const QColor LINE_DARK("#D4D4D4");
const QColor LINE_LIGHT("#D9D9D9");
const QColor SEPARATOR("#959595");
const QColor DRAG_LINE("#7d9ac2");
const QColor BORDER("#94b3c7");
const QColor NOW_PLAYING("#D0D9E0");

bool same(QColor a, QColor b)
{
    return a.rgb() == b.rgb();
}

// A list of 20-pixel rows and 60-pixel columns, without headers, grid or the
// view's own drop indicator, so that every pixel of the viewport is the
// delegate's.
struct List
{
    explicit List(int rows, bool deezer = false)
        : model(rows, COLUMNS)
    {
        for (int r = 0; r < rows; ++r)
            model.setData(model.index(r, TEXT_COLUMN), QStringLiteral("Row %1").arg(r));
        view.setModel(&model);
        view.setShowGrid(false);
        view.horizontalHeader()->hide();
        view.verticalHeader()->hide();
        view.verticalHeader()->setMinimumSectionSize(0);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(ROW);
        view.horizontalHeader()->setMinimumSectionSize(0);
        view.horizontalHeader()->setDefaultSectionSize(COLUMN);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setDragDropMode(QAbstractItemView::DropOnly);
        view.setDropIndicatorShown(false);
        view.setFrameShape(QFrame::NoFrame);
        if (deezer)
            deezerDelegate = new DeezerListViewDelegate(&view, &view);
        else
            delegate = new ListViewDelegate(&view, &view);
        view.setItemDelegate(deezer ? static_cast<QAbstractItemDelegate*>(deezerDelegate) : delegate);
        view.resize(COLUMNS * COLUMN, 120);
        view.show();
    }

    QImage render()
    {
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    void scrollTo(int offset)
    {
        view.verticalScrollBar()->setValue(offset);
        QCOMPARE(view.verticalHeader()->offset(), offset);
    }

    // A drag event of the type at the point of the viewport; whether the
    // view accepted it.
    bool drag(QEvent::Type type, const QPoint& point, const QString& format)
    {
        QMimeData data;
        if (format == QLatin1String("model")) {
            const std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(0, 0)}));
            data.setData(model.mimeTypes().first(), dragged->data(model.mimeTypes().first()));
        } else {
            data.setData(format, "x");
        }
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(view.viewport(), &leave);
            return leave.isAccepted();
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &drop);
            return drop.isAccepted();
        }
        if (type == QEvent::DragEnter) {
            QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &enter);
            return enter.isAccepted();
        }
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        return move.isAccepted();
    }

    QStandardItemModel model;
    QTableView view;
    ListViewDelegate* delegate = nullptr;
    DeezerListViewDelegate* deezerDelegate = nullptr;
};

// The middle of a cell of a column without text, at a row's top plus dy.
QPoint at(int column, int rowTop, int dy)
{
    return QPoint(column * COLUMN + COLUMN / 2, rowTop + dy);
}

QRect boxOf(const QImage& image, const QColor& colour)
{
    return boundingBox(image, [&](QColor c) { return same(c, colour); });
}

}

class TestListViewDelegate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(!useClientStyleSheet().isEmpty()); }

    void stripesStayWithTheirRows_data();
    void stripesStayWithTheirRows();
    void selectionFrame_data();
    void selectionFrame();
    void albumSeparators_data();
    void albumSeparators();
    void dropLine();
    void nowPlaying();
    void nowPlayingNeedsTheRole();
    void artworkColumn();
    void zeroHeightCell();
    void deezerRows();
};

void TestListViewDelegate::stripesStayWithTheirRows_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("top") << 0;
    QTest::newRow("30 px") << 30;
    QTest::newRow("50 px") << 50;
    QTest::newRow("mid-list") << 217;
}

// Each model row keeps its stripe and top line wherever the scroll puts it:
// at 30 px, row 2 lies at top 10 and is an even row.
void TestListViewDelegate::stripesStayWithTheirRows()
{
    QFETCH(int, offset);
    List list(40);
    list.scrollTo(offset);
    const QImage image = list.render();
    int checked = 0;
    for (int row = 0; row < 40; ++row) {
        const int top = row * ROW - offset;
        const bool odd = row % 2;
        for (int dy : {0, 5, 10, 19}) {
            if (top + dy < 0 || top + dy >= image.height())
                continue;
            const QColor expected = dy == 0 ? (odd ? LINE_LIGHT : LINE_DARK) : (odd ? MAIN_LIGHT : MAIN_DARK);
            for (int column : {0, 1, 3, 4}) {
                const QColor seen = image.pixelColor(at(column, top, dy));
                QVERIFY2(same(seen, expected), qPrintable(QStringLiteral("row %1 dy %2 column %3: %4")
                                                              .arg(row).arg(dy).arg(column).arg(seen.name())));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 20);
    if (offset == 30)
        QVERIFY(same(image.pixelColor(at(0, 10, 5)), MAIN_DARK));
}

void TestListViewDelegate::selectionFrame_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("odd row") << 3;
    QTest::newRow("even row") << 2;
}

// The selected row: the selection fill, the stripe's top line, then the
// frame at top + 1 and bottom, its left edge in column 1 and its right edge
// in the last column but one.
void TestListViewDelegate::selectionFrame()
{
    QFETCH(int, row);
    List list(6);
    list.view.selectRow(row);
    list.view.setFocus();
    const QImage image = list.render();
    const int top = row * ROW;
    const int bottom = top + ROW - 1;
    for (int column = 0; column < COLUMNS; ++column) {
        if (column != TEXT_COLUMN)
            QVERIFY(same(image.pixelColor(at(column, top, 10)), MAIN_LIGHT));
        QVERIFY(same(image.pixelColor(at(column, top, 0)), row % 2 ? LINE_LIGHT : LINE_DARK));
        QVERIFY(same(image.pixelColor(at(column, top, 1)), BORDER));
        QVERIFY(same(image.pixelColor(at(column, bottom, 0)), BORDER));
    }
    const int mid = top + 10;
    QVERIFY(same(image.pixelColor(0, mid), MAIN_LIGHT));
    QVERIFY(same(image.pixelColor(COLUMN, mid), BORDER));
    QVERIFY(same(image.pixelColor(4 * COLUMN - 1, mid), BORDER));
    QVERIFY(same(image.pixelColor(5 * COLUMN - 1, mid), MAIN_LIGHT));
    QVERIFY(same(image.pixelColor(3 * COLUMN - 1, mid), MAIN_LIGHT));
    // Nothing of the frame elsewhere, and no style highlight anywhere.
    const QRect frame = boxOf(image, BORDER);
    QCOMPARE(frame, QRect(0, top + 1, COLUMNS * COLUMN, ROW - 1));
    QVERIFY(boxOf(image, QColor("#85a6cd")).isNull());
    // The text stays drawn, in the list's text colour.
    QVERIFY(!boundingBox(image.copy(TEXT_COLUMN * COLUMN, top + 2, COLUMN, ROW - 4), isInk).isNull());
}

void TestListViewDelegate::albumSeparators_data()
{
    QTest::addColumn<QVariantList>("albums");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QList<int>>("separated");
    QTest::newRow("groups") << QVariantList{1, 1, 2, 2, 2} << true << QList<int>{1, 4};
    QTest::newRow("every row") << QVariantList{"a", "b", "c"} << true << QList<int>{0, 1, 2};
    QTest::newRow("last without album") << QVariantList{7, 7, QVariant()} << true << QList<int>{1};
    QTest::newRow("off") << QVariantList{1, 1, 2, 2, 2} << false << QList<int>{};
}

// A line under the last row of each album and under the last row of the list.
void TestListViewDelegate::albumSeparators()
{
    QFETCH(QVariantList, albums);
    QFETCH(bool, visible);
    QFETCH(QList<int>, separated);
    List list(albums.size());
    for (int row = 0; row < albums.size(); ++row) {
        for (int column = 0; column < COLUMNS; ++column)
            list.model.setData(list.model.index(row, column), albums[row], ItemRoles::GroupRole);
    }
    QVERIFY(!list.delegate->albumSeparatorsVisible());
    list.delegate->setAlbumSeparatorsVisible(visible);
    QCOMPARE(list.delegate->albumSeparatorsVisible(), visible);
    const QImage image = list.render();
    for (int row = 0; row < albums.size(); ++row) {
        const int bottom = row * ROW + ROW - 1;
        for (int column = 0; column < COLUMNS; ++column) {
            const QColor seen = image.pixelColor(at(column, bottom, 0));
            QVERIFY2(same(seen, SEPARATOR) == separated.contains(row),
                     qPrintable(QStringLiteral("row %1 column %2: %3").arg(row).arg(column).arg(seen.name())));
        }
    }
}

// A drag over a row draws the 2-pixel line across its foot; over empty space,
// after leaving and after the drop there is none. The view still decides
// whether it takes the drag.
void TestListViewDelegate::dropLine()
{
    List list(5);
    const QPoint overRow2(COLUMN / 2, 2 * ROW + 7);
    QVERIFY(boxOf(list.render(), DRAG_LINE).isNull());

    // Entering draws nothing yet: the line follows the moves.
    QVERIFY(list.drag(QEvent::DragEnter, overRow2, "model"));
    QVERIFY(boxOf(list.render(), DRAG_LINE).isNull());
    QVERIFY(list.drag(QEvent::DragMove, overRow2, "model"));
    QRect line = boxOf(list.render(), DRAG_LINE);
    QCOMPARE(line.left(), 0);
    QCOMPARE(line.right(), COLUMNS * COLUMN - 1);
    QCOMPARE(line.height(), 2);
    QVERIFY(line.top() > 2 * ROW && line.bottom() <= 3 * ROW - 1);

    // Empty space below the last row.
    QVERIFY(list.drag(QEvent::DragMove, QPoint(COLUMN / 2, 110), "model"));
    QVERIFY(boxOf(list.render(), DRAG_LINE).isNull());

    // A type the model refuses: the line shows, the view refuses.
    QVERIFY(!list.drag(QEvent::DragMove, QPoint(3 * COLUMN, 4 * ROW + 3), "text/x-unknown"));
    line = boxOf(list.render(), DRAG_LINE);
    QVERIFY(line.top() > 4 * ROW && line.bottom() <= 5 * ROW - 1);

    list.drag(QEvent::DragLeave, QPoint(), "model");
    QVERIFY(boxOf(list.render(), DRAG_LINE).isNull());

    QVERIFY(list.drag(QEvent::DragEnter, overRow2, "model"));
    QVERIFY(list.drag(QEvent::DragMove, overRow2, "model"));
    QVERIFY(!boxOf(list.render(), DRAG_LINE).isNull());
    QVERIFY(!list.drag(QEvent::Drop, overRow2, "text/x-unknown"));
    QVERIFY(boxOf(list.render(), DRAG_LINE).isNull());
}

// The mark covers the stripe and the selection frame; the text is on top.
void TestListViewDelegate::nowPlaying()
{
    List list(5);
    for (int column = 0; column < COLUMNS; ++column) {
        list.model.setData(list.model.index(1, column), true, ItemRoles::NowPlayingRole);
        list.model.setData(list.model.index(3, column), 1, ItemRoles::NowPlayingRole);
        list.model.setData(list.model.index(2, column), false, ItemRoles::NowPlayingRole);
    }
    list.view.selectRow(1);
    const QImage image = list.render();
    for (int row : {1, 3}) {
        const int top = row * ROW;
        for (int column : {0, 1, 3, 4}) {
            QVERIFY(same(image.pixelColor(at(column, top, 0)), LINE_DARK));
            for (int dy : {1, 10, 19})
                QVERIFY(same(image.pixelColor(at(column, top, dy)), NOW_PLAYING));
        }
        QVERIFY(same(image.pixelColor(COLUMN, top + 10), NOW_PLAYING));
        QVERIFY(same(image.pixelColor(4 * COLUMN - 1, top + 10), NOW_PLAYING));
        QVERIFY(!boundingBox(image.copy(TEXT_COLUMN * COLUMN, top + 2, COLUMN, ROW - 4), isInk).isNull());
    }
    QCOMPARE(boxOf(image, NOW_PLAYING).top(), ROW + 1);
    QCOMPARE(boxOf(image, NOW_PLAYING).bottom(), 4 * ROW - 1);
    QVERIFY(same(image.pixelColor(at(0, 2 * ROW, 10)), MAIN_DARK));
}

void TestListViewDelegate::nowPlayingNeedsTheRole()
{
    List list(5);
    list.view.selectRow(2);
    QVERIFY(boxOf(list.render(), NOW_PLAYING).isNull());
}

// Column 0 shows the window colour only, whatever the row's state.
void TestListViewDelegate::artworkColumn()
{
    List list(5);
    for (int column = 0; column < COLUMNS; ++column)
        list.model.setData(list.model.index(3, column), true, ItemRoles::NowPlayingRole);
    list.model.setData(list.model.index(1, 0), QStringLiteral("text"));
    list.view.selectRow(1);
    list.delegate->setColumn0IsImage(true);
    const QImage image = list.render();
    const QColor window = list.view.palette().color(QPalette::Window);
    const QImage column0 = image.copy(0, 0, COLUMN, 5 * ROW);
    QVERIFY(boundingBox(column0, [&](QColor c) { return !same(c, window); }).isNull());
    QVERIFY(same(image.pixelColor(at(1, 0, 10)), MAIN_DARK));

    list.delegate->setColumn0IsImage(false);
    QVERIFY(same(list.render().pixelColor(at(0, 0, 10)), MAIN_DARK));
}

// A cell cut to no height paints nothing (and does not divide by zero).
void TestListViewDelegate::zeroHeightCell()
{
    List list(3);
    List deezer(3, true);
    for (QStandardItemModel* model : {&list.model, &deezer.model})
        model->setData(model->index(1, 1), true, ItemRoles::NowPlayingRole);
    QImage image(100, 40, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.initFrom(&list.view);
    option.rect = QRect(0, 10, 100, 0);
    option.state |= QStyle::State_Selected;
    {
        QPainter painter(&image);
        list.delegate->paint(&painter, option, list.model.index(1, 1));
        deezer.deezerDelegate->paint(&painter, option, deezer.model.index(1, 1));
    }
    QVERIFY(boundingBox(image, [](QColor c) { return c != QColor(Qt::magenta); }).isNull());
}

// The dark rows: stripes by list position, a top and a bottom line, dark
// separators, and no selection frame.
void TestListViewDelegate::deezerRows()
{
    List list(20, true);
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < COLUMNS; ++column)
            list.model.setData(list.model.index(row, column), row / 3, ItemRoles::GroupRole);
    }
    list.deezerDelegate->setAlbumSeparatorsVisible(true);
    list.view.selectRow(3);
    list.scrollTo(30);
    const QImage image = list.render();
    for (int row = 2; row < 7; ++row) {
        // The selected row is the style's to draw.
        if (row == 3)
            continue;
        const int top = row * ROW - 30;
        const bool odd = row % 2;
        const bool lastOfAlbum = row % 3 == 2;
        for (int column : {0, 4}) {
            QVERIFY(same(image.pixelColor(at(column, top, 0)), QColor(35, 35, 35)));
            QVERIFY(same(image.pixelColor(at(column, top, 10)), odd ? QColor("#2f2f2f") : QColor("#292929")));
            QVERIFY(same(image.pixelColor(at(column, top, ROW - 1)),
                         lastOfAlbum ? QColor(95, 95, 95) : QColor(53, 53, 53)));
        }
    }
    QVERIFY(boxOf(image, BORDER).isNull());
}

ORVANE_GUI_TEST_MAIN(TestListViewDelegate)
#include "tst_listviewdelegate.moc"
