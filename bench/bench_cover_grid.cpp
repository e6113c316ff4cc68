// The cover grid beside a QListView in icon mode (grid 188 x 228, the same
// 160 x 160 pixmaps as decorations) on a QStandardItemModel of 2,000 and one
// of 20,000 rows (or the sizes given), offscreen, in the same run:
//   bind      setModel to the first frame of the viewport (best of three);
//   scroll    top to bottom in 100 px steps, the viewport rendered each step
//             (the grid's covers asked for their artwork at every step, as
//             after a pause);
//   paging    a model fetching 100 rows at a time, scrolled to the bottom
//             and rendered until it holds as many rows.
// Artwork is given at once (a compiled-in picture). A frame is the viewport
// rendered into one image kept for the run, so that the figures hold the
// painting and not the first touch of a fresh image's memory. Prints the
// peak RSS (VmHWM, reset before each view) beside the RSS of the model alone.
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

struct Figures
{
    double bind = std::numeric_limits<double>::max();
    double scroll = 0;
    double paging = 0;
    int steps = 0;
    QString peakRss;
};

Figures measure(const std::function<QAbstractScrollArea*()>& make,
                const std::function<void(QAbstractScrollArea*, QAbstractItemModel*)>& bind,
                const std::function<void(QAbstractScrollArea*)>& afterStep, QStandardItemModel& model,
                const QPixmap& picture)
{
    Figures figures;
    resetPeakRss();
    for (int round = 0; round < 3; ++round) {
        QAbstractScrollArea* view = make();
        view->resize(VIEW_SIZE);
        view->show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        bind(view, &model);
        frame(view);
        figures.bind = qMin(figures.bind, ms(clock));
        if (round == 2) {
            QScrollBar* bar = view->verticalScrollBar();
            clock.start();
            for (int value = 0;; value = qMin(value + 100, bar->maximum())) {
                bar->setValue(value);
                afterStep(view);
                frame(view);
                ++figures.steps;
                if (value == bar->maximum())
                    break;
            }
            figures.scroll = ms(clock);
        }
        delete view;
        QCoreApplication::processEvents();
    }

    PagingModel paging(picture, model.rowCount());
    QAbstractScrollArea* view = make();
    view->resize(VIEW_SIZE);
    view->show();
    bind(view, &paging);
    frame(view);
    QElapsedTimer clock;
    clock.start();
    while (paging.rowCount() < model.rowCount()) {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        frame(view);
    }
    figures.paging = ms(clock);
    delete view;
    QCoreApplication::processEvents();
    figures.peakRss = status("VmHWM:");
    return figures;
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

    const Figures grid = measure(
        [] { return new GridView(nullptr, false, true); },
        [](QAbstractScrollArea* view, QAbstractItemModel* m) { static_cast<GridView*>(view)->setModel(m); },
        [](QAbstractScrollArea* view) { QMetaObject::invokeMethod(view, "loadArtwork"); }, model, picture);

    const Figures list = measure(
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
        [](QAbstractScrollArea* view, QAbstractItemModel* m) { static_cast<QListView*>(view)->setModel(m); },
        [](QAbstractScrollArea*) {}, model, picture);

    std::printf("%d rows: peak RSS (VmHWM) with the grid %s, with the QListView %s\n", rows,
                qPrintable(grid.peakRss), qPrintable(list.peakRss));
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
