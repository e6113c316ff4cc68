#include "SOAPProvider.h"

#include "LogQuote.h"
#include "SOAPRequest.h"

#include "upnp/HTTPServerRequest.h"

#include <QDebug>

namespace {

const char* const RefusedProperty = "orvane_soap_refused";

// True when the request declares a body longer than we read.
bool tooLarge(HTTPServerRequest* request)
{
    bool ok = false;
    const qint64 length = request->header("Content-Length").trimmed().toLongLong(&ok);
    return ok && length > SOAPProvider::MaxBodyBytes;
}

void refuseTooLarge(HTTPServerRequest* request)
{
    qWarning() << "SOAP request body too large:"
               << LogQuote::bounded(request->header("Content-Length"));
    request->setProperty(RefusedProperty, true);
    request->setResponseStatus(413, "Payload Too Large");
    request->startResponse();
}

}

SOAPProvider::SOAPProvider(const QString& path, UPnPServiceImplementation* implementation)
    : m_path(path)
    , m_implementation(implementation)
{
}

SOAPProvider::~SOAPProvider() = default;

bool SOAPProvider::canAccept(HTTPServerRequest* request)
{
    const QByteArray method = request->method();
    if ((method != "POST" && method != "M-POST") || request->urn().path() != m_path)
        return false;
    // The server reads a body whole before handing the request over: an
    // oversized one is answered as soon as its head is known, and its bytes
    // are dropped as they come.
    auto check = [request] {
        if (tooLarge(request) && request->state() < HTTPServerRequest::RequestComplete)
            refuseTooLarge(request);
    };
    if (request->state() < HTTPServerRequest::ReceivedHeaders)
        QObject::connect(request, &HTTPServerRequest::receivedHeaders, request, check);
    else
        QMetaObject::invokeMethod(request, check, Qt::QueuedConnection);
    return true;
}

void SOAPProvider::handleRequest(HTTPServerRequest* request)
{
    if (request->property(RefusedProperty).toBool())
        return;
    if (tooLarge(request)) {
        refuseTooLarge(request);
        return;
    }
    new SOAPRequest(request, m_implementation);
}
