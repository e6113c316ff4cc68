/*
 * An abstract layer between the discovery interface and a concrete discovery: configuration, start
 * and stop, role changes and the tracer getters are pure virtual, while the election and tracer
 * signals are declared here.
 */
#pragma once

#include "IDiscovery.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

class HTTPServer;

// What the server base configures and drives of its discovery: the
// announcement, the election and the role, and the tracer it heard.
class DiscoveryPart : public interface::IDiscovery
{
    Q_OBJECT
public:
    explicit DiscoveryPart(QObject* parent = nullptr);
    ~DiscoveryPart() override;

    virtual void setAdvertisementType(const QString& type) = 0;
    virtual QString advertisementType() const = 0;
    virtual void setAdvertisementName(const QString& name) = 0;
    virtual QString advertisementName() const = 0;
    virtual void setFlags(const QStringList& flags) = 0;
    virtual void setRPCPort(quint16 port) = 0;
    virtual void setHTTPServer(HTTPServer* server) = 0;
    virtual void setHoldMasterElection(bool hold) = 0;
    virtual void setCanBeMaster(bool canBeMaster) = 0;

    virtual bool init() = 0;
    virtual void shutdown() = 0;

    virtual QHostAddress traceHost() const = 0;
    virtual quint16 tracePort() const = 0;

public slots:
    // A connection made to these slots through this type still runs the subclass's override.
    virtual void startElection() = 0;
    virtual void becomeMaster() = 0;
    virtual void becomeSlave() = 0;
    virtual void stopBeingMaster() = 0;

signals:
    // Subclasses emit these and should not redeclare them: a connection made through this type
    // would miss a redeclared signal.
    void wonMasterElection();
    void lostMasterElection();
    void tracerChanged();
};
