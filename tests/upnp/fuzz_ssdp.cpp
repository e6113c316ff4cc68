// Fuzz entry point of the SSDP datagram parser: any datagram, as it would
// arrive on the multicast socket or as a search response, must neither
// crash nor leak.
#include "FuzzSupport.h"
#include "SSDPListener.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstddef>
#include <cstdint>

namespace {

// One listener for every input: each new one has the network library poll
// the system's network configuration in a thread of its own, whose
// allocations made libFuzzer look for leaks after nearly every input (about
// 50 inputs a second instead of thousands).
SSDPListener* listener = nullptr;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!listener) {
        FuzzSupport::silenceLog();
        listener = new SSDPListener;
    }
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    // Descriptions are only fetched from the sender's own address: from a
    // loopback sender, whatever LOCATION an input makes up stays on this
    // machine.
    const QHostAddress sender(QHostAddress::LocalHost);
    listener->handleMulticastDatagram(datagram, sender);
    listener->handleSearchDatagram(datagram, sender);
    return 0;
}

extern "C" void OrvaneFuzzReplayDone()
{
    delete listener;
    listener = nullptr;
}
