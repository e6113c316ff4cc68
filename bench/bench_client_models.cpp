// Loading the client replica's shared tracks and albums models on the
// generated 100,000-track library (all sources in the mask), beside the same
// SQL with the same mask in the sqlite3 CLI (output discarded, its own
// `.timer on`) in the same run; best of five. Peak RSS (VmHWM) is printed
// with both models loaded.
//
//   bench_client_models [LIBRARY]
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "BenchReplica.h"
#include "GreedyQueryModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

const char* const TRACKS_SQL =
    "SELECT t.id, t.title, t.duration, al.title, pr.name, t.image_id, t.position, t.album FROM track t "
    "LEFT JOIN album al ON al.id = t.album LEFT JOIN artist pr ON pr.id = t.performer WHERE t.sourceMask &%1";
const char* const ALBUMS_SQL =
    "SELECT a.id, a.title, (SELECT artist.name FROM artist WHERE a.performer=artist.id AND sourceMask & %1), "
    "a.cover_id, a.compilation FROM album a WHERE id IN (SELECT DISTINCT album FROM track x WHERE x.sourceMask & "
    "%1)";

// The CLI's own timer of one statement ("Run Time: real 0.123 ..."), in ms.
double cliMs(const QString& path, const QString& sql)
{
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    cli.write(QStringLiteral(".output /dev/null\n.timer on\n%1;\n").arg(sql).toUtf8());
    cli.closeWriteChannel();
    cli.waitForFinished(600000);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(out);
    if (!m.hasMatch())
        qFatal("no timer from sqlite3: %s", qPrintable(out));
    return m.captured(1).toDouble() * 1000;
}

QString vmHwm()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QStringLiteral("?");
}

}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    ClientDb db;
    openBenchReplica(db, argc, argv);
    const qint64 mask = benchSourceMask();

    double tracksMs = std::numeric_limits<double>::max();
    double albumsMs = std::numeric_limits<double>::max();
    double tracksCli = std::numeric_limits<double>::max();
    double albumsCli = std::numeric_limits<double>::max();
    int tracks = 0;
    int albums = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        db.onTracksChanged();
        tracksMs = qMin(tracksMs, clock.nsecsElapsed() / 1e6);
        tracks = db.tracksModel()->rowCount();
        // As the albums limiter's firing reads them: albumsModel() alone
        // would hand back the rows read already (by init, or the last round).
        clock.start();
        db.onAlbumsChanged();
        albumsMs = qMin(albumsMs, clock.nsecsElapsed() / 1e6);
        albums = db.albumsModel()->rowCount();
        tracksCli = qMin(tracksCli, cliMs(dbFilePath(), QString::fromLatin1(TRACKS_SQL).arg(mask)));
        albumsCli = qMin(albumsCli, cliMs(dbFilePath(), QString::fromLatin1(ALBUMS_SQL).arg(mask)));
    }
    printf("tracks model: %d rows in %.1f ms, sqlite3 CLI %.1f ms\n", tracks, tracksMs, tracksCli);
    printf("albums model: %d rows in %.1f ms, sqlite3 CLI %.1f ms\n", albums, albumsMs, albumsCli);
    printf("peak RSS (VmHWM) with both models loaded: %s\n", qPrintable(vmHwm()));
    printf("RATIO client_tracks_model %.3f\n", tracksCli / tracksMs);
    printf("RATIO client_albums_model %.3f\n", albumsCli / albumsMs);
    return 0;
}
