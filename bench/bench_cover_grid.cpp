// The cover grid beside a QListView in icon mode (grid 188 x 228, the same
// 160 x 160 pixmaps as decorations) on a QStandardItemModel of 2,000 and one
// of 20,000 rows (or the sizes given), offscreen, in the same run:
//   bind      setModel to the first frame of the viewport;
//   scroll    top to bottom in 100 px steps, the viewport rendered each step
//             (the grid's covers asked for their artwork at every step, as
//             after a pause);
//   paging    a model fetching 100 rows at a time, scrolled to the bottom
//             and rendered until it holds as many rows.
// Each view first gets one untimed pass (the one measured first would pay
// the program's warm-up), then three rounds of the three measures, the two
// views in turn; each figure is the best of its three. Artwork is given at
// once (a compiled-in picture). A frame is the viewport rendered into one
// image kept for the run, so that the figures hold the painting and not the
// first touch of a fresh image's memory. Prints the peak RSS (VmHWM, reset
// before each view's round) beside the RSS of the model alone.
// RATIO lines per size, and without a size the lower of the two.
//
//   bench_cover_grid [ROWS...]
#include "ClientResources.h"
#include "GridView.h"
#include "client/model/ItemRoles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

const int PAGE = 100;
// Rounds of each measure, the two views in turn; each figure is the best.
const int ROUNDS = 3;
const QSize VIEW_SIZE(830, 700);
const QString ARTWORK = QStringLiteral(":/icons/default-artwork");

QStandardItem* makeRow(int i, const QPixmap& picture)
{
    auto* item = new QStandardItem(QStringLiteral("Album %1").arg(i));
    item->setData(QStringLiteral("Album %1").arg(i), ItemRoles::FirstLineRole);
    item->setData(QStringLiteral("Artist %1").arg(i % 97), ItemRoles::SecondLineRole);
    item->setData(ARTWORK, ItemRoles::ArtworkIdRole);
    item->setData(picture, Qt::DecorationRole);
    return item;
}

class PagingModel : public QStandardItemModel
{
public:
    PagingModel(const QPixmap& picture, int rows)
        : m_picture(picture)
        , m_rows(rows)
    {
        fetchMore(QModelIndex());
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && rowCount() < m_rows;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid())
            return;
        QList<QStandardItem*> rows;
        const int first = rowCount();
        const int last = qMin(first + PAGE, m_rows);
        for (int i = first; i < last; ++i)
            rows << makeRow(i, m_picture);
        // One insertion of a page, as a model reading from a database does.
        invisibleRootItem()->appendRows(rows);
    }

private:
    QPixmap m_picture;
    int m_rows;
};

QString status(const char* key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(int(qstrlen(key))).trimmed());
    }
    return QStringLiteral("?");
}

// Peak RSS from here on (Linux: 5 in clear_refs resets VmHWM).
void resetPeakRss()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

QImage& frameImage()
{
    static QImage image;
    return image;
}

void frame(QAbstractScrollArea* view)
{
    QCoreApplication::processEvents();
    QImage& image = frameImage();
    if (image.size() != view->viewport()->size()) {
        image = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    }
    view->viewport()->render(&image);
}

double ms(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// How one kind of view is made, bound to a model and stepped.
struct ViewKind
{
    std::function<QAbstractScrollArea*()> make;
    std::function<void(QAbstractScrollArea*, QAbstractItemModel*)> bind;
    std::function<void(QAbstractScrollArea*)> afterStep;
};

QAbstractScrollArea* shownView(const ViewKind& kind)
{
    QAbstractScrollArea* view = kind.make();
    view->resize(VIEW_SIZE);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void dropView(QAbstractScrollArea* view)
{
    delete view;
    QCoreApplication::processEvents();
}

// One untimed pass of a view over the model: bound, a frame, a few scroll
// steps. Whichever view is measured first would otherwise pay the program's
// warm-up (fonts, glyph and pixmap caches, style and first paint paths) in
// its bind.
void warmUp(const ViewKind& kind, QStandardItemModel& model)
{
    QAbstractScrollArea* view = shownView(kind);
    kind.bind(view, &model);
    frame(view);
    QScrollBar* bar = view->verticalScrollBar();
    for (int step = 0; step < 10; ++step) {
        bar->setValue(qMin(bar->value() + 100, bar->maximum()));
        kind.afterStep(view);
        frame(view);
    }
    dropView(view);
}

double bindOnce(const ViewKind& kind, QStandardItemModel& model)
{
    QAbstractScrollArea* view = shownView(kind);
    QElapsedTimer clock;
    clock.start();
    kind.bind(view, &model);
    frame(view);
    const double time = ms(clock);
    dropView(view);
    return time;
}

// Milliseconds per step from top to bottom.
double scrollOnce(const ViewKind& kind, QStandardItemModel& model, int* steps)
{
    QAbstractScrollArea* view = shownView(kind);
    kind.bind(view, &model);
    frame(view);
    QScrollBar* bar = view->verticalScrollBar();
    *steps = 0;
    QElapsedTimer clock;
    clock.start();
    for (int value = 0;; value = qMin(value + 100, bar->maximum())) {
        bar->setValue(value);
        kind.afterStep(view);
        frame(view);
        ++*steps;
        if (value == bar->maximum())
            break;
    }
    const double time = ms(clock);
    dropView(view);
    return time;
}

double pagingOnce(const ViewKind& kind, const QPixmap& picture, int rows)
{
    PagingModel paging(picture, rows);
    QAbstractScrollArea* view = shownView(kind);
    kind.bind(view, &paging);
    frame(view);
    QElapsedTimer clock;
    clock.start();
    while (paging.rowCount() < rows) {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        frame(view);
    }
    const double time = ms(clock);
    dropView(view);
    return time;
}

long peakRssKb()
{
    return status("VmHWM:").split(QLatin1Char(' ')).value(0).toLong();
}

struct Figures
{
    double bind = std::numeric_limits<double>::max();
    double scroll = std::numeric_limits<double>::max();
    double paging = std::numeric_limits<double>::max();
    int steps = 0;
    long peakRssKb = 0;
};

// One round of each measure for one view, its peak RSS (reset before it)
// kept; each figure is the best of the rounds.
void measureRound(const ViewKind& kind, QStandardItemModel& model, const QPixmap& picture,
                  Figures& figures)
{
    resetPeakRss();
    figures.bind = qMin(figures.bind, bindOnce(kind, model));
    figures.scroll = qMin(figures.scroll, scrollOnce(kind, model, &figures.steps));
    figures.paging = qMin(figures.paging, pagingOnce(kind, picture, model.rowCount()));
    figures.peakRssKb = std::max(figures.peakRssKb, peakRssKb());
}

struct Ratios
{
    double bind;
    double scroll;
    double paging;
};

Ratios measureSize(int rows, const QPixmap& picture)
{
    QStandardItemModel model;
    for (int i = 0; i < rows; ++i)
        model.appendRow(makeRow(i, picture));
    QCoreApplication::processEvents();
    resetPeakRss();
    std::printf("%d rows: RSS with the model %s\n", rows, qPrintable(status("VmRSS:")));

    const ViewKind gridKind {
        [] { return new GridView(nullptr, false, true); },
        [](QAbstractScrollArea* view, QAbstractItemModel* m) {
            static_cast<GridView*>(view)->setModel(m);
        },
        [](QAbstractScrollArea* view) { QMetaObject::invokeMethod(view, "loadArtwork"); }};
    const ViewKind listKind {
        [] {
            auto* view = new QListView;
            view->setViewMode(QListView::IconMode);
            view->setMovement(QListView::Static);
            view->setResizeMode(QListView::Adjust);
            view->setGridSize(QSize(188, 228));
            view->setIconSize(QSize(160, 160));
            view->setUniformItemSizes(true);
            return view;
        },
        [](QAbstractScrollArea* view, QAbstractItemModel* m) {
            static_cast<QListView*>(view)->setModel(m);
        },
        [](QAbstractScrollArea*) {}};

    // Both views warmed up alike before either is timed, then measured in
    // turn, round after round, so that both see the same load.
    warmUp(gridKind, model);
    warmUp(listKind, model);
    Figures grid;
    Figures list;
    for (int round = 0; round < ROUNDS; ++round) {
        measureRound(gridKind, model, picture, grid);
        measureRound(listKind, model, picture, list);
    }

    std::printf("%d rows: peak RSS (VmHWM) with the grid %ld kB, with the QListView %ld kB\n", rows,
                grid.peakRssKb, list.peakRssKb);
    std::printf("%d rows: bind to first frame: grid %.2f ms, QListView %.2f ms\n", rows, grid.bind,
                list.bind);
    std::printf("%d rows: scroll, %d and %d steps of 100 px: grid %.1f ms, QListView %.1f ms\n", rows,
                grid.steps, list.steps, grid.scroll, list.scroll);
    std::printf("%d rows: paging by %d: grid %.1f ms, QListView %.1f ms\n", rows, PAGE, grid.paging,
                list.paging);
    return {list.bind / grid.bind, (list.scroll / list.steps) / (grid.scroll / grid.steps),
            list.paging / grid.paging};
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initClientResources();
    const QPixmap picture(ARTWORK);
    if (picture.isNull())
        qFatal("no artwork picture");
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {2000, 20000};

    std::map<std::string, double> lowest;
    std::vector<std::pair<std::string, double>> lines;
    for (int rows : sizes) {
        const Ratios ratios = measureSize(rows, picture);
        for (const auto& [name, value] :
             {std::make_pair(std::string("cover_grid_bind"), ratios.bind),
              std::make_pair(std::string("cover_grid_scroll"), ratios.scroll),
              std::make_pair(std::string("cover_grid_paging"), ratios.paging)}) {
            lines.emplace_back(name + "_" + std::to_string(rows), value);
            const auto at = lowest.find(name);
            lowest[name] = at == lowest.end() ? value : std::min(at->second, value);
        }
    }
    for (const auto& [name, value] : lines)
        std::printf("RATIO %s %.3f\n", name.c_str(), value);
    for (const char* name : {"cover_grid_bind", "cover_grid_scroll", "cover_grid_paging"})
        std::printf("RATIO %s %.3f\n", name, lowest[name]);
    return 0;
}
