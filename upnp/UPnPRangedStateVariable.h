/*
 * Declares a state variable that keeps its optional numeric limits as QVariants and applies them
 * in validateValue.
 */
#pragma once

#include "UPnPStateVariable.h"

// A state variable restricted to a numeric range (allowedValueRange).
class UPnPRangedStateVariable : public UPnPStateVariable
{
    Q_OBJECT
public:
    explicit UPnPRangedStateVariable(UPnPService* owner);

    bool validateValue(QVariant value) const override;
    void initFromSCPD(const QDomElement& e) override;

    QVariant minimum() const { return m_minimum; }
    QVariant maximum() const { return m_maximum; }
    QVariant step() const { return m_step; }

private:
    // Each limit stays invalid when the SCPD omits it.
    QVariant m_minimum;
    QVariant m_maximum;
    QVariant m_step;
};
