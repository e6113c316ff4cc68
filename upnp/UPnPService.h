#pragma once

#include "UPnPResource.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QTimer>
#include <QUrl>
#include <QVariant>

class QNetworkAccessManager;
class UPnPAction;
class UPnPInvocation;
class UPnPStateVariable;

// One service of a UPnP device: its type, id and URLs from the device
// description, its actions and state variables from its SCPD, and the state
// of its GENA event subscription.
class UPnPService : public UPnPResource
{
    Q_OBJECT
public:
    // GENA grants we ask for, and assume when a device's answer names none.
    static const int DefaultSubscriptionSeconds = 1800;

    UPnPService(UPnPDevice* device, const UPnPURN& urn);
    ~UPnPService() override;

    QString name() const override { return m_serviceId; }
    UPnPDevice* parent() const override { return m_device; }

    UPnPDevice* device() const { return m_device; }
    QString serviceId() const { return m_serviceId; }
    bool hasDescription() const { return m_hasDescription; }
    QString subscriptionId() const { return m_subscriptionId; }
    int subscriptionCount() const { return m_subscriptionCount; }
    QUrl scpdURL() const { return m_scpdURL; }
    QUrl controlURL() const { return m_controlURL; }
    QUrl eventURL() const { return m_eventURL; }
    QMap<QString, UPnPStateVariable*> stateVariables() const { return m_stateVariables; }
    QMap<QString, UPnPAction*> actions() const { return m_actions; }
    QDomDocument scpd() const { return m_scpd; }
    // The renewal timer of the running subscription (inactive when none).
    const QTimer& renewalTimer() const { return m_renewTimer; }

    static QNetworkAccessManager* netManager();
    QUrl controlUrl() const;
    QUrl eventUrl() const;

    static bool parseServiceURN(const QString& text, UPnPURN& urn);
    void parseDeviceServiceElement(const QDomElement& e, bool fetch);
    void parseServiceDescription(const QDomDocument& document);
    QDomElement buildServiceElement(QDomDocument document) const;

    UPnPAction* action(const QString& name) const;
    UPnPStateVariable* stateVariable(const QString& name) const;
    UPnPInvocation* invoke(const QString& action, const QMap<QString, QVariant>& arguments);
    UPnPInvocation* invoke(const QString& action, const QList<QVariant>& arguments);

    void subscribe();
    void unsubscribe();
    void subscribed(const QString& sid, int seconds);

signals:
    void loadedDescription();
    void evented();

private slots:
    void onSCPDGetFinished();
    void onSubscriptionRenewTimeout();

private:
    UPnPDevice* m_device;
    QString m_serviceId;
    bool m_hasDescription = false;
    QString m_subscriptionId;
    int m_subscriptionCount = 0;
    QUrl m_scpdURL;
    QUrl m_controlURL;
    QUrl m_eventURL;
    QMap<QString, UPnPStateVariable*> m_stateVariables;
    QMap<QString, UPnPAction*> m_actions;
    QDomDocument m_scpd;
    QTimer m_renewTimer;
};
