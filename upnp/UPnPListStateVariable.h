#pragma once

#include "UPnPStateVariable.h"

#include <QSet>

// A state variable restricted to a list of values (allowedValueList).
class UPnPListStateVariable : public UPnPStateVariable
{
    Q_OBJECT
public:
    explicit UPnPListStateVariable(UPnPService* owner);

    bool validateValue(QVariant value) const override;
    void initFromSCPD(const QDomElement& e) override;

    QSet<QString> allowedValues() const { return m_allowedValues; }

private:
    QSet<QString> m_allowedValues;
};
