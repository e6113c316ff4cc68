// Fuzz entry point of the client discovery's reception: any datagram, read
// as the broadcast endpoint reads it, handed over as if 10.213.1.9 had sent
// it. The node factory is capped at no nodes, so announcements reach its
// checks but nothing connects anywhere.
#include "Discovery.h"
#include "JSON.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_discovery";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app
        = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    static Discovery* discovery = [] {
        qInstallMessageHandler(quiet);
        Settings::initWithIni(dir.filePath("settings.ini"));
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES, 0);
        return new Discovery(nullptr);
    }();
    Q_UNUSED(app);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QVariant value = JSON::JSONToVariant(QString::fromUtf8(bytes));
    QMetaObject::invokeMethod(discovery, "onBroadcastReceived", Qt::DirectConnection,
                              Q_ARG(QVariant, value), Q_ARG(QHostAddress, QHostAddress("10.213.1.9")));
    discovery->statusReport();
    discovery->traceHost();
    return 0;
}
