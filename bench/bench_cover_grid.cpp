// The cover grid beside a QListView in icon mode (grid 188 x 228, the same
// 160 x 160 pixmaps as decorations) on one QStandardItemModel of 2,000 rows,
// offscreen, in the same run:
//   bind      setModel to the first frame of the viewport (best of three);
//   scroll    top to bottom in 100 px steps, the viewport rendered each step
//             (the grid's covers asked for their artwork at every step, as
//             after a pause);
//   paging    a model fetching 100 rows at a time, scrolled to the bottom
//             and rendered until it holds 2,000 rows.
// Artwork is given at once (a compiled-in picture). Prints peak RSS.
//
//   bench_cover_grid
#include "ClientResources.h"
#include "GridView.h"
#include "client/model/ItemRoles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

const int ROWS = 2000;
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
    explicit PagingModel(const QPixmap& picture)
        : m_picture(picture)
    {
        fetchMore(QModelIndex());
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && rowCount() < ROWS;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid())
            return;
        QList<QStandardItem*> rows;
        const int first = rowCount();
        const int last = qMin(first + PAGE, ROWS);
        for (int i = first; i < last; ++i)
            rows << makeRow(i, m_picture);
        // One insertion of a page, as a model reading from a database does.
        invisibleRootItem()->appendRows(rows);
    }

private:
    QPixmap m_picture;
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

void frame(QAbstractScrollArea* view)
{
    QCoreApplication::processEvents();
    view->viewport()->grab();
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
};

Figures measure(const std::function<QAbstractScrollArea*()>& make,
                const std::function<void(QAbstractScrollArea*, QAbstractItemModel*)>& bind,
                const std::function<void(QAbstractScrollArea*)>& afterStep, QStandardItemModel& model,
                const QPixmap& picture)
{
    Figures figures;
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

    PagingModel paging(picture);
    QAbstractScrollArea* view = make();
    view->resize(VIEW_SIZE);
    view->show();
    bind(view, &paging);
    frame(view);
    QElapsedTimer clock;
    clock.start();
    while (paging.rowCount() < ROWS) {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        frame(view);
    }
    figures.paging = ms(clock);
    delete view;
    QCoreApplication::processEvents();
    return figures;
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
    QStandardItemModel model;
    for (int i = 0; i < ROWS; ++i)
        model.appendRow(makeRow(i, picture));
    std::printf("RSS with the model: %s\n", qPrintable(status("VmRSS:")));

    const Figures grid = measure(
        [] { return new GridView(nullptr, false, true); },
        [](QAbstractScrollArea* view, QAbstractItemModel* m) { static_cast<GridView*>(view)->setModel(m); },
        [](QAbstractScrollArea* view) { QMetaObject::invokeMethod(view, "loadArtwork"); }, model, picture);
    std::printf("peak RSS after the grid (VmHWM): %s\n", qPrintable(status("VmHWM:")));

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
    std::printf("peak RSS after both (VmHWM): %s\n", qPrintable(status("VmHWM:")));

    std::printf("bind to first frame: grid %.1f ms, QListView %.1f ms\n", grid.bind, list.bind);
    std::printf("scroll, %d and %d steps of 100 px: grid %.1f ms, QListView %.1f ms\n", grid.steps,
                list.steps, grid.scroll, list.scroll);
    std::printf("paging to %d rows by %d: grid %.1f ms, QListView %.1f ms\n", ROWS, PAGE, grid.paging,
                list.paging);
    std::printf("RATIO cover_grid_bind %.3f\n", list.bind / grid.bind);
    std::printf("RATIO cover_grid_scroll %.3f\n", (list.scroll / list.steps) / (grid.scroll / grid.steps));
    std::printf("RATIO cover_grid_paging %.3f\n", list.paging / grid.paging);
    return 0;
}
