// The desktop source's track file and artwork providers over a library,
// behind HTTPServer on 127.0.0.1, for bench/source_http_vs_nginx.sh.
// Usage: bench_source_http DBDIR MASTER_PORT MASTER_UUID TRACK COVERS_DIR
// Makes the library in DBDIR (one track, every picture of COVERS_DIR as an
// image), brings it online with the master stand-in and prints
// "<http port> <source uuid> <master source id> <first image id> <image count>";
// the image id of each cover, in turn, goes to DBDIR/image-ids.txt.

#include "ArtworkProvider.h"
#include "BenchLibrary.h"
#include "HTTPServer.h"
#include "LocalFileProvider.h"
#include "RPCNode.h"
#include "Settings.h"
#include "SourceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        QTextStream(stderr)
            << "usage: bench_source_http DBDIR MASTER_PORT MASTER_UUID TRACK COVERS_DIR\n";
        return 2;
    }
    const QString dbDir = args.at(1);
    Settings::initWithIni(QDir(dbDir).filePath("settings.ini"));
    Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, dbDir);
    SourceManager::registerType("bench", [] { return new BenchSource; });

    int firstImage = -1;
    int images = 0;
    // The image id of every cover in turn: the store keeps a picture once,
    // so covers that are the same picture share an id.
    QFile ids(QDir(dbDir).filePath("image-ids.txt"));
    if (!ids.open(QIODevice::WriteOnly))
        return 1;
    {
        BenchSource source;
        if (!source.benchDb()->init("bench.sourcedb"))
            return 1;
        source.db()->setDbProperty("type", "bench");
        source.db()->setDbProperty("name", "Bench");
        source.benchDb()->addTrack(QFileInfo(args.at(4)).absoluteFilePath());
        const QDir covers(args.at(5));
        for (const QString& name : covers.entryList(QDir::Files, QDir::Name)) {
            QFile file(covers.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const int id = source.db()->addImage(file.readAll());
            if (id < 0)
                return 1;
            if (firstImage < 0)
                firstImage = id;
            ids.write(QByteArray::number(id) + '\n');
            ++images;
        }
        ids.close();
    }

    SourceManager manager;
    manager.init();
    QSharedPointer<RPCNode> master(new RPCNode);
    master->initFromBroadcast(QVariantMap {
        {"uuid", args.at(3)},
        {"ip", "127.0.0.1"},
        {"port", args.at(2).toInt()},
        {"version", "0.5.20060"},
        {"data", QVariantMap {{"type", "pellor"}, {"flags", QStringList {"master"}}}}});
    QElapsedTimer clock;
    clock.start();
    while (!master->isConnected() && clock.elapsed() < 10000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    manager.setMaster(master);
    const QString uuid = manager.sources().value(0).toString();
    int masterId = -1;
    while (clock.elapsed() < 30000) {
        for (int id = 1; id < 10 && masterId < 0; ++id) {
            if (manager.findSourceByMasterSourceId(id))
                masterId = id;
        }
        if (masterId > 0)
            break;
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (masterId < 0)
        return 1;

    HTTPServer server(QHostAddress::LocalHost, 0);
    ArtworkProvider artwork(&manager);
    LocalFileProvider files(&manager);
    server.registerProvider(&artwork);
    server.registerProvider(&files);
    server.start();
    if (!server.isListening())
        return 1;
    QTextStream(stdout) << server.port() << ' ' << uuid << ' ' << masterId << ' ' << firstImage
                        << ' ' << images << Qt::endl;
    const int code = app.exec();
    manager.shutdown();
    return code;
}
