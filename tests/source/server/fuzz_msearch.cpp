// Fuzz entry point: one datagram heard on the SSDP port, handed to the
// advertiser's handling of it, and its search text answered at once. It
// sends nothing: the interface object has no sockets, so every answer is
// only a failed write, silenced here.
#include "FuzzSupport.h"
#include "SSDPAdvertiseInterface.h"
#include "SSDPAdvertisePrivate.h"
#include "UPnPDeviceProvider.h"

#include "upnp/UPnPDevice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

struct Setup
{
    SSDPAdvertisePrivate* advertiser;
    SSDPAdvertiseInterface* iface;
};

// A root with an embedded device, so that searches walk a tree.
const QByteArray DESCRIPTION = R"(<root xmlns="urn:schemas-upnp-org:device-1-0">
<device><deviceType>urn:orvane-net:device:ComputerSource:1</deviceType>
<serviceList><service><serviceType>urn:orvane-net:service:Source:1</serviceType>
<serviceId>urn:orvane-net:serviceId:Source:1</serviceId><SCPDURL>scpd</SCPDURL>
<controlURL>control</controlURL><eventSubURL>event</eventSubURL></service></serviceList>
<deviceList><device><deviceType>urn:orvane-net:device:Inner:2</deviceType>
<UDN>uuid:6a0e4b8c-1d2f-4e3a-8b5c-7d9e0f1a2b3c</UDN></device></deviceList>
</device></root>)";

Setup* makeSetup()
{
    FuzzSupport::quietApplication("fuzz_msearch");
    QBuffer buffer;
    buffer.setData(DESCRIPTION);
    buffer.open(QIODevice::ReadOnly);
    UPnPDevice* device
        = UPnPDevice::initFromDescription(&buffer, "{3c9d1e2f-4a5b-4c6d-8e7f-901a2b3c4d5e}");
    auto* provider = new UPnPDeviceProvider(device, "/computerSource/", nullptr);
    auto* setup = new Setup;
    setup->advertiser = new SSDPAdvertisePrivate;
    setup->advertiser->addRootDevice(provider);
    SSDPAdvertiseAddress address;
    address.ip = QHostAddress("10.213.9.1");
    address.prefixLength = 24;
    address.interfaceIndex = 9;
    setup->iface = new SSDPAdvertiseInterface(setup->advertiser, address);
    return setup;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup* setup = makeSetup();
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    const SSDPSearchRequest request = SSDPSearchRequest::parse(datagram);
    if (request.kind == SSDPSearchRequest::Search)
        setup->advertiser->doSearch(request.st, setup->iface, QHostAddress("10.213.9.2"), 40000);
    setup->iface->handleDatagram(datagram, QHostAddress("10.213.9.2"), 40000);
    return 0;
}
