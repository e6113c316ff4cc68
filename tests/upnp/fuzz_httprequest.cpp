// Feeds arbitrary bytes to the request parser as the connection worker
// would: a request line, header lines up to the blank line, then the body.

#include "FuzzSupport.h"
#include "HTTPServerRequest.h"
#include "HTTPServerRequestPrivate.h"

#include <QThread>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    QList<QByteArray> lines = input.split('\n');

    auto* request = new HTTPServerRequestPrivate(nullptr, QThread::currentThread());
    request->setMaxBodySize(1 << 20);
    HTTPServerRequest* pub = request->publicRequest();
    request->startRequest();
    request->processStart(lines.takeFirst());
    if (!request->isFailed()) {
        bool headersDone = false;
        while (!lines.isEmpty() && !headersDone)
            headersDone = request->processHeader(lines.takeFirst() + '\n');
        if (headersDone && request->hasValidContentLength()
            && request->contentLength() <= (1 << 20)) {
            const QByteArray rest = lines.join('\n');
            const qint64 pending = request->requestBodyPendingLength();
            request->appendBodyBytes(rest.left(int(qMin<qint64>(pending, rest.size()))));
        }
        (void)pub->path();
        (void)pub->header("range");
        (void)pub->headerNames();
    }
    // No event loop runs here: both halves go at once, the public one first.
    delete pub;
    delete request;
    return 0;
}
