#pragma once

#include "upnp/HTTPResourceProvider.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

class UPnPServiceImplementation;

// Answers GENA SUBSCRIBE, renewal and UNSUBSCRIBE requests on one
// service's event path.
class EventProvider : public HTTPResourceProvider
{
public:
    EventProvider(const QString& path, UPnPServiceImplementation* implementation);
    ~EventProvider() override;

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;

    void processSubscribe(HTTPServerRequest* request);
    void processRenew(HTTPServerRequest* request);
    void processUnsubscribe(HTTPServerRequest* request);

    // The URLs of a CALLBACK value ("<url1><url2>...") that events may be
    // sent to on behalf of that subscriber, in order.
    static QList<QUrl> acceptableCallbacks(const QByteArray& value, const QHostAddress& subscriber);
    // The peer of a request as a plain IPv4 address.
    static QHostAddress subscriberAddress(HTTPServerRequest* request);

    QString path() const { return m_path; }

private:
    // Whether a new subscription of that subscriber fits the limits, after
    // ending the oldest of the largest share if need be.
    bool makeRoomFor(const QHostAddress& subscriber);

    QString m_path;
    UPnPServiceImplementation* m_implementation;
};
