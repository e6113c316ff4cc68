// Fuzz entry point of the HTTP head codec: SSDP datagrams and GENA answers
// come from the network unchecked.
#include "upnp/HTTPRequestHeader.h"
#include "upnp/HTTPResponseHeader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 1 << 20)));
    const HTTPRequestHeader request(text);
    if (request.isValid()) {
        // What we write must read back the same.
        const HTTPRequestHeader again(request.toString());
        if (!again.isValid() || again.method() != request.method())
            __builtin_trap();
        request.value(QStringLiteral("host"));
        request.contentLength();
    }
    const HTTPResponseHeader response(text);
    if (response.isValid()) {
        const HTTPResponseHeader again(response.toString());
        if (!again.isValid() || again.statusCode() != response.statusCode())
            __builtin_trap();
        response.value(QStringLiteral("sid"));
    }
    return 0;
}
