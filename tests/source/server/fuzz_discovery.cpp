// Fuzz entry point: one broadcast datagram, as JSON text, handed to the
// desktop source's discovery. It sends nothing: the discovery is not
// started, and every datagram comes from 127.0.0.1 with "port" 1, so a node
// the factory would contact lies on this machine's closed port 1.
#include "Discovery.h"
#include "JSON.h"
#include "NodeFactory.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

Discovery* discovery = nullptr;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_discovery";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static QTemporaryDir* home = new QTemporaryDir;
    if (!discovery) {
        Settings::initWithIni(home->filePath("Source.conf"));
        discovery = new Discovery;
    }
    Q_UNUSED(app)

    QVariant datagram
        = JSON::JSONToVariant(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    if (datagram.type() == QVariant::Map) {
        QVariantMap map = datagram.toMap();
        if (map.contains(QStringLiteral("port")))
            map.insert(QStringLiteral("port"), 1);
        datagram = map;
    }
    QMetaObject::invokeMethod(discovery, "onBroadcastReceived", Qt::DirectConnection,
                              Q_ARG(QVariant, datagram),
                              Q_ARG(QHostAddress, QHostAddress(QHostAddress::LocalHost)));
    QCoreApplication::processEvents();
    return 0;
}

// The nodes the datagrams made run client threads: stop them before exit.
extern "C" void OrvaneFuzzReplayDone()
{
    delete discovery;
    discovery = nullptr;
    delete NodeFactory::instance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
