/*
 * Checks numbers against a minimum, maximum and step read from the SCPD. initFromSCPD converts the
 * three limits to the variable's own type, and validateValue compares in that same type, so large
 * unsigned values are not squeezed through int. A limit left out of the SCPD stays an invalid
 * QVariant and restricts nothing.
 */
#include "UPnPRangedStateVariable.h"

#include "UPnPDomHelpers.h"

#include <QDebug>

using namespace UPnPDom;

UPnPRangedStateVariable::UPnPRangedStateVariable(UPnPService* owner)
    : UPnPStateVariable(owner)
{
}

void UPnPRangedStateVariable::initFromSCPD(const QDomElement& e)
{
    // The base class sets the data type first, since convertText() converts the limits by it.
    UPnPStateVariable::initFromSCPD(e);
    const QDomElement range = firstChild(e, QStringLiteral("allowedValueRange"));
    const QDomElement minimum = firstChild(range, QStringLiteral("minimum"));
    const QDomElement maximum = firstChild(range, QStringLiteral("maximum"));
    const QDomElement step = firstChild(range, QStringLiteral("step"));
    if (!minimum.isNull())
        m_minimum = convertText(minimum.text());
    if (!maximum.isNull())
        m_maximum = convertText(maximum.text());
    if (!step.isNull())
        m_step = convertText(step.text());
}

bool UPnPRangedStateVariable::validateValue(QVariant value) const
{
    if (!value.canConvert(int(variantType())))
        return false;
    switch (variantType()) {
    case QVariant::Int: {
        const int v = value.toInt();
        if (m_minimum.isValid() && v < m_minimum.toInt())
            return false;
        if (m_maximum.isValid() && v > m_maximum.toInt())
            return false;
        // A step that reads as 0 restricts nothing: it can't be a divisor.
        if (m_step.isValid()) {
            const int step = m_step.toInt();
            // Step -1 divides every int, and the lowest int % -1 would overflow. With step 5, 10
            // passes and 12 fails.
            if (step != 0 && step != -1 && v % step != 0)
                return false;
        }
        return true;
    }
    case QVariant::UInt: {
        const uint v = value.toUInt();
        if (m_minimum.isValid() && v < m_minimum.toUInt())
            return false;
        if (m_maximum.isValid() && v > m_maximum.toUInt())
            return false;
        if (m_step.isValid()) {
            const uint step = m_step.toUInt();
            if (step != 0 && v % step != 0)
                return false;
        }
        return true;
    }
    // The step takes no part here: the bounds alone decide for doubles.
    case QVariant::Double: {
        const double v = value.toDouble();
        if (m_minimum.isValid() && v < m_minimum.toDouble())
            return false;
        if (m_maximum.isValid() && v > m_maximum.toDouble())
            return false;
        return true;
    }
    default:
        // Other types, strings for one, pass once canConvert has agreed.
        qWarning() << "strange datatype for ranged state variable";
        return true;
    }
}
