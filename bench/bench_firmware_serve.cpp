// Serves one firmware update through the firmware update manager's file
// server for bench/firmware_serve.sh.
// Usage: bench_firmware_serve FOLDER KERNEL ROOTFS: copies the two files
// into the update folder below FOLDER (its cache), restores them as the
// saved update of revision R, starts the server and prints its port; the
// files are then at /R/kernel and /R/rootfs. Every 4000 ms a main-thread
// timer prints to standard error how late it fired ("late <ms>").

#include "client/updates/PellorUpdater.h"
#include "client/updates/UpdateFolder.h"
#include "upnp/HTTPServer.h"
#include "util/Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {

QByteArray benchFirmwareMd5(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        QTextStream(stderr) << "usage: bench_firmware_serve FOLDER KERNEL ROOTFS\n";
        return 2;
    }
    qputenv("XDG_CACHE_HOME", QByteArray(argv[1]) + "/cache");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Settings::initWithIni(args.at(1) + QStringLiteral("/settings.ini"));

    const QString folder = UpdateFolder::path();
    const QString kernel = folder + QStringLiteral("/kernel_0.bin");
    const QString rootfs = folder + QStringLiteral("/rootfs_0.img");
    if (folder.isEmpty() || !QFile::copy(args.at(2), kernel) || !QFile::copy(args.at(3), rootfs))
        return 1;
    QByteArray saved;
    QDataStream out(&saved, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << qint32(1) << true << QStringLiteral("R") << QStringLiteral("2.0")
        << benchFirmwareMd5(kernel) << benchFirmwareMd5(rootfs) << kernel << rootfs;
    Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES, saved);

    PellorUpdater* updater = PellorUpdater::instance();
    updater->startUpdates();
    if (!updater->server() || !updater->server()->isListening())
        return 1;
    QTextStream(stdout) << updater->server()->port() << Qt::endl;

    const int interval = 4000;
    QElapsedTimer clock;
    clock.start();
    qint64 due = interval;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        QTextStream(stderr) << "late " << clock.elapsed() - due << Qt::endl;
        due = clock.elapsed() + interval;
    });
    tick.start(interval);
    return app.exec();
}
