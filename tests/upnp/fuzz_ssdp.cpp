// Fuzz entry point of the SSDP datagram parser: any datagram, as it would
// arrive on the multicast socket or as a search response, must neither
// crash nor leak.
#include "SSDPListener.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    // A sender no LOCATION of the corpus names: nothing is fetched.
    const QHostAddress sender(QStringLiteral("192.0.2.1"));
    SSDPListener listener;
    listener.handleMulticastDatagram(datagram, sender);
    listener.handleSearchDatagram(datagram, sender);
    return 0;
}
