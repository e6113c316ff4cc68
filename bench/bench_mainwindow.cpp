// The main window on make_library.py's 100,000-track library as its
// replica (a master of this process, no network): from building the window
// (the application style and style sheet as at start-up, "Tracks" chosen)
// to the first painted rows of the tracks view, then scrolling that view
// from top to bottom a page at a time, each page painted. Beside it, in the
// same run: a plain QTableView under the same style sheet over a
// QSqlQueryModel of the tracks model's SQL, fetched to the end, the size of
// the window's tracks view, timed the same way. Run under a display (Xvfb:
// xvfb-run -a -s "-screen 0 1600x1000x24"); peak RSS (VmHWM) of each part.
//
//   bench_mainwindow [LIBRARY]
//
// To profile the window's scroll: ORVANE_BENCH_PERF_SPAN=scroll and
// ORVANE_BENCH_PERF_CTL=<fifo of `perf record --delay=-1 --control=fifo:...`>;
// ORVANE_BENCH_PERF_SPAN=first_paint for the window's span up to its first
// paint (with `perf stat`, its cycles apart from the time the scheduler
// gave other processes).
//
// With BENCH_MAINWINDOW_FIRST_PAINT_ONLY set in the environment it stops
// after the window's first paint, for a profile of that span alone.
//
// Before either side is timed, one small label is shown and painted and the
// SQLite driver loaded: the display connection and the libraries it loads at
// the first shown window (GL, xcb), the font database and the driver are
// costs of the process, paid once by whichever side runs first. Warmed up
// front, each side measures its own work. Under callgrind started with
// --instr-atstart=no only the window's span, from building it to its first
// paint, is counted.
#include "BenchMemory.h"
#include "BenchPerfSpan.h"
#include "BenchReplica.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"
#include "Discovery.h"
#include "DropDownMenuScene.h"
#include "GridView.h"
#include "ListView.h"
#include "MainWindowTestSupport.h"
#include "NodeFactory.h"
#include "RecordingNode.h"
#include "Style.h"
#include "services/ServiceSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Notes the end of the first paint of a viewport that shows rows: the
// paint is run from here, then timed.
class BenchFirstPaint : public QObject
{
public:
    BenchFirstPaint(QWidget* viewport, std::function<bool()> hasRows, const QElapsedTimer& clock)
        : m_hasRows(std::move(hasRows))
        , m_clock(clock)
    {
        viewport->installEventFilter(this);
    }
    qint64 paintedAt = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || paintedAt >= 0 || !m_hasRows())
            return false;
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        paintedAt = m_clock.elapsed();
        return true;
    }

private:
    std::function<bool()> m_hasRows;
    const QElapsedTimer& m_clock;
};

struct BenchScroll
{
    double totalMs = 0;
    double worstMs = 0;
    // The page time that 99% of the pages stay within: the worst page of a
    // loaded machine is often one the scheduler took the core from.
    double p99Ms = 0;
    int steps = 0;
};

// From top to bottom a page at a time, each page painted at once.
BenchScroll benchScrollThrough(QAbstractScrollArea* view)
{
    BenchScroll result;
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    std::vector<double> pages;
    QElapsedTimer total;
    total.start();
    while (bar->value() < bar->maximum()) {
        QElapsedTimer step;
        step.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        view->viewport()->repaint();
        pages.push_back(step.nsecsElapsed() / 1e6);
    }
    result.totalMs = total.nsecsElapsed() / 1e6;
    result.steps = int(pages.size());
    if (!pages.empty()) {
        std::sort(pages.begin(), pages.end());
        result.worstMs = pages.back();
        result.p99Ms = pages[std::min(pages.size() - 1, pages.size() * 99 / 100)];
    }
    return result;
}

// Until the condition holds, the events of the application running.
void benchWaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition()) {
        if (limit.elapsed() > 600000)
            qFatal("bench_mainwindow: gave up waiting");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The integrity checks run on the connections SQLite opens from the
// window's construction to its first paint: the window's opening of its
// replica should check the file once.
int benchIntegrityChecks = 0;

int benchCountIntegrityCheck(unsigned, void*, void* statement, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::strstr(sql, "integrity_check"))
        ++benchIntegrityChecks;
    return 0;
}

int benchTraceConnection(sqlite3* connection, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, benchCountIntegrityCheck, nullptr);
    return SQLITE_OK;
}

const char* const BENCH_MAINWINDOW_TRACKS_SQL
    = "SELECT t.id, t.title, t.duration, al.title, pr.name, t.image_id, t.position, t.album FROM track t "
      "LEFT JOIN album al ON al.id = t.album LEFT JOIN artist pr ON pr.id = t.performer WHERE t.sourceMask &%1";

// The process's one-time costs, paid before either side is timed: a label
// shown and painted (display connection, its libraries, fonts) and the
// SQLite driver loaded.
void benchWarmUp()
{
    {
        QLabel label(QStringLiteral("Orvane"));
        label.resize(200, 40);
        QElapsedTimer clock;
        clock.start();
        BenchFirstPaint painted(&label, [] { return true; }, clock);
        label.show();
        benchWaitFor([&painted] { return painted.paintedAt >= 0; });
    }
    QCoreApplication::processEvents();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchwarmup"));
        if (!db.isValid())
            qFatal("no SQLite driver");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchwarmup"));
}

// The check the window's opening of its replica runs, on its own with the
// same page cache: a part of the window's first paint the reference has no
// counterpart for.
qint64 benchIntegrityCheckMs(const QString& library)
{
    qint64 ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchcheck"));
        db.setDatabaseName(library);
        if (!db.open())
            qFatal("cannot open the library");
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA cache_size=%1")
                       .arg(Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::PAGE_CACHE)));
        QElapsedTimer clock;
        clock.start();
        if (!query.exec(QStringLiteral("PRAGMA integrity_check(1);")) || !query.next()
            || query.value(0).toString() != QLatin1String("ok"))
            qFatal("the library fails its integrity check");
        ms = clock.elapsed();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchcheck"));
    return ms;
}

void benchLine(const char* what, qint64 firstPaintMs, const BenchScroll& scroll, int rows)
{
    std::printf("%-10s first paint %7lld ms  scroll %8.1f ms in %d pages (worst %.2f ms, 99%% within %.2f ms)  "
                "rows %d  peak RSS %.0f MiB\n",
                what, static_cast<long long>(firstPaintMs), scroll.totalMs, scroll.steps, scroll.worstMs,
                scroll.p99Ms, rows, mib(statusBytes("VmHWM:")));
}

}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setStyle(new Style);
    const QString library = home.filePath(QStringLiteral("library.db"));
    makeBenchLibrary(library, argc, argv);
    QFile sheetFile(QStringLiteral(":/css/style.css"));
    if (!sheetFile.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("no style sheet");
    const QString sheet = QString::fromUtf8(sheetFile.readAll());

    using namespace Settings;
    QTemporaryDir replicaDir;
    MainWindowTest::initSettings(replicaDir.path());
    for (const Key& host : {TUNEIN_HOST, TUNEIN_SECURE_HOST, WE7_HOST, WE7_SECURE_HOST, DEEZER_HOST,
                            DEEZER_SIGNIN_HOST})
        setValue<QString>(SECTION_SERVICES + host, "127.0.0.1:1");
    setValue<QString>(SECTION_SERVICES + INTERNET_CHECK_URL, "http://127.0.0.1:1/");
    MainWindowTest::RecordingPieces pieces;
    ShellPieces::setInstance(&pieces);
    Discovery::setNetworkless(true);
    if (!QFile::copy(library, dbFilePath()))
        qFatal("cannot copy the library");
    // The master answers the user's source mask and nothing else: the
    // replica stays as it is.
    QList<RecordingNode::Call> calls;
    QElapsedTimer nodeClock;
    nodeClock.start();
    QSharedPointer<RecordingNode> master(new RecordingNode(QStringLiteral("Master"), &calls, &nodeClock));
    master->nodeType = QStringLiteral("pellor");
    master->flags = QStringList {QStringLiteral("master")};
    master->answer(QStringLiteral("sourceMaskForUser"), benchSourceMask());
    benchWarmUp();
    resetPeakRss();

    // Ours: the window, "Tracks", the first rows painted.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(benchTraceConnection));
    QElapsedTimer clock;
    BenchPerfSpan firstPaintPerf("first_paint");
    CALLGRIND_START_INSTRUMENTATION;
    firstPaintPerf.enable();
    clock.start();
    DCMainWindow* window = DCMainWindow::instance();
    app.setStyleSheet(sheet);
    window->setStyleSheet(sheet);
    window->resize(1400, 900);
    const qint64 builtAt = clock.elapsed();
    NodeFactory::instance()->addNode(master);
    DCController* controller = window->controller();
    benchWaitFor([controller] { return controller->haveValidDb(); });
    const qint64 openedAt = clock.elapsed();
    window->privatePart()->navigationScene->setSelected(QStringLiteral("Tracks"));
    window->privatePart()->processMenu(QStringLiteral("Tracks"));
    ListView* ours = controller->listView();
    if (controller->viewMode() != DCController::ListMode)
        qFatal("the tracks are not in the list view");
    const qint64 chosenAt = clock.elapsed();
    BenchFirstPaint oursPainted(ours->viewport(),
                                [ours] { return ours->model() && ours->model()->rowCount() > 0; }, clock);
    benchWaitFor([&oursPainted] { return oursPainted.paintedAt >= 0; });
    const qint64 oursFirst = oursPainted.paintedAt;
    firstPaintPerf.disable();
    CALLGRIND_STOP_INSTRUMENTATION;
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(benchTraceConnection));
    // For a profile of the span up to the first paint alone.
    if (qEnvironmentVariableIsSet("BENCH_MAINWINDOW_FIRST_PAINT_ONLY")) {
        std::printf("window     first paint %7lld ms; window built and styled %lld ms, replica open %lld ms, "
                    "\"Tracks\" chosen %lld ms\n",
                    static_cast<long long>(oursFirst), static_cast<long long>(builtAt),
                    static_cast<long long>(openedAt), static_cast<long long>(chosenAt));
        std::fflush(stdout);
        std::_Exit(0);
    }
    QCoreApplication::processEvents();
    BenchScroll oursScroll;
    {
        BenchPerfSpan perf("scroll");
        perf.enable();
        oursScroll = benchScrollThrough(ours);
        perf.disable();
    }
    const int oursRows = ours->model()->rowCount();
    const QSize viewSize = ours->size();
    benchLine("window", oursFirst, oursScroll, oursRows);
    std::printf("           window built and styled %lld ms, replica open %lld ms, \"Tracks\" chosen %lld ms, "
                "integrity checks run %d\n",
                static_cast<long long>(builtAt), static_cast<long long>(openedAt),
                static_cast<long long>(chosenAt), benchIntegrityChecks);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetPeakRss();

    // The reference: a table over the same SQL, fetched to the end.
    clock.restart();
    int referenceRows = 0;
    qint64 referenceFirst = 0;
    BenchScroll referenceScroll;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchreference"));
        db.setDatabaseName(library);
        if (!db.open())
            qFatal("cannot open the library");
        QSqlQueryModel model;
        model.setQuery(QString::fromLatin1(BENCH_MAINWINDOW_TRACKS_SQL).arg(benchSourceMask()), db);
        while (model.canFetchMore())
            model.fetchMore();
        QTableView table;
        table.setStyleSheet(sheet);
        table.setModel(&model);
        table.resize(viewSize);
        BenchFirstPaint referencePainted(table.viewport(), [&model] { return model.rowCount() > 0; }, clock);
        table.show();
        benchWaitFor([&referencePainted] { return referencePainted.paintedAt >= 0; });
        referenceFirst = referencePainted.paintedAt;
        QCoreApplication::processEvents();
        referenceScroll = benchScrollThrough(&table);
        referenceRows = model.rowCount();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchreference"));
    benchLine("reference", referenceFirst, referenceScroll, referenceRows);
    const qint64 checkMs = benchIntegrityCheckMs(library);
    std::printf("           the replica's integrity check alone (the window's opening runs it) %lld ms\n",
                static_cast<long long>(checkMs));

    std::printf("RATIO first_paint %.3f\n", double(referenceFirst) / std::max<qint64>(1, oursFirst));
    // The fair comparison: the reference opens no replica, so it is given
    // one integrity check of the same file.
    std::printf("RATIO first_paint_checked %.3f\n",
                double(referenceFirst + checkMs) / std::max<qint64>(1, oursFirst));
    std::printf("RATIO scroll %.3f\n", referenceScroll.totalMs / std::max(0.001, oursScroll.totalMs));
    ShellPieces::setInstance(nullptr);
    return 0;
}
