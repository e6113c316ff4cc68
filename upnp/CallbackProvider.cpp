#include "CallbackProvider.h"

#include "HTTPServerRequest.h"
#include "UPnPEventCallbackListener.h"

#include <QDebug>

CallbackProvider::CallbackProvider(UPnPEventCallbackListener* listener)
    : m_listener(listener)
{
}

bool CallbackProvider::canAccept(HTTPServerRequest*)
{
    return true;
}

void CallbackProvider::handleRequest(HTTPServerRequest* request)
{
    if (!request->hasHeader("SID")) {
        qWarning() << "recevied bad event notifcation: missing SID header";
        request->setResponseStatus(503, QByteArray());
        request->startResponse();
        return;
    }
    // Only a SID we hold changes anything; an unknown one is answered all
    // the same and ignored.
    m_listener->processEventForSID(QString::fromUtf8(request->header("SID")), request->body());
    request->setResponseStatus(200, QByteArrayLiteral("Ok"));
    request->startResponse();
}
