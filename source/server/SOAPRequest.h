#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class HTTPServerRequest;
class UPnPAction;
class UPnPServiceImplementation;

// One SOAP control request: finds the action, reads its in-arguments, runs
// it on the implementation and answers with the out-values or a fault.
// Deletes itself once it has answered, or when its request goes first.
class SOAPRequest : public QObject
{
    Q_OBJECT
public:
    SOAPRequest(HTTPServerRequest* request, UPnPServiceImplementation* implementation);
    ~SOAPRequest() override;

    int findAction();
    int processInArgs(const QDomElement& actionElement, QList<QVariant>& in);
    int process();
    void buildResponseDom(const QList<QVariant>& out, QDomDocument& document);
    void buildErrorResponseDom(int code, QDomDocument& document);
    static QString controlErrorCodeToString(int code);

private slots:
    void onBodyComplete();

private:
    // The request and the implementation may go while this object waits
    // for the event loop: it must not touch them then.
    QPointer<HTTPServerRequest> m_request;
    QPointer<UPnPServiceImplementation> m_implementation;
    UPnPAction* m_action = nullptr;
    bool m_answered = false;
};
