// The library's tracks list as the tracks page makes it (TracksProxyModel
// over the replica's shared tracks model, artwork on, the artwork cache
// without a master) beside a plain QSortFilterProxyModel over the same
// rows, in the same run, on the 100,000-track library of
// tests/fixtures/make_library.py (or the file given): sorting by title,
// album and artist; 20 search keystrokes (the plain proxy: a fixed string,
// ignoring case, every column); 200 pages of a 1000x700 offscreen
// QTableView, each rendered. Best of three, taken in turns. Opening the
// page (proxy, sort by title, first frame) is printed beside 1000 ms.
//
//   bench_library_models [LIBRARY]
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "BenchReplica.h"
#include "GreedyQueryModel.h"
#include "Room.h"
#include "Settings.h"
#include "TracksProxyModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

const int ROUNDS = 3;
const int PAGES = 200;
// Typed one character at a time.
const QString TYPED = QStringLiteral("love night blue rive");
const double OPEN_GOAL_MS = 1000;

double msOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Best of the rounds, ours and the reference in turns; prepare runs
// untimed before each.
void bestOfRounds(const std::function<void(QSortFilterProxyModel*)>& prepare,
                  const std::function<void(QSortFilterProxyModel*)>& work, QSortFilterProxyModel* ours,
                  QSortFilterProxyModel* plain, double& oursMs, double& plainMs)
{
    oursMs = plainMs = std::numeric_limits<double>::max();
    for (int round = 0; round < ROUNDS; ++round) {
        for (QSortFilterProxyModel* proxy : {ours, plain}) {
            prepare(proxy);
            const double ms = msOf([&] { work(proxy); });
            double& best = proxy == ours ? oursMs : plainMs;
            best = std::min(best, ms);
        }
    }
}

void setUp(QTableView& view, QAbstractItemModel* model)
{
    view.setModel(model);
    view.verticalHeader()->hide();
    view.resize(1000, 700);
    view.show();
}

// 200 pages from the top, each rendered.
void scrollPages(QTableView& view, QImage& frame)
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    for (int page = 0; page < PAGES; ++page) {
        bar->setValue(page * bar->pageStep());
        view.viewport()->render(&frame);
    }
}

void report(const char* name, const char* what, double ours, double plain, double goal)
{
    std::printf("%-30s TracksProxyModel %9.1f ms, QSortFilterProxyModel %9.1f ms\n", what, ours, plain);
    std::printf("RATIO %s %.3f (goal at least %.1f)\n", name, plain / ours, goal);
}

}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Settings::initWithIni(home.filePath("settings.ini"));
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    ClientDb db;
    openBenchReplica(db, argc, argv);
    db.onTracksChanged();
    QAbstractItemModel* tracks = db.tracksModel();
    std::printf("%d tracks\n", tracks->rowCount());

    Room room;
    // Opening the page: the proxy, its sort by title, the first frame.
    QImage frame(QSize(1000, 700), QImage::Format_ARGB32_Premultiplied);
    TracksProxyModel* ours = nullptr;
    QTableView oursView;
    const double openMs = msOf([&] {
        ours = new TracksProxyModel(&room, &app, true);
        ours->setSourceModel(tracks);
        ours->sort(1);
        setUp(oursView, ours);
        oursView.viewport()->render(&frame);
    });
    QSortFilterProxyModel plain;
    plain.setSourceModel(tracks);
    plain.setDynamicSortFilter(true);
    plain.setFilterKeyColumn(-1);
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QTableView plainView;
    setUp(plainView, &plain);

    const auto search = [&](QSortFilterProxyModel* proxy, const QString& term) {
        if (proxy == ours)
            ours->setSearchTerm(term);
        else
            plain.setFilterFixedString(term);
    };
    // A sort starts from the source's order, its keys not yet made.
    const auto fresh = [&](QSortFilterProxyModel* proxy) {
        search(proxy, QString());
        proxy->sort(-1);
        proxy->setSourceModel(nullptr);
        proxy->setSourceModel(tracks);
    };

    double oursMs = 0, plainMs = 0;
    const struct {
        int column;
        const char* name;
        const char* what;
        double goal;
    } sorts[] = {{1, "library_sort_title", "sort by title", 0.8},
                 {3, "library_sort_album", "sort by album", 0.4},
                 {4, "library_sort_artist", "sort by artist", 0.3}};
    for (const auto& sort : sorts) {
        bestOfRounds(fresh, [&](QSortFilterProxyModel* proxy) { proxy->sort(sort.column); }, ours, &plain,
                     oursMs, plainMs);
        report(sort.name, sort.what, oursMs, plainMs, sort.goal);
    }

    // Typing into the search field of the page, sorted by title.
    bestOfRounds(
        [&](QSortFilterProxyModel* proxy) {
            fresh(proxy);
            proxy->sort(1);
        },
        [&](QSortFilterProxyModel* proxy) {
            for (int length = 1; length <= TYPED.size(); ++length)
                search(proxy, TYPED.left(length));
        },
        ours, &plain, oursMs, plainMs);
    std::printf("search rows left: %d and %d\n", ours->rowCount(), plain.rowCount());
    report("library_search", "20 search keystrokes", oursMs, plainMs, 1.0);

    bestOfRounds(
        [&](QSortFilterProxyModel* proxy) {
            search(proxy, QString());
            proxy->sort(1);
            QCoreApplication::processEvents();
        },
        [&](QSortFilterProxyModel* proxy) { scrollPages(proxy == ours ? oursView : plainView, frame); },
        ours, &plain, oursMs, plainMs);
    report("library_scroll", "200 pages rendered", oursMs, plainMs, 0.5);

    std::printf("%-30s %.1f ms beside %.0f ms\n", "opening the tracks page", openMs, OPEN_GOAL_MS);
    std::printf("RATIO library_page_open %.3f (goal at least 1.0)\n", OPEN_GOAL_MS / openMs);
    return 0;
}
