// Scans a music folder into the library database of a folder, as the desktop
// source does, in a process of its own:
//   folder_scanner DIR LIBRARY full      scans to the end, prints "done N"
//   folder_scanner DIR LIBRARY stall N   prints "importing" once N tracks
//                                         were handed over, then waits to be
//                                         killed in the middle of the import
//   folder_scanner DIR LIBRARY reports   scans, prints "report JSON" (the
//                                         import report), waits for a line on
//                                         its input, scans again and prints
//                                         the second scan's report
// DIR holds the settings and the database. When run by root, the scan runs
// as the user nobody, so that a file's permissions can keep it unread.
// FOLDER_SCANNER_READER="terminate:NAME" ends the program (std::terminate)
// while the file named NAME is being read, as an exception thrown where
// none may be would; "segv:NAME" and "abort:NAME" end it by that signal to
// the reading thread, as a reader's crash or failed check would;
// "throw:NAME" makes the reader throw std::bad_alloc.
#include "DirWalkerThread.h"
#include "MusicFolderSource.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    if (geteuid() == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 3;
        // Keeps the leak checker able to inspect the process.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    }
    const QString reader = QString::fromLocal8Bit(qgetenv("FOLDER_SCANNER_READER"));
    if (!reader.isEmpty()) {
        const QString how = reader.section(':', 0, 0);
        const QString name = reader.section(':', 1);
        DirWalkerThread::setReadHookForTests([how, name](QString const& path) {
            if (!path.endsWith('/' + name))
                return;
            if (how == "terminate")
                std::terminate();
            if (how == "segv")
                raise(SIGSEGV);
            if (how == "abort")
                std::abort();
            throw std::bad_alloc();
        });
    }
    QCoreApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString library = QString::fromLocal8Bit(argv[2]);
    const QString mode = QString::fromLocal8Bit(argv[3]);
    const int stallAfter = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0;
    Settings::initWithIni(dir + "/scanner.ini");
    Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, dir);
    Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INITIAL_INTERVAL, 3600000);

    auto* source = new MusicFolderSource;
    const QString name = "musicfolder_0.sourcedb";
    const bool opened = QFile::exists(dir + "/" + name)
        ? source->db()->init(name)
        : source->db()->createWithData(
            {{"type", "musicfolder"}, {"name", "Scanned"}, {"path", library}});
    if (!opened)
        return 1;
    source->triggerManualSync();
    if (!source->isScanning())
        return 1;
    int reports = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (mode == "stall" && source->db()->importProgress().second >= stallAfter) {
            std::printf("importing\n");
            std::fflush(stdout);
            // The walker now waits for a hand-off that never comes.
            for (;;)
                pause();
        }
        if (!source->isScanning()) {
            if (mode == "reports") {
                const QByteArray report = QJsonDocument::fromVariant(source->importReportData())
                                              .toJson(QJsonDocument::Compact);
                std::printf("report %s\n", report.constData());
                std::fflush(stdout);
                if (++reports < 2) {
                    char line[64];
                    if (!std::fgets(line, sizeof line, stdin)) {
                        app.exit(1);
                        return;
                    }
                    source->triggerManualSync();
                    return;
                }
            }
            std::printf("done %d\n", source->db()->numTracks());
            std::fflush(stdout);
            app.quit();
        }
    });
    poll.start(1);
    const int result = app.exec();
    delete source;
    return result;
}
