/*
 * Accepts a value when its text is one of the strings collected from the SCPD's allowedValueList.
 * initFromSCPD fills the set that validateValue searches; with an empty set, validateValue rejects
 * whatever it gets.
 */
#include "UPnPListStateVariable.h"

#include "UPnPDomHelpers.h"

#include <QDebug>

using namespace UPnPDom;

UPnPListStateVariable::UPnPListStateVariable(UPnPService* owner)
    : UPnPStateVariable(owner)
{
}

void UPnPListStateVariable::initFromSCPD(const QDomElement& e)
{
    // Must come first: it reads the data type that variantType() and convertText() below depend
    // on.
    UPnPStateVariable::initFromSCPD(e);
    if (variantType() != QVariant::String)
        qWarning() << "UPnPListStateVariable, type is not 'string'";
    const QDomElement list = firstChild(e, QStringLiteral("allowedValueList"));
    for (QDomElement v = firstChild(list, QStringLiteral("allowedValue")); !v.isNull();
         v = nextSibling(v, QStringLiteral("allowedValue"))) {
        m_allowedValues.insert(convertText(v.text()).toString());
    }
}

bool UPnPListStateVariable::validateValue(QVariant value) const
{
    if (!value.canConvert(int(variantType())))
        return false;
    return m_allowedValues.contains(value.toString());
}
