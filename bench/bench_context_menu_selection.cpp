// A right click on the cover of a 20,000-track playlist (the whole-group
// flag: every row of the list joins the selection) through the library
// controller, from the click until the context menu is about to open,
// beside one QItemSelectionModel::select of the same rows gathered into a
// single QItemSelection (a range per row, as the rows are taken one by
// one), on the same view, in the same run, offscreen. Before each run the
// view's selection is cleared; best of RUNS, taken in turns.
//
//   bench_context_menu_selection
#include "DCController.h"
#include "ListView.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "TracksListProxyController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

const int TRACKS = 20000;
const int RUNS = 15;

// The rows a selection holds, counted by its ranges (selectedRows() asks
// every range for every row).
int selectedRowCount(const QItemSelectionModel* selection)
{
    int rows = 0;
    for (const QItemSelectionRange& range : selection->selection())
        rows += range.height();
    return rows;
}

// The playlist page's kind of view controller over rows of the bench's own.
class BenchPlaylistController : public TracksListProxyController
{
public:
    BenchPlaylistController(DCController* controller, QAbstractItemModel* rows)
        : TracksListProxyController(controller)
        , m_rows(rows)
    {
    }
    QAbstractItemModel* model() const override { return m_rows; }
    int defaultView() const override { return DCController::ImageColumnMode; }
    bool canQueue(const QModelIndex&) const override { return true; }

private:
    QAbstractItemModel* m_rows;
};

// Stops the clock where the menu would open, and opens none.
class BenchMenuSeam : public ShellPieces
{
public:
    QAction* runMenu(QMenu*, const QPoint&) override
    {
        elapsedMs = clock.nsecsElapsed() / 1e6;
        return nullptr;
    }
    QElapsedTimer clock;
    double elapsedMs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Settings::initWithIni(folder.filePath(QStringLiteral("settings.ini")));

    QStandardItemModel rows(TRACKS, 4);
    for (int row = 0; row < TRACKS; ++row) {
        for (int column = 0; column < 4; ++column)
            rows.setData(rows.index(row, column), column == 0 ? QVariant(row + 1)
                                                              : QVariant(QStringLiteral("Track %1").arg(row)));
    }

    DCController controller;
    controller.setController(new BenchPlaylistController(&controller, &rows));
    QStackedWidget* stack = controller.widget();
    stack->resize(1000, 700);
    stack->show();
    QCoreApplication::processEvents();
    ListView* view = controller.imageColumnView();
    QItemSelectionModel* selection = view->selectionModel();
    BenchMenuSeam seam;
    ShellPieces::setInstance(&seam);

    double best = std::numeric_limits<double>::max();
    double bestReference = best;
    int selectedOurs = 0, selectedReference = 0;
    for (int run = 0; run < RUNS; ++run) {
        selection->clear();
        QCoreApplication::processEvents();
        seam.clock.start();
        // The cover's right click opens the menu with the whole-group flag,
        // as the grouped list's cover area does.
        controller.onViewContextMenuListViewImage(QPoint(10, 10), rows.index(TRACKS / 2, 1));
        best = qMin(best, seam.elapsedMs);
        selectedOurs = selectedRowCount(selection);

        selection->clear();
        QCoreApplication::processEvents();
        const QItemSelection gathered(rows.index(0, 0), rows.index(TRACKS - 1, 0));
        QElapsedTimer clock;
        clock.start();
        selection->select(gathered, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        bestReference = qMin(bestReference, clock.nsecsElapsed() / 1e6);
        selectedReference = selectedRowCount(selection);
    }
    ShellPieces::setInstance(nullptr);

    std::printf("right click on a %d-track playlist's cover, up to the menu: %.3f ms (%d rows selected)\n",
                TRACKS, best, selectedOurs);
    std::printf("one select of the same rows as a single QItemSelection: %.3f ms (%d rows selected)\n",
                bestReference, selectedReference);
    std::printf("RATIO context_menu_selection %.3f\n", bestReference / best);
    return selectedOurs == TRACKS && selectedReference == TRACKS ? 0 : 1;
}
