// A SOAP control request from arbitrary bytes: the first line is the
// SOAPACTION value, the rest the body. Runs the whole check and the call.

#include "FuzzService.h"

#include "source/server/SOAPRequest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UPnPServiceImplementation* impl = FuzzService::implementation();
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int newline = input.indexOf('\n');
    const QByteArray action = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);

    HTTPServerRequestPrivate* request = FuzzService::request(
        "POST /svc/control HTTP/1.1", {{"SOAPACTION", action.simplified()}}, body);
    HTTPServerRequest* pub = request->publicRequest();
    {
        SOAPRequest soap(pub, impl);
        if (soap.process() != 0) {
            QDomDocument fault;
            soap.buildErrorResponseDom(501, fault);
        }
    }
    delete pub;
    delete request;
    return 0;
}
