/*
 * Answers one SOAP control request and then deletes itself. Once the body is complete, process()
 * finds the action from the SoapAction header, reads its arguments from the XML, calls the service
 * implementation and writes the out-values as the response. Each step returns 0 or a UPnP error
 * code, and the first non-zero code ends the work and becomes a fault. findAction() has to come
 * first, because the later steps read the action it stores.
 */
#include "SOAPRequest.h"

#include "LogQuote.h"
#include "UPnPServiceImplementation.h"

#include "upnp/HTTPServerRequest.h"
#include "upnp/UPnPAction.h"
#include "upnp/UPnPDomHelpers.h"
#include "upnp/UPnPInvocation.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPStateVariable.h"

#include <QDebug>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

const QString UPNP_CONTROL_NS = QStringLiteral("urn:schemas-upnp-org:control-1-0");

// A document type declaration is where entity definitions live; control
// requests never need one, so none is parsed.
bool hasDocumentType(const QByteArray& body)
{
    // A DTD can only stand before the root element, so reading stops at the first start element
    // and the rest of the body is not scanned. Broken XML counts as having none; the full parse in
    // process() rejects it.
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return true;
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}

}

SOAPRequest::SOAPRequest(HTTPServerRequest* request, UPnPServiceImplementation* implementation)
    : m_request(request)
    , m_implementation(implementation)
{
    // A request whose connection ends before it is answered takes this
    // object with it.
    connect(request, &QObject::destroyed, this, &QObject::deleteLater);
    connect(request, &HTTPServerRequest::failed, this, &QObject::deleteLater);
    // A body that is already complete is still answered from the event loop, after the constructor
    // has returned. With this object as the context, the call is dropped if the object is deleted
    // first.
    if (request->state() == HTTPServerRequest::RequestComplete)
        QTimer::singleShot(0, this, &SOAPRequest::onBodyComplete);
    else
        connect(request, &HTTPServerRequest::requestCompleted, this, &SOAPRequest::onBodyComplete);
}

SOAPRequest::~SOAPRequest() = default;

void SOAPRequest::onBodyComplete()
{
    if (m_answered)
        return;
    // Set before the action runs, so that a second completion signal can't run it again.
    m_answered = true;
    // Only schedules the deletion: the object stays valid for the rest of this method, and every
    // return below is covered.
    deleteLater();
    // With nobody left to answer, the action is not run at all.
    if (!m_request || m_request->isConnectionGone())
        return;

    const int code = process();
    if (code != 0) {
        QDomDocument document;
        buildErrorResponseDom(code, document);
        m_request->setResponseData(document.toByteArray(1));
        // Every failure has HTTP status 500; the UPnP code travels in the fault. A bad argument
        // gives status 500 with errorCode 402.
        m_request->setResponseStatus(500);
        qWarning() << "SOAP request failed with:" << code;
    } else {
        m_request->setResponseStatus(200);
    }
    m_request->setResponseHeader("Content-Type", "text/xml; charset=\"utf-8\"");
    // UPnP wants this header present with an empty value.
    m_request->setResponseHeader("Ext", QByteArray());
    m_request->startResponse();
}

int SOAPRequest::process()
{
    if (!m_implementation)
        return 501;
    // Checked from the header alone, so a request for an unknown action is refused before its XML
    // is parsed.
    if (const int code = findAction())
        return code;

    const QByteArray body = m_request->body();
    if (hasDocumentType(body)) {
        qWarning() << "malformed XML:"
                   << "document type declaration refused";
        return 401;
    }
    QDomDocument document;
    // The flag turns on namespace processing; without it localName() is empty and no envelope
    // would be recognised.
    if (!document.setContent(body, true))
        return 401;
    const QDomElement envelope = document.documentElement();
    if (envelope.localName() != QLatin1String("Envelope")) {
        qWarning() << "malformed XML:"
                   << "no envelope";
        return 401;
    }
    const QDomElement soapBody = UPnPDom::firstChild(envelope, QStringLiteral("Body"));
    if (soapBody.isNull()) {
        qWarning() << "missing SOAP body";
        return 401;
    }
    // Looked up by the name from the header, so header and body must agree on the action.
    const QDomElement actionElement = UPnPDom::firstChild(soapBody, m_action->name());
    if (actionElement.isNull()) {
        qWarning() << "malformed XML";
        return 401;
    }
    QList<QVariant> in;
    if (const int code = processInArgs(actionElement, in))
        return code;
    QList<QVariant> out;
    if (const int code = m_implementation->call(m_action, in, out))
        return code;
    // Each out-argument is written from its value: a call that left some
    // out has failed, rather than being answered with values it never gave.
    if (out.size() < m_action->outArgs().size()) {
        qWarning() << "action" << m_action->name() << "returned" << out.size() << "of"
                   << m_action->outArgs().size() << "out-values";
        return 501;
    }
    QDomDocument response;
    buildResponseDom(out, response);
    m_request->setResponseData(response.toByteArray(1));
    return 0;
}

int SOAPRequest::findAction()
{
    // The value has the form "service type#action", usually in quotes:
    // "urn:schemas-upnp-org:service:AVTransport:1#Play" splits into the URN before the hash and
    // the name Play after it.
    QByteArray value = m_request->header("SoapAction");
    value.replace('"', QByteArray());
    const int hash = value.indexOf('#');
    if (hash < 0) {
        qWarning() << "malformed SoapAction:" << LogQuote::bounded(value);
        return 401;
    }
    UPnPURN urn;
    if (!UPnPService::parseServiceURN(QString::fromUtf8(value.left(hash)), urn)
        || urn != m_implementation->service()->urn())
        return 401;
    const QString name = QString::fromUtf8(value.mid(hash + 1));
    m_action = m_implementation->service()->action(name);
    if (!m_action) {
        qWarning() << "unknown action:" << LogQuote::bounded(name);
        return 401;
    }
    return 0;
}

int SOAPRequest::processInArgs(const QDomElement& actionElement, QList<QVariant>& in)
{
    QDomElement current = actionElement.firstChildElement();
    // Arguments are matched by position as well as name: for expected A, B, a request sending B, A
    // fails on its first element. One that is missing leaves a null element and fails too.
    for (const UPnPAction::Arg& arg : m_action->inArgs()) {
        const QString got = current.localName().isEmpty() ? current.tagName() : current.localName();
        if (current.isNull() || got != arg.name) {
            qWarning() << "argument mismatch: expected:" << arg.name
                       << ", got:" << LogQuote::bounded(got);
            return 401;
        }
        QVariant value(current.text());
        // Converts in place to the type of the related state variable; "abc" for an integer fails
        // here with 402.
        if (!value.convert(int(arg.relatedStateVariable->variantType()))) {
            qWarning() << "couldn't convert argument to specified type";
            return 402;
        }
        in.append(value);
        current = current.nextSiblingElement();
    }
    return 0;
}

// Names the element after the action, so Play answers with u:PlayResponse in the service's
// namespace.
void SOAPRequest::buildResponseDom(const QList<QVariant>& out, QDomDocument& document)
{
    QDomElement body = UPnPInvocation::appendEnvelope(document);
    QDomElement response = document.createElementNS(m_implementation->service()->urn().toString(),
                                                    QStringLiteral("u:") + m_action->name()
                                                        + QStringLiteral("Response"));
    body.appendChild(response);
    const QList<UPnPAction::Arg> args = m_action->outArgs();
    // Goes by the declared arguments, so surplus out-values are dropped; process() has already
    // refused a list that is too short.
    for (int i = 0; i < args.size(); ++i)
        UPnPDom::appendTextElement(response, args.at(i).name, out.value(i).toString());
}

// Uses nothing of the action, so it also works when findAction() failed. The outer fault is the
// same for every code; only the detail differs.
void SOAPRequest::buildErrorResponseDom(int code, QDomDocument& document)
{
    QDomElement body = UPnPInvocation::appendEnvelope(document);
    QDomElement fault = document.createElementNS(SOAP_XML_NAMESPACE, QStringLiteral("s:Fault"));
    body.appendChild(fault);
    UPnPDom::appendTextElement(fault, QStringLiteral("faultcode"), QStringLiteral("s:Client"));
    UPnPDom::appendTextElement(fault, QStringLiteral("faultstring"), QStringLiteral("UPnPError"));
    QDomElement detail = document.createElement(QStringLiteral("detail"));
    fault.appendChild(detail);
    QDomElement error = document.createElementNS(UPNP_CONTROL_NS, QStringLiteral("UPnPError"));
    detail.appendChild(error);
    UPnPDom::appendTextElement(error, QStringLiteral("errorCode"), QString::number(code));
    UPnPDom::appendTextElement(error, QStringLiteral("errorDescription"),
                               controlErrorCodeToString(code));
}

QString SOAPRequest::controlErrorCodeToString(int code)
{
    switch (code) {
    case 401:
        return QStringLiteral("Invalid Action");
    case 402:
        return QStringLiteral("Invalid Args");
    case 501:
        return QStringLiteral("Action Failed");
    case 600:
        return QStringLiteral("Argument Value Invalid");
    case 601:
        return QStringLiteral("Argument Value Out of Range");
    case 602:
        return QStringLiteral("Optional Action Not Implemented");
    case 603:
        return QStringLiteral("Out of Memory");
    // The implementation may return codes not listed here: 714 becomes "unknown error code: 714".
    default:
        return QStringLiteral("unknown error code: ") + QString::number(code);
    }
}
