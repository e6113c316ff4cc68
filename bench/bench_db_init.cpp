// Opening a 100,000-track library: DBase::init (integrity check, page cache,
// version and schema checks, the schema run and every table's statements)
// against one sqlite3 CLI run of the integrity check and the schema read
// (the table list and each table's PRAGMA table_info). Warm, best of five.
#include "BenchDbFile.h"
#include "DBase.h"
#include "DatabasePaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

const char TABLES[][24] = {"version", "properties", "user", "user_data", "source", "playlist", "user_playlists",
                           "artist", "genre", "album", "track", "user_track", "playlist_track_list", "streamed"};

qint64 timeOurs()
{
    DBase db(QStringLiteral("bench"));
    QElapsedTimer timer;
    timer.start();
    const bool ok = db.init();
    const qint64 ns = timer.nsecsElapsed();
    if (!ok)
        qFatal("init failed");
    db.shutdown();
    return ns;
}

qint64 timeCli(const QString& path)
{
    QString script = QStringLiteral("PRAGMA integrity_check(1);\nSELECT name FROM sqlite_master WHERE type='table';\n");
    for (const char* table : TABLES)
        script += QStringLiteral("PRAGMA table_info(%1);\n").arg(QLatin1String(table));
    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    cli.write(script.toUtf8());
    cli.closeWriteChannel();
    if (!cli.waitForFinished(120000) || cli.exitCode() != 0)
        qFatal("sqlite3 failed");
    const qint64 ns = timer.nsecsElapsed();
    if (!cli.readAllStandardOutput().startsWith("ok\n"))
        qFatal("sqlite3 found the file damaged");
    return ns;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchDbFile file(argc, argv, "tests/util/database/make_library.py");
    const QString& path = file.path;
    std::printf("library: %lld bytes\n", QFile(path).size());

    timeOurs();
    timeCli(path);
    qint64 ours = std::numeric_limits<qint64>::max();
    qint64 cli = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        ours = qMin(ours, timeOurs());
        cli = qMin(cli, timeCli(path));
    }
    std::printf("DBase::init:                 %8.2f ms\n", ours / 1e6);
    std::printf("sqlite3 check + schema read: %8.2f ms\n", cli / 1e6);
    std::printf("RATIO db_init %.3f\n", double(cli) / double(ours));
    return 0;
}
