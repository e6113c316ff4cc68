/*
 * Builds state variables from SCPD elements, converts text and values to their declared type, and
 * ties the service's event subscription to the connections on changed(). createFromSCPD picks the
 * class and runs initFromSCPD, which must precede the other calls because the data type read there
 * steers variantType(), convertText(), validateValue() and setValue(). connectNotify and
 * disconnectNotify count in m_listeners the subscriptions this variable holds on its service.
 */
#include "UPnPStateVariable.h"

#include "UPnPDomHelpers.h"
#include "UPnPListStateVariable.h"
#include "UPnPRangedStateVariable.h"
#include "UPnPService.h"

#include <QDebug>
#include <QMetaMethod>

using namespace UPnPDom;

UPnPStateVariable::UPnPStateVariable(UPnPService* owner)
    : QObject(owner)
{
}

UPnPStateVariable* UPnPStateVariable::createFromSCPD(UPnPService* owner, const QDomElement& e)
{
    UPnPStateVariable* variable = nullptr;
    // A list wins when an element carries both a list and a range.
    if (!firstChild(e, QStringLiteral("allowedValueList")).isNull())
        variable = new UPnPListStateVariable(owner);
    else if (!firstChild(e, QStringLiteral("allowedValueRange")).isNull())
        variable = new UPnPRangedStateVariable(owner);
    else
        variable = new UPnPStateVariable(owner);
    // Called after construction because a virtual call from the base constructor would not reach
    // the subclass's version.
    variable->initFromSCPD(e);
    return variable;
}

void UPnPStateVariable::initFromSCPD(const QDomElement& e)
{
    // The child element takes precedence over the attribute; anything but exactly "yes" means no,
    // and with neither the flag stays false.
    const QDomElement sendEvents = firstChild(e, QStringLiteral("sendEventsAttribute"));
    if (!sendEvents.isNull())
        m_sendEvents = sendEvents.text() == QLatin1String("yes");
    else if (e.hasAttribute(QStringLiteral("sendEvents")))
        // Where UPnP devices actually write the flag.
        m_sendEvents = e.attribute(QStringLiteral("sendEvents")) == QLatin1String("yes");
    m_name = childText(e, QStringLiteral("name"));
    m_dataType = childText(e, QStringLiteral("dataType"));
    const QDomElement defaultValue = firstChild(e, QStringLiteral("defaultValue"));
    // An unknown type gives an invalid default; a known one without a defaultValue gives that
    // type's null value, such as 0 for Int.
    const QVariant::Type type = variantType();
    if (type == QVariant::Invalid)
        m_defaultValue = QVariant();
    else if (defaultValue.isNull())
        m_defaultValue = QVariant(type);
    else
        m_defaultValue = convertText(defaultValue.text());
}

// Names match exactly, case included. Widths are merged: ui1 and ui4 both become UInt, so the type
// alone does not limit a ui1 to 255.
QVariant::Type UPnPStateVariable::variantTypeFor(const QString& t)
{
    if (t == QLatin1String("boolean"))
        return QVariant::Bool;
    if (t == QLatin1String("ui1") || t == QLatin1String("ui2") || t == QLatin1String("ui4"))
        return QVariant::UInt;
    if (t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("i4")
        || t == QLatin1String("int"))
        return QVariant::Int;
    if (t == QLatin1String("r4") || t == QLatin1String("r8") || t == QLatin1String("float")
        || t == QLatin1String("number") || t == QLatin1String("fixed14.4"))
        return QVariant::Double;
    if (t == QLatin1String("char"))
        return QVariant::Char;
    if (t == QLatin1String("string") || t == QLatin1String("uuid"))
        return QVariant::String;
    if (t == QLatin1String("date"))
        return QVariant::Date;
    if (t == QLatin1String("dateTime") || t == QLatin1String("dateTime.tz"))
        return QVariant::DateTime;
    if (t == QLatin1String("time") || t == QLatin1String("time.tz"))
        return QVariant::Time;
    if (t == QLatin1String("uri"))
        return QVariant::Url;
    if (t == QLatin1String("bin.hex") || t == QLatin1String("bin.base64"))
        return QVariant::ByteArray;
    return QVariant::Invalid;
}

QVariant::Type UPnPStateVariable::variantType() const
{
    return variantTypeFor(m_dataType);
}

// With an unknown type no conversion is tried: the text comes back as a string and ok is false.
// Text that does not convert, such as "abc" for Int, is reported through ok.
QVariant UPnPStateVariable::convertText(const QString& text, bool* ok) const
{
    QVariant value(text);
    const QVariant::Type type = variantType();
    const bool converted = type != QVariant::Invalid && value.convert(int(type));
    if (ok)
        *ok = converted;
    return value;
}

bool UPnPStateVariable::validateValue(QVariant value) const
{
    // Asks about types, not content: the string "abc" passes for Int.
    return value.canConvert(int(variantType()));
}

QVariant UPnPStateVariable::value() const
{
    return m_currentValue.isValid() ? m_currentValue : m_defaultValue;
}

void UPnPStateVariable::setValue(const QVariant& value)
{
    QVariant converted = value;
    if (variantType() != QVariant::Invalid)
        converted.convert(int(variantType()));
    m_currentValue = converted;
    // Emitted on each call, also when the value is unchanged.
    emit changed();
}

UPnPService* UPnPStateVariable::owner() const
{
    // The constructor takes no other kind of parent, so the cast holds.
    return static_cast<UPnPService*>(QObject::parent());
}

void UPnPStateVariable::connectNotify(const QMetaMethod& signal)
{
    QObject::connectNotify(signal);
    if (signal == QMetaMethod::fromSignal(&UPnPStateVariable::changed) && owner()) {
        ++m_listeners;
        owner()->subscribe();
    }
}

// After two connections and one disconnect() of everything, m_listeners goes 2, 1, 0 and the
// service is released twice. The check for remaining connections keeps the count while someone
// still listens.
void UPnPStateVariable::disconnectNotify(const QMetaMethod& signal)
{
    QObject::disconnectNotify(signal);
    if (!owner())
        return;
    const QMetaMethod changedSignal = QMetaMethod::fromSignal(&UPnPStateVariable::changed);
    if (signal == changedSignal) {
        if (m_listeners > 0) {
            --m_listeners;
            owner()->unsubscribe();
        }
    } else if (!signal.isValid() && !isSignalConnected(changedSignal)) {
        // A disconnect of every signal at once is reported once, without
        // naming one: release every listener we counted.
        while (m_listeners > 0) {
            --m_listeners;
            owner()->unsubscribe();
        }
    }
}
