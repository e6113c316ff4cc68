// Adds a music folder library as a client's "addSource" does, then quits.
// Run under strace's fault injection, it is killed at a chosen disk sync.
//
//     library_adder DIR FOLDER
//
// DIR holds the settings and, in DIR/db, the library files. Prints
// "added UUID" once the call has answered.
#include "JSONRPCServer.h"
#include "LoopbackNode.h"
#include "Settings.h"
#include "SourceManager.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Settings::initWithIni(dir + "/adder.ini");
    Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, dir + "/db");
    Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INITIAL_INTERVAL, 3600000);
    Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 100);

    JSONRPCServer server;
    QSharedPointer<Node> master(new LoopbackNode("master", &server));
    SourceManager manager;
    manager.init();
    manager.setMaster(master);
    const QVariantMap data {{"type", "musicfolder"},
                            {"name", "Music"},
                            {"path", QString::fromLocal8Bit(argv[2])},
                            {"properties", QVariantMap {{"filter-hidef", true}}}};
    const QString uuid = manager.addSource(data);
    std::printf("added %s\n", qPrintable(uuid));
    std::fflush(stdout);
    manager.shutdown();
    return uuid.isEmpty() ? 1 : 0;
}
