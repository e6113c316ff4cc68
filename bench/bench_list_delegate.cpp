// Scrolls a 100,000-row, 6-column list in a 1000x700 QTableView from top to
// bottom in 20-row steps, rendering the viewport at each step, once with the
// library lists' ListViewDelegate (album separators on, one now-playing row)
// and once with Qt's default delegate on the same model, in the same run.
// Each view is timed three times, alternating; the best time of each counts.
#include "ListViewDelegate.h"
#include "client/model/ItemRoles.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>

namespace {

const int ROWS = 100000;
const int COLUMNS = 6;
const int ROW_HEIGHT = 20;
const int STEP_ROWS = 20;
const int NOW_PLAYING_ROW = 50000;

// Texts made on request, as the library's query models give them; albums of
// 12 tracks.
class TrackModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : ROWS; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : COLUMNS; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int row = index.row();
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case 0: return row;
            case 1: return QStringLiteral("Track title number %1").arg(row);
            case 2: return QStringLiteral("Artist %1").arg(row / 120);
            case 3: return QStringLiteral("Album %1").arg(row / 12);
            case 4: return QStringLiteral("%1:%2").arg(row % 9 + 2).arg(row % 60, 2, 10, QChar('0'));
            default: return QStringLiteral("Genre %1").arg(row % 17);
            }
        case ItemRoles::GroupRole:
            return row / 12;
        case ItemRoles::NowPlayingRole:
            return row == NOW_PLAYING_ROW;
        default:
            return QVariant();
        }
    }
};

void setUp(QTableView& view, QAbstractItemModel* model)
{
    view.setModel(model);
    view.setShowGrid(false);
    view.verticalHeader()->hide();
    view.verticalHeader()->setMinimumSectionSize(0);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    view.horizontalHeader()->setDefaultSectionSize(160);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.resize(1000, 700);
    view.show();
    view.selectRow(3);
    QCoreApplication::processEvents();
}

// Seconds to scroll the whole list and render every step.
double scrollThrough(QTableView& view, QImage& frame, int steps)
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    QElapsedTimer timer;
    timer.start();
    for (int step = 0; step < steps; ++step) {
        bar->setValue(step * STEP_ROWS * ROW_HEIGHT);
        view.viewport()->render(&frame);
    }
    return timer.nsecsElapsed() / 1e9;
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TrackModel model;
    QTableView ours;
    QTableView plain;
    setUp(ours, &model);
    setUp(plain, &model);
    auto* delegate = new ListViewDelegate(&ours, &ours);
    delegate->setAlbumSeparatorsVisible(true);
    ours.setItemDelegate(delegate);

    const int steps = (ROWS * ROW_HEIGHT - ours.viewport()->height()) / (STEP_ROWS * ROW_HEIGHT) + 1;
    QImage frame(ours.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    double reference = 1e9;
    for (int round = 0; round < 3; ++round) {
        best = std::min(best, scrollThrough(ours, frame, steps));
        reference = std::min(reference, scrollThrough(plain, frame, steps));
    }
    std::printf("%d rows x %d columns, %d steps of %d rows, 1000x700 view\n", ROWS, COLUMNS, steps, STEP_ROWS);
    std::printf("ListViewDelegate: %.3f s, %.2f ms a frame\n", best, best * 1000 / steps);
    std::printf("default delegate: %.3f s, %.2f ms a frame\n", reference, reference * 1000 / steps);
    std::printf("RATIO list_delegate_scroll %.3f\n", reference / best);
    return 0;
}
