#include "TestMain.h"

#include "ArtworkStandIns.h"
#include "PaintRecorder.h"

#include "ClientImageCache.h"
#include "DeezerDelegate.h"
#include "DeezerTracksDelegate.h"
#include "Settings.h"
#include "We7Delegate.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

using namespace WidgetProbes;
using Op = PaintOp;

namespace {

enum Kind { We7, Deezer, DeezerTracks };

const QColor MAIN_DARK("#f9f9f9");
const QColor MAIN_LIGHT("#f3f3f3");
const QColor LINE_DARK("#D4D4D4");
const QColor LINE_LIGHT("#D9D9D9");
const QColor BORDER("#94b3c7");
const QColor WE7_FRAME("#101010");
const QColor DEEZER_SQUARE("#0A0A0A");
// The top-left corner of the default artwork.
const QColor DEFAULT_CORNER("#8a8f96");
const int WIDTH = 500;

int rowHeight(Kind kind)
{
    return kind == We7 ? 80 : (kind == Deezer ? 40 : 30);
}

bool same(QColor a, QColor b)
{
    return a.rgb() == b.rgb();
}

QString describe(QColor c)
{
    return c.name();
}

// Counts the paint events of a widget and the region they cover.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion region;
};

// A list of one kind of tile rows, without headers or grid, so that every
// pixel of its viewport is the delegate's. The Deezer track list has a
// second column of 100 pixels.
struct TileList
{
    TileList(Kind kind, int rows)
        : kind(kind)
        , model(rows, kind == DeezerTracks ? 2 : 1)
    {
        view.setModel(&model);
        view.setShowGrid(false);
        view.horizontalHeader()->hide();
        view.verticalHeader()->hide();
        view.verticalHeader()->setMinimumSectionSize(0);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(rowHeight(kind));
        view.horizontalHeader()->setMinimumSectionSize(0);
        view.setColumnWidth(0, kind == DeezerTracks ? WIDTH - 100 : WIDTH);
        if (kind == DeezerTracks)
            view.setColumnWidth(1, 100);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setFrameShape(QFrame::NoFrame);
        if (kind == We7)
            delegate = we7 = new We7Delegate(&view);
        else if (kind == Deezer)
            delegate = deezer = new DeezerDelegate(&view);
        else
            delegate = tracks = new DeezerTracksDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(WIDTH, rows * rowHeight(kind));
    }

    void setRow(int row, const QString& title, const QString& subtitle = QString(),
                const QString& itemKind = QStringLiteral("track"), bool playable = true,
                const QString& artwork = QString())
    {
        const QModelIndex index = model.index(row, 0);
        model.setData(index, title);
        if (!subtitle.isEmpty())
            model.setData(index, subtitle, ItemRoles::SecondLineRole);
        model.setData(index, itemKind, kind == We7 ? ItemRoles::We7KindRole : ItemRoles::DeezerKindRole);
        model.setData(index, playable, ItemRoles::PlayableRole);
        if (!artwork.isEmpty())
            model.setData(index, artwork, ItemRoles::ArtworkIdRole);
    }

    bool showActive()
    {
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }

    QImage render()
    {
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    PaintRecording record()
    {
        QCoreApplication::processEvents();
        return PaintRecorder::of(view.viewport());
    }

    QRect rowRect(int row) const { return view.visualRect(model.index(row, 0)); }

    QRectF playIconRect(int row) const
    {
        return we7 ? we7->playIconRect(rowRect(row)) : deezer->playIconRect(rowRect(row));
    }

    // The pointer moved to the point without a button, as the viewport sees
    // it: the view's hover (which repaints rows itself) and the mouse move
    // that reaches the delegate.
    void moveTo(const QPoint& point, bool hover = true)
    {
        if (hover) {
            QHoverEvent event(QEvent::HoverMove, point, point);
            QApplication::sendEvent(view.viewport(), &event);
        }
        QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }

    void mouse(QEvent::Type type, const QPoint& point)
    {
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    Kind kind;
    QStandardItemModel model;
    QTableView view;
    QStyledItemDelegate* delegate = nullptr;
    We7Delegate* we7 = nullptr;
    DeezerDelegate* deezer = nullptr;
    DeezerTracksDelegate* tracks = nullptr;
};

// The texts of a row, read from the recording.
QList<Op> rowTexts(const PaintRecording& recorder, const QRect& row)
{
    QList<Op> found;
    for (const Op& op : recorder.texts()) {
        if (row.contains(op.rect.center().toPoint()))
            found << op;
    }
    return found;
}

Op findText(const QList<Op>& ops, const QString& text)
{
    for (const Op& op : ops) {
        if (op.text == text)
            return op;
    }
    return Op{Op::Line, {}, {}, {}, {}, {}, {}, {}};
}

}

class TestTileDelegates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowBackground_data();
    void rowBackground();
    void artworkFramesAndCovers_data();
    void artworkFramesAndCovers();
    void tileTexts_data();
    void tileTexts();
    void trackColumns();
    void we7TextColumns();
    void we7RowsWithoutKind_data();
    void we7RowsWithoutKind();
    void playIconAndClicks_data();
    void playIconAndClicks();
    void pressOnIconReleaseOff_data();
    void pressOnIconReleaseOff();
    void moveRepaintsRowLeftAndEntered_data();
    void moveRepaintsRowLeftAndEntered();

private:
    ArtworkStandIns m_standIns;
};

void TestTileDelegates::initTestCase()
{
    const QByteArray failed = m_standIns.start();
    QVERIFY2(failed.isEmpty(), failed.constData());
    QVERIFY(!useClientStyleSheet().isEmpty());
}

void TestTileDelegates::cleanupTestCase()
{
    m_standIns.stop();
}

void TestTileDelegates::rowBackground_data()
{
    QTest::addColumn<int>("kind");
    for (int kind : {We7, Deezer, DeezerTracks}) {
        const char* name = kind == We7 ? "we7" : (kind == Deezer ? "deezer" : "deezer tracks");
        QTest::newRow(name) << kind;
    }
}

// Stripes and top lines by the row's place, the selection's fill and frame
// (its right edge in the last column, or in column 0 for the track lists)
// and the now-playing mark.
void TestTileDelegates::rowBackground()
{
    QFETCH(int, kind);
    TileList list(Kind(kind), 4);
    for (int row = 0; row < 4; ++row)
        list.setRow(row, QStringLiteral("Title %1").arg(row));
    // Selected without being the current row, which would add the focus
    // frame of the track lists.
    const QModelIndex last = list.model.index(2, list.model.columnCount() - 1);
    list.view.selectionModel()->select(QItemSelection(list.model.index(2, 0), last), QItemSelectionModel::Select);
    list.model.setData(list.model.index(3, 0), true, ItemRoles::NowPlayingRole);
    // Nor has the view the focus, which would frame its current cell.
    list.view.setFocusPolicy(Qt::NoFocus);
    list.view.show();
    const QImage image = list.render();
    const int h = rowHeight(Kind(kind));
    const int lastX = WIDTH - 1;
    // Left of the row number, and in the free part of the track list's
    // second column.
    const QList<int> freeXs = kind == DeezerTracks ? QList<int>{3, 450} : QList<int>{3};
    for (int row : {0, 1}) {
        const int top = row * h;
        for (int x : freeXs) {
            QVERIFY2(same(image.pixelColor(x, top + h / 2), row ? MAIN_LIGHT : MAIN_DARK),
                     qPrintable(describe(image.pixelColor(x, top + h / 2))));
            QVERIFY(same(image.pixelColor(x, top), row ? LINE_LIGHT : LINE_DARK));
        }
    }
    // Row 2, selected: the fill, the even row's top line, then the frame.
    const int top = 2 * h;
    QVERIFY2(same(image.pixelColor(3, top + h / 2), MAIN_LIGHT), qPrintable(describe(image.pixelColor(3, top + h / 2))));
    QVERIFY(same(image.pixelColor(3, top), LINE_DARK));
    QVERIFY(same(image.pixelColor(3, top + 1), BORDER));
    QVERIFY(same(image.pixelColor(3, top + h - 1), BORDER));
    QVERIFY(same(image.pixelColor(0, top + h / 2), BORDER));
    if (kind == DeezerTracks) {
        QVERIFY(same(image.pixelColor(WIDTH - 101, top + h / 2), BORDER));
        QVERIFY2(same(image.pixelColor(lastX, top + h / 2), MAIN_LIGHT),
                 qPrintable(describe(image.pixelColor(lastX, top + h / 2))));
    } else {
        QVERIFY(same(image.pixelColor(lastX, top + h / 2), BORDER));
    }
    // Row 3 plays now.
    QVERIFY(same(image.pixelColor(3, 3 * h + h / 2), QColor("#D0D9E0")));
}

void TestTileDelegates::artworkFramesAndCovers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("cover");
    QTest::newRow("we7") << int(We7) << QColor(20, 160, 40);
    QTest::newRow("deezer") << int(Deezer) << QColor(30, 60, 200);
}

// The artwork's frame (we7) or square (Deezer); the default artwork until
// the cover loads, then the cover, repainted when the cache has it.
void TestTileDelegates::artworkFramesAndCovers()
{
    QFETCH(int, kind);
    QFETCH(QColor, cover);
    TileList list(Kind(kind), 2);
    const QString url = m_standIns.server.pngUrl(QSize(200, 200), cover);
    list.setRow(0, QStringLiteral("No cover"));
    list.setRow(1, QStringLiteral("Cover"), QString(), QStringLiteral("album"), true, url);
    QSignalSpy loaded(ClientImageCache::instance(), &ClientImageCache::imageLoaded);
    list.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    PaintWatch watch(list.view.viewport());

    const int h = rowHeight(Kind(kind));
    const int side = h - 12;
    QImage image = list.render();
    // The cover may have come while the window was shown or the frame made
    // (which runs the event loop): until it has, the default artwork.
    const bool coverIn = !loaded.isEmpty();
    for (int row : {0, 1}) {
        const int top = row * h;
        const QRect square(31, top + 5, side + 2, side + 2);
        const QColor frame = kind == We7 ? WE7_FRAME : DEEZER_SQUARE;
        for (const QPoint& p : {square.topLeft(), square.bottomRight(), QPoint(square.left(), top + h / 2),
                                QPoint(square.right(), top + h / 2), QPoint(square.left() + 10, square.top())}) {
            QVERIFY2(same(image.pixelColor(p), frame), qPrintable(describe(image.pixelColor(p))));
        }
        // Just inside, the artwork: the default one while the cover loads.
        const QColor inside = image.pixelColor(32, top + 6);
        const bool defaultArtwork = near(inside, DEFAULT_CORNER, 12);
        QVERIFY2(defaultArtwork || (row == 1 && coverIn && near(inside, cover, 2)),
                 qPrintable(describe(inside)));
    }

    QTRY_VERIFY_WITH_TIMEOUT(loaded.contains({url}), 20000);
    QTRY_VERIFY(watch.paints > 0);
    image = list.render();
    QVERIFY(near(image.pixelColor(32, h + 6), cover, 2));
    QVERIFY(near(image.pixelColor(31 + side, h + 5 + side), cover, 2));
    QVERIFY(near(image.pixelColor(32, 6), DEFAULT_CORNER, 12));
}

void TestTileDelegates::tileTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("itemKind");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("longTitle");
    QTest::addColumn<QString>("unavailable");

    const QString artist = QStringLiteral("Nina Simone");
    QTest::newRow("we7 title alone") << int(We7) << "album" << false << QString() << false << QString();
    QTest::newRow("we7 with subtitle") << int(We7) << "track" << true << artist << false << QString();
    QTest::newRow("we7 long title") << int(We7) << "track" << true << artist << true << QString();
    QTest::newRow("we7 unplayable track") << int(We7) << "track" << false << artist << false << "Unavailable";
    QTest::newRow("deezer title alone") << int(Deezer) << "artist" << false << QString() << false << QString();
    QTest::newRow("deezer long title") << int(Deezer) << "album" << true << artist << true << QString();
    QTest::newRow("deezer unplayable track") << int(Deezer) << "track" << false << artist << false
                                             << "unavailable";
}

// The row number centred left of the artwork, the title right of it (elided
// to the room up to the right margin), the subtitle hanging below the middle
// line in the darker colour, and the word for an unplayable track centred at
// 45 pixels from the right edge.
void TestTileDelegates::tileTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, itemKind);
    QFETCH(bool, playable);
    QFETCH(QString, subtitle);
    QFETCH(bool, longTitle);
    QFETCH(QString, unavailable);

    TileList list(Kind(kind), 3);
    const QString title = longTitle ? QStringLiteral("A title far too long for the row ").repeated(4)
                                    : QStringLiteral("Wild Is the Wind");
    list.setRow(2, title, subtitle, itemKind, playable);
    list.view.show();
    const PaintRecording recorder = list.record();
    const int h = rowHeight(Kind(kind));
    const QRect row = list.rowRect(2);
    const QList<Op> texts = rowTexts(recorder, row);

    const Op number = findText(texts, QStringLiteral("3"));
    QCOMPARE(number.kind, Op::Text);
    QVERIFY2(qAbs(number.rect.center().x() - 16) <= 1.5, qPrintable(QString::number(number.rect.center().x())));

    Op drawnTitle = findText(texts, title);
    if (longTitle) {
        for (const Op& op : texts) {
            if (op.text.endsWith(QChar(0x2026)))
                drawnTitle = op;
        }
        QCOMPARE(drawnTitle.kind, Op::Text);
        QVERIFY(title.startsWith(drawnTitle.text.chopped(1)));
        QVERIFY(drawnTitle.rect.width() <= (WIDTH - 20) - (h + 20));
        QVERIFY(drawnTitle.rect.width() > (WIDTH - 20) - (h + 20) - 30);
    }
    QCOMPARE(drawnTitle.kind, Op::Text);
    QVERIFY2(qAbs(drawnTitle.rect.left() - (h + 26)) <= 2, qPrintable(QString::number(drawnTitle.rect.left())));
    const qreal middle = row.top() + h / 2;
    if (subtitle.isEmpty()) {
        QVERIFY2(qAbs(drawnTitle.rect.center().y() - middle) <= 2,
                 qPrintable(QString::number(drawnTitle.rect.center().y())));
    } else {
        QVERIFY(drawnTitle.rect.bottom() <= middle + 1 && drawnTitle.rect.bottom() >= middle - 4);
        const Op drawnSubtitle = findText(texts, subtitle);
        QCOMPARE(drawnSubtitle.kind, Op::Text);
        QVERIFY(qAbs(drawnSubtitle.rect.top() - middle) <= 2);
        QVERIFY(qAbs(drawnSubtitle.rect.left() - (h + 26)) <= 2);
        QCOMPARE(drawnSubtitle.pen, drawnTitle.pen.darker(200));
    }

    // Only the delegate's own word, if any.
    const QString wordShown = unavailable.isEmpty() ? QStringLiteral("Unavailable") : unavailable;
    const Op word = findText(texts, wordShown);
    const Op other = findText(texts, wordShown == QLatin1String("Unavailable") ? QStringLiteral("unavailable")
                                                                                : QStringLiteral("Unavailable"));
    QCOMPARE(other.kind, Op::Line);
    if (unavailable.isEmpty()) {
        QCOMPARE(word.kind, Op::Line);
    } else {
        QCOMPARE(word.kind, Op::Text);
        QVERIFY2(qAbs(word.rect.center().x() - (WIDTH - 45)) <= 1.5, qPrintable(QString::number(word.rect.center().x())));
        QVERIFY(qAbs(word.rect.center().y() - (row.top() + h / 2.0)) <= 2);
        QCOMPARE(word.pen, drawnTitle.pen.darker(200));
    }
}

// The track list's columns: number, title, artist and duration placed from
// the left edge, durations as m:ss or h:mm:ss, none without one, and an
// unplayable track written wholly in the lighter colour with "Unavailable"
// at the right.
void TestTileDelegates::trackColumns()
{
    TileList list(DeezerTracks, 7);
    const QList<QVariant> durations{59, 65, 600, 3600, 3725, QVariant(), 200};
    const QStringList expected{"0:59", "1:05", "10:00", "1:00:00", "1:02:05", QString(), "3:20"};
    for (int row = 0; row < 7; ++row) {
        list.setRow(row, QStringLiteral("Track %1").arg(row), QStringLiteral("Artist %1").arg(row),
                    QStringLiteral("track"), row != 6);
        list.model.setData(list.model.index(row, 0), durations.at(row), ItemRoles::DurationRole);
    }
    list.view.show();
    const PaintRecording recorder = list.record();
    const int w = WIDTH - 100;
    QColor normal;
    for (int row = 0; row < 7; ++row) {
        const QList<Op> texts = rowTexts(recorder, list.rowRect(row));
        const Op number = findText(texts, QString::number(row + 1));
        const Op title = findText(texts, QStringLiteral("Track %1").arg(row));
        const Op artist = findText(texts, QStringLiteral("Artist %1").arg(row));
        QCOMPARE(number.kind, Op::Text);
        QCOMPARE(title.kind, Op::Text);
        QCOMPARE(artist.kind, Op::Text);
        QVERIFY(qAbs(number.rect.center().x() - 20) <= 1.5);
        QVERIFY(qAbs(title.rect.left() - 40) <= 2);
        QVERIFY(qAbs(artist.rect.left() - (0.4 * w + 30)) <= 2);
        QStringList shown;
        for (const Op& op : texts) {
            if (op.text.contains(QLatin1Char(':')))
                shown << op.text;
        }
        if (expected.at(row).isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(' ')));
        } else {
            QCOMPARE(shown, QStringList{expected.at(row)});
            QVERIFY(qAbs(findText(texts, expected.at(row)).rect.left() - (0.7 * w + 30)) <= 2);
        }
        if (row == 0)
            normal = title.pen;
        const QColor pen = row == 6 ? normal.lighter(150) : normal;
        for (const Op& op : texts)
            QCOMPARE(op.pen, pen);
        const Op word = findText(texts, QStringLiteral("Unavailable"));
        QCOMPARE(word.kind == Op::Text, row == 6);
        if (row == 6)
            QVERIFY2(qAbs(word.rect.right() - (w - 10)) <= 2, qPrintable(QString::number(word.rect.right())));
    }
    // The second column gets the stripe alone.
    for (const Op& op : recorder.texts())
        QVERIFY(op.rect.left() < w);
}

namespace {

// A we7 list as a media server's page has it: the tile column of 300
// pixels, then three text columns of 100; rows without a we7 kind, their
// playable flag in role 59.
struct ServerList : TileList
{
    explicit ServerList(int rows)
        : TileList(We7, rows)
    {
        model.setColumnCount(4);
        view.setColumnWidth(0, 300);
        for (int column = 1; column < 4; ++column)
            view.setColumnWidth(column, 100);
        view.resize(600, rows * 80);
    }

    void setServerRow(int row, const QStringList& texts, bool playable)
    {
        for (int column = 0; column < texts.size(); ++column)
            model.setData(model.index(row, column), texts.at(column));
        for (int column = 0; column < 4; ++column)
            model.setData(model.index(row, column), playable, ItemRoles::DlnaPlayableRole);
    }

    QRect cellRect(int row, int column) const { return view.visualRect(model.index(row, column)); }
};

}

// Each column after the tile shows its own text, left in the column and
// centred in the row's height, elided to the column; the row number and
// the artwork belong to the tile alone.
void TestTileDelegates::we7TextColumns()
{
    ServerList list(2);
    const QString longArtist = QStringLiteral("The Dave Brubeck Quartet and Friends");
    list.setServerRow(0, {"Track 1", "Artist 1", "1:05", "1"}, true);
    list.setServerRow(1, {"Track 2", longArtist, QString(), "2"}, true);
    list.view.show();
    const PaintRecording recorder = list.record();

    for (int row = 0; row < 2; ++row) {
        const QList<Op> texts = rowTexts(recorder, list.rowRect(row).united(list.cellRect(row, 3)));
        QStringList shown;
        for (const Op& op : texts)
            shown << op.text;
        // The row number once, in the tile, and the position column's own
        // text, which here is the same number.
        const QString number = QString::number(row + 1);
        QCOMPARE(shown.count(number), 2);
        int inPosition = 0;
        for (const Op& op : texts)
            inPosition += op.text == number && list.cellRect(row, 3).contains(op.rect.center().toPoint());
        QCOMPARE(inPosition, 1);
        const Op title = findText(texts, QStringLiteral("Track %1").arg(row + 1));
        QCOMPARE(title.kind, Op::Text);
        QVERIFY(qAbs(title.rect.left() - 106) <= 2);

        const QRect artistCell = list.cellRect(row, 1);
        const Op artist = row == 0 ? findText(texts, QStringLiteral("Artist 1")) : Op();
        if (row == 0) {
            QCOMPARE(artist.kind, Op::Text);
            QVERIFY2(qAbs(artist.rect.left() - (artistCell.left() + 6)) <= 2,
                     qPrintable(QString::number(artist.rect.left())));
            QVERIFY(qAbs(artist.rect.center().y() - artistCell.center().y()) <= 2);
            const Op duration = findText(texts, QStringLiteral("1:05"));
            QCOMPARE(duration.kind, Op::Text);
            QVERIFY(list.cellRect(row, 2).contains(duration.rect.toRect()));
        } else {
            Op elided;
            for (const Op& op : texts) {
                if (op.text.endsWith(QChar(0x2026)))
                    elided = op;
            }
            QCOMPARE(elided.kind, Op::Text);
            QVERIFY(longArtist.startsWith(elided.text.chopped(1)));
            QVERIFY(elided.rect.right() <= artistCell.right() - 4);
        }
        // Every text of a column after the tile lies inside its column.
        for (const Op& op : texts) {
            if (op.rect.left() >= 300)
                QVERIFY2(list.cellRect(row, int(op.rect.left() - 300) / 100 + 1).contains(op.rect.toRect()),
                         qPrintable(op.text));
        }
    }
    // One framed artwork per row, in the tile.
    const QList<Op> pixmaps = recorder.ofKind(Op::Pixmap);
    QCOMPARE(pixmaps.size(), 2);
    for (const Op& op : pixmaps)
        QVERIFY(op.rect.right() < 300);
}

void TestTileDelegates::we7RowsWithoutKind_data()
{
    QTest::addColumn<bool>("playable");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("plays");
    QTest::newRow("playable") << true << 0 << true;
    QTest::newRow("not playable") << false << 0 << false;
    // Scrolled so that a text column lies where the tile's icon would.
    QTest::newRow("text column under the icon's place") << true << 1 << false;
}

// A row without a we7 kind plays from its icon when it says it is playable
// (role 59); a text column has no icon to click.
void TestTileDelegates::we7RowsWithoutKind()
{
    QFETCH(bool, playable);
    QFETCH(int, column);
    QFETCH(bool, plays);
    ServerList list(3);
    for (int row = 0; row < 3; ++row)
        list.setServerRow(row, {QStringLiteral("Item %1").arg(row), "Artist", "Album", "4"}, playable);
    if (column > 0) {
        list.view.setColumnWidth(0, 20);
        list.view.setColumnWidth(1, 200);
    }
    QVERIFY(list.showActive());
    const QPoint icon = list.playIconRect(1).center().toPoint();
    QCOMPARE(list.view.indexAt(icon), list.model.index(1, column));
    list.moveTo(icon);
    QCOMPARE(list.we7->hoverIndex(), list.model.index(1, column));

    const PaintRecording recorder = list.record();
    int icons = 0;
    for (const Op& op : recorder.ofKind(Op::Pixmap))
        icons += op.pixmapSize == QSize(38, 38) ? 1 : 0;
    QCOMPARE(icons, plays ? 1 : 0);

    QSignalSpy played(list.we7, &TileDelegate::playItem);
    list.mouse(QEvent::MouseButtonPress, icon);
    list.mouse(QEvent::MouseButtonRelease, icon);
    QCOMPARE(played.count(), plays ? 1 : 0);
    if (plays)
        QCOMPARE(played.first().first().toModelIndex(), list.model.index(1, 0));
}

void TestTileDelegates::playIconAndClicks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("itemKind");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("plays");

    QTest::newRow("we7 playable track") << int(We7) << "track" << true << true << true << true;
    QTest::newRow("we7 unplayable track") << int(We7) << "track" << false << true << true << false;
    QTest::newRow("we7 album, never unplayable") << int(We7) << "album" << false << true << true << true;
    QTest::newRow("we7 artist") << int(We7) << "artist" << true << true << true << true;
    QTest::newRow("we7 radio") << int(We7) << "radio" << true << true << true << true;
    QTest::newRow("we7 playlist is no we7 kind") << int(We7) << "playlist" << true << true << true << false;
    QTest::newRow("we7 not hovered") << int(We7) << "track" << true << false << true << false;
    QTest::newRow("we7 window not active") << int(We7) << "track" << true << true << false << false;
    QTest::newRow("deezer unplayable track plays") << int(Deezer) << "track" << false << true << true << true;
    QTest::newRow("deezer playlist") << int(Deezer) << "playlist" << true << true << true << true;
    QTest::newRow("deezer window not active") << int(Deezer) << "album" << true << true << false << true;
    QTest::newRow("deezer not hovered") << int(Deezer) << "track" << true << false << true << false;
    QTest::newRow("deezer unknown kind") << int(Deezer) << "podcast" << true << true << true << false;
}

// The icon shows where a click plays: over the artwork of the hovered row
// (we7: in an active window, for the kinds it can play). A press and a
// release on it emit playItem and leave the selection alone; any other click
// is the view's.
void TestTileDelegates::playIconAndClicks()
{
    QFETCH(int, kind);
    QFETCH(QString, itemKind);
    QFETCH(bool, playable);
    QFETCH(bool, hovered);
    QFETCH(bool, active);
    QFETCH(bool, plays);

    TileList list(Kind(kind), 3);
    for (int row = 0; row < 3; ++row)
        list.setRow(row, QStringLiteral("Item %1").arg(row), QString(), itemKind, playable);
    QWidget other;
    if (active) {
        QVERIFY(list.showActive());
    } else {
        list.view.show();
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!list.view.isActiveWindow());
    }
    const QPoint icon = list.playIconRect(1).center().toPoint();
    list.moveTo(hovered ? icon : list.rowRect(0).center());
    auto* tile = static_cast<TileDelegate*>(list.delegate);
    const bool follows = active || kind == Deezer;
    QCOMPARE(tile->hoverIndex(), follows ? list.model.index(hovered ? 1 : 0, 0) : QModelIndex());

    // The icon, at its size, centred on the artwork.
    const PaintRecording recorder = list.record();
    const QSize iconSize = kind == We7 ? QSize(38, 38) : QSize(20, 20);
    int icons = 0;
    for (const Op& op : recorder.ofKind(Op::Pixmap))
        icons += op.pixmapSize == iconSize && op.rect == list.playIconRect(1) ? 1 : 0;
    QCOMPARE(icons, plays ? 1 : 0);

    QSignalSpy played(tile, &TileDelegate::playItem);
    list.mouse(QEvent::MouseButtonPress, icon);
    list.mouse(QEvent::MouseButtonRelease, icon);
    QCOMPARE(played.count(), plays ? 1 : 0);
    if (plays)
        QCOMPARE(played.first().first().toModelIndex(), list.model.index(1, 0));
    QCOMPARE(list.view.selectionModel()->isRowSelected(1, QModelIndex()), !plays);
}

void TestTileDelegates::pressOnIconReleaseOff_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("we7") << int(We7);
    QTest::newRow("deezer") << int(Deezer);
}

// The press on the icon is taken (no selection); the release off it plays
// nothing.
void TestTileDelegates::pressOnIconReleaseOff()
{
    QFETCH(int, kind);
    TileList list(Kind(kind), 2);
    list.setRow(0, QStringLiteral("Album"), QString(), QStringLiteral("album"));
    list.setRow(1, QStringLiteral("Album"), QString(), QStringLiteral("album"));
    QVERIFY(list.showActive());
    const QPoint icon = list.playIconRect(0).center().toPoint();
    list.moveTo(icon);
    QSignalSpy played(list.delegate, SIGNAL(playItem(QModelIndex)));
    list.mouse(QEvent::MouseButtonPress, icon);
    QVERIFY(!list.view.selectionModel()->hasSelection());
    const QPoint off = list.playIconRect(0).topLeft().toPoint() - QPoint(3, 3);
    list.mouse(QEvent::MouseButtonRelease, off);
    QCOMPARE(played.count(), 0);
    // Not the icon's row either.
    list.mouse(QEvent::MouseButtonPress, icon);
    list.mouse(QEvent::MouseButtonRelease, list.playIconRect(1).center().toPoint());
    QCOMPARE(played.count(), 0);
}

void TestTileDelegates::moveRepaintsRowLeftAndEntered_data()
{
    rowBackground_data();
}

// A move into another row repaints the row left and the row entered; a move
// within a row repaints nothing; a move with a button held is not followed.
void TestTileDelegates::moveRepaintsRowLeftAndEntered()
{
    QFETCH(int, kind);
    TileList list(Kind(kind), 4);
    for (int row = 0; row < 4; ++row)
        list.setRow(row, QStringLiteral("Item %1").arg(row));
    QVERIFY(list.showActive());
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.moveTo(list.rowRect(1).center(), false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    PaintWatch watch(list.view.viewport());
    list.moveTo(list.rowRect(1).center() + QPoint(20, 1), false);
    QCoreApplication::processEvents();
    QCOMPARE(watch.paints, 0);

    list.moveTo(list.rowRect(2).center(), false);
    QTRY_VERIFY(watch.paints > 0);
    QVERIFY(watch.region.contains(list.rowRect(1)));
    QVERIFY(watch.region.contains(list.rowRect(2)));
    QVERIFY(!watch.region.intersects(list.rowRect(0)));
    QVERIFY(!watch.region.intersects(list.rowRect(3)));
    auto* tile = static_cast<TileDelegate*>(list.delegate);
    QCOMPARE(tile->hoverIndex(), list.model.index(2, 0));

    QMouseEvent drag(QEvent::MouseMove, list.rowRect(3).center(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.view.viewport(), &drag);
    QCOMPARE(tile->hoverIndex(), list.model.index(2, 0));
    tile->resetHover();
    QCOMPARE(tile->hoverIndex(), QModelIndex());
}

ORVANE_GUI_TEST_MAIN(TestTileDelegates)
#include "tst_tiledelegates.moc"
