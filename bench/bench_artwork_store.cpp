// Stores 1,000 ImageMagick-made covers (JPEG and PNG, 300x300 to 3000x3000)
// with DBImageStore::saveImage in one batch, and scales the same files with
// one ImageMagick process (mogrify -resize '600x600>' -quality 75) in the same
// run, both on one thread. The covers are made once, by convert processes in
// parallel, and kept between runs in the folder named by the first argument
// (default: /var/tmp/orvane-artwork-covers); a second argument takes only
// that many of them, for a quick look.
#include "DBImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>

#include <sched.h>

namespace {

int COVERS = 1000;
constexpr int PER_PROCESS = 5;

QProcess* startMagick(const QString& program, const QStringList& arguments)
{
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Each process on one thread: the parallel ones share the cores.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MAGICK_THREAD_LIMIT", "1");
    environment.insert("OMP_NUM_THREADS", "1");
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    return process;
}

bool finishMagick(QProcess* process)
{
    const bool ok = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit
        && process->exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "%s failed\n", qPrintable(process->program()));
    delete process;
    return ok;
}

bool runMagick(const QString& program, const QStringList& arguments)
{
    return finishMagick(startMagick(program, arguments));
}

// The processes making covers at once: the cores this program may use.
int parallelMakers()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) != 0)
        return 2;
    return qMax(1, CPU_COUNT(&cores));
}

QStringList coverNames()
{
    QStringList names;
    for (int i = 0; i < COVERS; ++i)
        names << QString("cover%1.%2").arg(i, 4, 10, QChar('0')).arg(i % 2 ? "png" : "jpg");
    return names;
}

// Covers of random sizes, each a different part of one picture, so that no
// two are alike; made by convert processes running side by side, a batch
// of covers each. A cover is written under a passing name and renamed once
// whole, so a run cut short leaves no half cover behind.
bool makeCovers(const QDir& folder, const QStringList& names)
{
    if (!folder.exists("base.png")
        && !runMagick("/usr/bin/convert", {"-seed", "7", "-size", "600x600", "plasma:fractal",
                                           "-blur", "0x2", "-resize", "3000x3000!",
                                           folder.filePath("base.png")}))
        return false;
    // The sizes and parts are drawn for all covers first, in order, so
    // that each cover is the same whatever is already made.
    QRandomGenerator random(42);
    QList<QStringList> batches;
    QList<QStringList> batchNames;
    for (int first = 0; first < names.size(); first += PER_PROCESS) {
        QStringList arguments {folder.filePath("base.png")};
        QStringList made;
        for (int i = first; i < qMin(first + PER_PROCESS, names.size()); ++i) {
            const int side = random.bounded(300, 3001);
            const int x = random.bounded(3000), y = random.bounded(3000);
            if (folder.exists(names[i]))
                continue;
            made << names[i];
            // PNG covers are drawn art (few colours), JPEG ones photographs.
            const bool png = names[i].endsWith(".png");
            const QStringList kind = png ? QStringList {"-posterize", "12"}
                                         : QStringList {"-quality", "90"};
            arguments << "(" << "+clone" << "-roll" << QString("+%1+%2").arg(x).arg(y)
                      << "-resize" << QString("%1x%1!").arg(side) << kind << "-write"
                      << QString(png ? "png:%1.part" : "jpg:%1.part").arg(folder.filePath(names[i]))
                      << "+delete" << ")";
        }
        arguments << "null:";
        if (!made.isEmpty()) {
            batches << arguments;
            batchNames << made;
        }
    }
    if (batches.isEmpty())
        return true;
    std::printf("making %d batches of covers, %d at a time\n", int(batches.size()),
                parallelMakers());
    std::fflush(stdout);
    QList<QPair<QProcess*, int>> running;
    int next = 0;
    bool ok = true;
    while (ok && (next < batches.size() || !running.isEmpty())) {
        while (next < batches.size() && running.size() < parallelMakers()) {
            running << qMakePair(startMagick("/usr/bin/convert", batches[next]), next);
            ++next;
        }
        const QPair<QProcess*, int> oldest = running.takeFirst();
        ok = finishMagick(oldest.first);
        for (const QString& name : batchNames[oldest.second])
            ok = ok && QFile::rename(folder.filePath(name + ".part"), folder.filePath(name));
    }
    for (const auto& left : running)
        finishMagick(left.first);
    return ok;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The covers (about 2 GB) are kept outside any checkout, like the folder
    // bench's tree.
    const QString coverPath
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/var/tmp/orvane-artwork-covers";
    if (argc > 2)
        COVERS = qBound(1, QString::fromLocal8Bit(argv[2]).toInt(), 1000);
    QDir folder(coverPath);
    folder.mkpath(".");
    const QStringList names = coverNames();
    std::printf("making covers in %s (kept for later runs)\n", qPrintable(folder.absolutePath()));
    std::fflush(stdout);
    if (!makeCovers(folder, names))
        return 1;

    // Both sides read the files from the page cache.
    qint64 bytes = 0;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::ReadOnly);
        bytes += file.readAll().size();
    }
    std::printf("%d covers, %.1f MB\n", COVERS, bytes / 1e6);

    QTemporaryDir work;
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(work.filePath("bench.sourcedb"));
    if (!db.open())
        return 1;
    QSqlDatabase roDb = db;
    DBImageStore store(&db, &roDb);
    if (!store.init())
        return 1;

    QElapsedTimer timer;
    timer.start();
    db.transaction();
    int stored = 0;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::ReadOnly);
        int id = -1;
        if (store.saveImage(file.readAll(), id) && id > 0)
            ++stored;
    }
    db.commit();
    const double ours = timer.nsecsElapsed() / 1e9;
    QSqlQuery count(db);
    count.exec("SELECT COUNT(*) FROM images");
    count.next();
    if (stored != COVERS || count.value(0).toInt() != COVERS) {
        std::fprintf(stderr, "stored %d of %d covers (%d rows)\n", stored, COVERS,
                     count.value(0).toInt());
        return 1;
    }

    const QString out = work.filePath("mogrify");
    QDir().mkpath(out);
    QStringList arguments {"-limit", "thread", "1", "-path", out, "-format", "jpg", "-resize",
                           "600x600>", "-quality", "75"};
    for (const QString& name : names)
        arguments << folder.filePath(name);
    timer.restart();
    if (!runMagick("/usr/bin/mogrify", arguments))
        return 1;
    const double reference = timer.nsecsElapsed() / 1e9;

    std::printf("DBImageStore::saveImage: %.2f s, %.1f covers/s\n", ours, COVERS / ours);
    std::printf("mogrify (one thread): %.2f s, %.1f covers/s\n", reference, COVERS / reference);
    std::printf("RATIO artwork_store_covers_per_s %.3f\n", reference / ours);
    return 0;
}
