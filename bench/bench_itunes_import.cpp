// One import of an iTunes library file into a new library database, as the
// desktop source runs it: the parse on its own thread, every track and
// playlist stored on the main thread in one batch, up to its COMMIT.
//
//   bench_itunes_import LIBRARY.xml LIBRARY_PERSISTENT_ID
//
// Prints "SECONDS <time>" and "TRACKS <rows>".
#include "ITMLImport.h"
#include "ITunesSource.h"
#include "ITunesSourceDb.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_itunes_import LIBRARY.xml LIBRARY_PERSISTENT_ID\n");
        return 2;
    }
    QTemporaryDir dir;
    Settings::initWithIni(dir.filePath("settings.ini"));
    Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, dir.path());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    ITunesSource source;
    ITunesSourceDb* db = source.db();
    if (!db->createWithData({{"type", "itunes"},
                             {"persistentId", QString::fromLocal8Bit(argv[2])},
                             {"path", QString::fromLocal8Bit(argv[1])},
                             {"name", "bench"}})) {
        std::fprintf(stderr, "cannot create the library database\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (!db->beginTrackImport())
        return 1;
    bool failed = false;
    {
        ITMLImport importer(&source);
        QObject::connect(&importer, &ITMLImport::failed, &app, [&failed] { failed = true; });
        QObject::connect(&importer, &QThread::finished, &app, &QCoreApplication::quit);
        importer.start();
        app.exec();
        QCoreApplication::processEvents();
    }
    if (failed) {
        db->abortTrackImport();
        std::fprintf(stderr, "the import failed\n");
        return 1;
    }
    db->endTrackImport();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("SECONDS %.6f\nTRACKS %d\n", seconds, db->numTracks());
    return 0;
}
