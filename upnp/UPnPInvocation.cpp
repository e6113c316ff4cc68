/*
 * Carries out one action call over HTTP. Both invoke() overloads check the values, build the
 * envelope with createRequestXML() and pass it to internalInvokeWithXML(), which posts it and
 * returns at once. The answer arrives in onSOAPFinished(), which reads either a fault or the out
 * values and then emits done() or failure(). Out values are appended in the order of the action's
 * out arguments and are not cleared between calls, so each call needs an object of its own.
 */
#include "UPnPInvocation.h"

#include "LogQuote.h"
#include "UPnPAction.h"
#include "UPnPDomHelpers.h"
#include "UPnPService.h"
#include "UPnPStateVariable.h"

#include "util/Settings.h"
#include "util/SettingsKeys.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace UPnPDom;

// XML namespace names are compared as text, so these must match the SOAP standard character for
// character.
const QString SOAP_XML_NAMESPACE = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString SOAP_XML_ENCODING = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

// The name is copied because m_action turns null when the action is destroyed, while the log still
// needs the name.
UPnPInvocation::UPnPInvocation(UPnPAction* action)
    : m_action(action)
    , m_actionName(action ? action->name() : QString())
{
}

UPnPInvocation::~UPnPInvocation()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished() and would otherwise run
        // onSOAPFinished() on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QDomElement UPnPInvocation::appendEnvelope(QDomDocument& document)
{
    QDomElement envelope
        = document.createElementNS(SOAP_XML_NAMESPACE, QStringLiteral("s:Envelope"));
    envelope.setAttribute(QStringLiteral("encodingStyle"), SOAP_XML_ENCODING);
    document.appendChild(envelope);
    QDomElement body = document.createElementNS(SOAP_XML_NAMESPACE, QStringLiteral("s:Body"));
    envelope.appendChild(body);
    return body;
}

// Returns the element to which the caller appends the arguments. It has the service type as its
// namespace, bound to the prefix "u", so an action named Browse becomes <u:Browse>.
QDomElement UPnPInvocation::createRequestXML(QDomDocument& document)
{
    QDomElement body = appendEnvelope(document);
    const QString serviceType = m_action ? m_action->owner()->urn().toString() : QString();
    QDomElement actionElement
        = document.createElementNS(serviceType, QStringLiteral("u:") + m_actionName);
    body.appendChild(actionElement);
    return actionElement;
}

// Takes the values by position, in the order of the action's in arguments. A false return means
// nothing was sent, and no signal will follow.
bool UPnPInvocation::invoke(const QList<QVariant>& values)
{
    if (!m_action)
        return false;
    const QList<UPnPAction::Arg> inArgs = m_action->inArgs();
    if (values.size() != inArgs.size()) {
        qWarning().nospace() << "in parameter count mismatch: got " << values.size()
                             << ", expected " << inArgs.size();
        return false;
    }
    QDomDocument document;
    QDomElement actionElement = createRequestXML(document);
    for (int i = 0; i < inArgs.size(); ++i) {
        const UPnPAction::Arg& arg = inArgs.at(i);
        if (!arg.relatedStateVariable->validateValue(values.at(i))) {
            qWarning() << "illegal value for arg:" << arg.name;
            return false;
        }
        appendTextElement(actionElement, arg.name, values.at(i).toString());
    }
    return internalInvokeWithXML(document);
}

// Takes the values by name, so their order does not matter. An argument missing from the map is
// sent with its state variable's default, which is not validated here; a name the action does not
// have is ignored.
bool UPnPInvocation::invoke(const QMap<QString, QVariant>& values)
{
    if (!m_action)
        return false;
    QDomDocument document;
    QDomElement actionElement = createRequestXML(document);
    const QList<UPnPAction::Arg> inArgs = m_action->inArgs();
    for (const UPnPAction::Arg& arg : inArgs) {
        QVariant value = arg.relatedStateVariable->defaultValue();
        const auto it = values.constFind(arg.name);
        if (it != values.constEnd()) {
            if (!arg.relatedStateVariable->validateValue(it.value())) {
                qWarning() << "illegal value for arg:" << arg.name;
                return false;
            }
            value = it.value();
        }
        appendTextElement(actionElement, arg.name, value.toString());
    }
    return internalInvokeWithXML(document);
}

// Needs a live m_action, which both overloads check first. The result true means the request is on
// its way, not that the device accepted it.
bool UPnPInvocation::internalInvokeWithXML(const QDomDocument& document)
{
    UPnPService* service = m_action->owner();
    const QUrl url = service->controlUrl();
    QNetworkRequest request(url);
    request.setRawHeader(
        "SOAPACTION", (service->urn().toString() + QLatin1Char('#') + m_actionName).toLatin1());
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    request.setRawHeader(
        "HOST", QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80)).toLatin1());
    // A device that never answers must not leave the call pending for ever.
    const int timeout
        = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::UPNP_SOAP_TIMEOUT);
    // In milliseconds. When it runs out, Qt aborts the transfer, and the call ends in failure()
    // like any other network error. Zero or less sets no limit.
    if (timeout > 0)
        request.setTransferTimeout(timeout);
    m_reply = UPnPService::netManager()->post(request, document.toByteArray(1));
    connect(m_reply.data(), &QNetworkReply::finished, this, &UPnPInvocation::onSOAPFinished);
    return true;
}

void UPnPInvocation::onSOAPFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deferred, since the reply is still emitting its signal. Scheduling it here covers every
    // return below, and the body stays readable until control is back in the event loop.
    reply->deleteLater();
    m_reply = nullptr;

    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "got HTTP error:" << reply->errorString();
        // Qt reports an HTTP status such as 500 as an error, yet the body can still be read. The
        // fault is stored before failure() is emitted, so a receiver can ask for faultCode() at
        // once.
        readFault(reply->readAll());
        emit failure();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        qWarning().nospace()
            << "invocation failed with HTTP status: " << status << ", reason: "
            << LogQuote::bounded(
                   reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        emit failure();
        return;
    }
    if (!m_action) {
        emit failure();
        return;
    }
    {
        // The response document goes before done() is emitted: a receiver
        // that asks for more (the next page of a browse) starts its request
        // from the event loop, which freeing the document would hold up.
        QDomDocument document;
        document.setContent(reply->readAll(), true);
        parseSOAPResponse(document);
        // parseSOAPResponse() returns no result: it stops at the first problem and leaves the list
        // short. With three out arguments and a bad second one, the list holds 1 value, and 1 != 3
        // leads to failure().
        if (m_outValues.size() != m_action->outArgs().size()) {
            qWarning() << "didn't get enough out arguments back!\n"
                       << LogQuote::bounded(document.toString(1));
            emit failure();
            return;
        }
    }
    emit done();
}

void UPnPInvocation::readFault(const QByteArray& body)
{
    // A UPnP fault names what went wrong; without it the log would only say
    // "500".
    QDomDocument document;
    if (body.isEmpty() || !document.setContent(body, true))
        return;
    // Looking up a child of a null element gives another null element, so the whole path can be
    // followed with one check at the end.
    const QDomElement fault = firstChild(
        firstChild(document.documentElement(), QStringLiteral("Body")), QStringLiteral("Fault"));
    if (fault.isNull())
        return;
    const QDomElement error
        = firstChild(firstChild(fault, QStringLiteral("detail")), QStringLiteral("UPnPError"));
    bool ok = false;
    const int code = childText(error, QStringLiteral("errorCode")).trimmed().toInt(&ok);
    // A missing or non-numeric errorCode gives -1; the description is kept either way.
    m_faultCode = ok ? code : -1;
    m_faultDescription = childText(error, QStringLiteral("errorDescription")).trimmed();
    qWarning() << "UPnPInvocation::onSOAPFinished: UPnP fault for" << m_actionName << "error code"
               << m_faultCode << "description" << LogQuote::bounded(m_faultDescription);
}

// Matches the answer's children to the out arguments by position and also compares names, so
// values in another order are refused. Children beyond the last expected argument are ignored.
void UPnPInvocation::parseSOAPResponse(const QDomDocument& document)
{
    if (!m_action)
        return;
    const QDomElement body = firstChild(document.documentElement(), QStringLiteral("Body"));
    if (body.isNull()) {
        qWarning() << "malformed SOAP response";
        return;
    }
    // SOAP names the answer after the action: Browse is answered by BrowseResponse.
    const QDomElement response = firstChild(body, m_actionName + QStringLiteral("Response"));
    if (response.isNull()) {
        qWarning() << "couldn't find response element";
        return;
    }
    const QList<UPnPAction::Arg> outArgs = m_action->outArgs();
    int index = 0;
    for (QDomElement child = response.firstChildElement();
         !child.isNull() && index < outArgs.size(); child = child.nextSiblingElement(), ++index) {
        const UPnPAction::Arg& arg = outArgs.at(index);
        const QString childName = child.localName().isEmpty() ? child.tagName() : child.localName();
        if (childName != arg.name) {
            qWarning().nospace() << "out arg mismatch: expecting: " << arg.name << ", got "
                                 << LogQuote::bounded(childName);
            return;
        }
        QVariant value(child.text());
        const QVariant::Type type = arg.relatedStateVariable->variantType();
        if (type == QVariant::Invalid || !value.convert(int(type))) {
            qWarning() << "couldn't convert argument to specified type";
            return;
        }
        m_outValues.append(value);
    }
}

// The position of the name among the out arguments is also its position in m_outValues. An unknown
// name, a value not yet received or a destroyed action gives an invalid QVariant.
QVariant UPnPInvocation::outValue(const QString& name) const
{
    if (!m_action)
        return QVariant();
    const QList<UPnPAction::Arg> outArgs = m_action->outArgs();
    for (int i = 0; i < outArgs.size(); ++i) {
        if (outArgs.at(i).name == name)
            return m_outValues.value(i);
    }
    return QVariant();
}
