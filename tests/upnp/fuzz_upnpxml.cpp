// Fuzz entry point of the UPnP XML readers. The first byte picks the
// reader: 0 device description, 1 SCPD, 2 SOAP answer, 3 event body.
#include "FuzzSupport.h"
#include "upnp/UPnPAction.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPEventCallbackListener.h"
#include "upnp/UPnPInvocation.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPURNs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QPointer>

#include <cstddef>
#include <cstdint>

namespace {

// The fixed service description for kinds 2 and 3. It declares a Browse action whose out arguments
// Result and N are tied to a string and a ui4 variable, plus a dateTime variable D that no
// argument uses, so answers and events meet declared names of three data types.
const char* scpd = "<scpd><actionList><action><name>Browse</name><argumentList>"
                   "<argument><name>Result</name><direction>out</direction>"
                   "<relatedStateVariable>R</relatedStateVariable></argument>"
                   "<argument><name>N</name><direction>out</direction>"
                   "<relatedStateVariable>C</relatedStateVariable></argument>"
                   "</argumentList></action></actionList><serviceStateTable>"
                   "<stateVariable><name>R</name><dataType>string</dataType></stateVariable>"
                   "<stateVariable><name>C</name><dataType>ui4</dataType></stateVariable>"
                   "<stateVariable><name>D</name><dataType>dateTime</dataType></stateVariable>"
                   "</serviceStateTable></scpd>";

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::quietApplication("fuzz_upnpxml");
    // The selector byte has to exist before data[0] is read.
    if (size < 1)
        return 0;
    // The remainder maps any first byte to a reader: 7 gives 3, the event body.
    const int kind = data[0] % 4;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QDomDocument document;
    // The result is not checked, so input that is not well-formed XML still goes on to the reader
    // chosen.
    document.setContent(bytes, true);

    // The pointer turns null if the device is destroyed on the way, so the delete further down
    // never sees a stale address.
    QPointer<UPnPDevice> parsed;
    if (kind == 0) {
        parsed = UPnPDevice::parseDeviceDescription(document, QUrl("http://127.0.0.1:1/d"), false);
        if (UPnPDevice* device = parsed) {
            device->buildDeviceDescription(QUrl("http://127.0.0.1:2/")).toByteArray();
            for (UPnPService* service : device->services())
                service->controlUrl();
        }
        // The same bytes also go through the entry point that reads from a QIODevice, not from a
        // parsed document.
        QBuffer buffer;
        buffer.setData(bytes);
        delete UPnPDevice::initFromDescription(&buffer, QStringLiteral("fuzz"));
    } else {
        UPnPDevice device(QStringLiteral("fuzz-device"), nullptr);
        auto* service = new UPnPService(&device, UPNP_CONTENT_DIRECTORY_URN);
        device.addService(service);
        if (kind == 1) {
            service->parseServiceDescription(document);
        } else {
            // The action must be declared before the lookup of "Browse" below, so the fixed
            // description is read first and the fuzzed bytes come after it.
            QDomDocument fixed;
            fixed.setContent(QByteArray(scpd));
            service->parseServiceDescription(fixed);
            if (kind == 2) {
                UPnPInvocation invocation(service->action(QStringLiteral("Browse")));
                invocation.parseSOAPResponse(document);
            } else {
                // The event reader takes the raw bytes; the document parsed above is not used for
                // this kind.
                UPnPEventCallbackListener::applyEventBody(service, bytes);
            }
        }
    }
    // A description registered under a UUID that a later one takes over is
    // no longer in the registry; it is deleted here by hand.
    delete parsed.data();
    for (UPnPDevice* root : UPnPDevice::rootDevices())
        delete root;
    // No event loop runs between inputs, so objects handed to deleteLater() would pile up; sending
    // their DeferredDelete events destroys them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
