#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QNetworkReply;
#include "UPnPAction.h"

extern const QString SOAP_XML_NAMESPACE;
extern const QString SOAP_XML_ENCODING;

// One SOAP call of a UPnP action: checks the in values, posts the request
// to the service's control URL and reads the out values from the answer.
// Exactly one of done() and failure() follows a successful invoke().
class UPnPInvocation : public QObject
{
    Q_OBJECT
public:
    explicit UPnPInvocation(UPnPAction* action);
    ~UPnPInvocation() override;

    bool invoke(const QList<QVariant>& values);
    bool invoke(const QMap<QString, QVariant>& values);

    QDomElement createRequestXML(QDomDocument& document);
    // Appends a SOAP envelope to the document; its body, empty.
    static QDomElement appendEnvelope(QDomDocument& document);
    bool internalInvokeWithXML(const QDomDocument& document);
    void parseSOAPResponse(const QDomDocument& document);

    UPnPAction* action() const { return m_action; }
    QString actionName() const { return m_actionName; }
    QList<QVariant> outValues() const { return m_outValues; }
    QVariant outValue(const QString& name) const;

    // The UPnP error of a fault answer: its errorCode (-1 when the answer
    // carried none) and errorDescription.
    int faultCode() const { return m_faultCode; }
    QString faultDescription() const { return m_faultDescription; }

signals:
    void done();
    void failure();

private slots:
    void onSOAPFinished();

private:
    void readFault(const QByteArray& body);

    QPointer<UPnPAction> m_action;
    QString m_actionName;
    QPointer<QNetworkReply> m_reply;
    QList<QVariant> m_outValues;
    int m_faultCode = -1;
    QString m_faultDescription;
};
