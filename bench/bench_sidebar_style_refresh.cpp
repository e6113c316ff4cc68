// One style re-evaluation of a side bar of 200 rows (two open sections of 99
// rows under their headings) inside a window that carries the client's
// application sheet, as the main window does, beside style()->unpolish and
// polish of the same 200 labels, in the same run, offscreen. Between runs
// the selection moves to another row, so every run has a property change to
// show. Each figure includes the posted layout requests that follow; best of
// 15, taken in turns.
//
//   bench_sidebar_style_refresh
#include "ClientResources.h"
#include "SideBar.h"
#include "SideBarEntry.h"
#include "SideBarLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

const int SECTIONS = 2;
const int ROWS_PER_SECTION = 99;
const int RUNS = 15;

QString clientSheet()
{
    QFile file(QStringLiteral(":/css/style.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initClientResources();
    const QString sheet = clientSheet();
    if (sheet.isEmpty()) {
        std::fprintf(stderr, "the client's style sheet is missing\n");
        return 1;
    }
    app.setStyleSheet(sheet);

    QWidget window;
    window.setStyleSheet(sheet);
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new SideBar(nullptr);
    layout->addWidget(bar);
    QList<SideBarEntry*> rows;
    QList<SideBarLabel*> labels;
    for (int s = 0; s < SECTIONS; ++s) {
        SideBarEntry* heading = bar->addTopLevelMenu(QStringLiteral("Section %1").arg(s + 1));
        labels << heading->label();
        for (int r = 0; r < ROWS_PER_SECTION; ++r) {
            SideBarEntry* row = bar->addChildLabel(heading, QStringLiteral("Playlist %1").arg(r + 1));
            rows << row;
            labels << row->label();
        }
        heading->setIsOpen(1);
    }
    window.resize(300, 8000);
    window.show();
    bar->unselectAll(true);
    QCoreApplication::processEvents();

    double best = std::numeric_limits<double>::max();
    double bestReference = best;
    int next = 0;
    for (int run = 0; run < RUNS; ++run) {
        SideBarEntry* row = rows.at(next++ % rows.size());
        // Ours: the selection as a click makes it, then the re-evaluation
        // the limiter would run.
        bar->unselectAll(false);
        row->setIsSelected(true);
        best = qMin(best, timeMs([bar]() { QMetaObject::invokeMethod(bar, "onRefreshStyle"); }));

        row = rows.at(next++ % rows.size());
        bar->unselectAll(false);
        row->setIsSelected(true);
        bestReference = qMin(bestReference, timeMs([&labels]() {
            for (SideBarLabel* label : labels) {
                label->style()->unpolish(label);
                label->style()->polish(label);
            }
        }));
    }

    std::printf("side bar of %d rows: one style re-evaluation %.3f ms\n", int(labels.size()), best);
    std::printf("unpolish and polish of the same %d labels: %.3f ms\n", int(labels.size()), bestReference);
    std::printf("RATIO sidebar_style_refresh %.3f\n", bestReference / best);
    return 0;
}
