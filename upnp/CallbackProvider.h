#pragma once

#include "HTTPResourceProvider.h"

#include <QObject>

class UPnPEventCallbackListener;

// Answers the GENA NOTIFY requests that reach the event listener's server.
class CallbackProvider : public QObject, public HTTPResourceProvider
{
    Q_OBJECT
public:
    explicit CallbackProvider(UPnPEventCallbackListener* listener);

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;

private:
    UPnPEventCallbackListener* m_listener;
};
