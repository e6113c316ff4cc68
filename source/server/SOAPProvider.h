#pragma once

#include "upnp/HTTPResourceProvider.h"

#include <QString>

class UPnPServiceImplementation;

// Takes the SOAP control requests (POST and M-POST) on one service's
// control path and hands each to a SOAPRequest.
class SOAPProvider : public HTTPResourceProvider
{
public:
    // Bodies beyond this are refused with 413, unread: no action of ours
    // takes more than a few short arguments.
    static constexpr qint64 MaxBodyBytes = 64 * 1024;

    SOAPProvider(const QString& path, UPnPServiceImplementation* implementation);
    ~SOAPProvider() override;

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;

    QString path() const { return m_path; }

private:
    QString m_path;
    UPnPServiceImplementation* m_implementation;
};
