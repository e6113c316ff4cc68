#pragma once

#include "UPnPURN.h"

#include <QObject>

class UPnPDevice;

// What devices and services have in common: a type URN, a name and the
// device they belong to.
class UPnPResource : public QObject
{
    Q_OBJECT
public:
    explicit UPnPResource(QObject* parent = nullptr);

    virtual QString name() const = 0;
    virtual UPnPDevice* parent() const = 0;

    UPnPURN urn() const { return m_urn; }
    void setURN(const UPnPURN& urn) { m_urn = urn; }

private:
    UPnPURN m_urn;
};
