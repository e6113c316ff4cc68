/*
 * Converts option value types to and from their names and tests whether a text fits a type. Names
 * given out are translated for display, while names read in are compared with fixed English words,
 * so the two directions match only where no translation applies.
 */
#include "OptionItemDescription.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>

bool OptionItemDescription::takesValue(OptionItemType type)
{
    // Relies on the enum order: a new type that takes a value has to lie between NUMBER and
    // DOTTED_QUAD.
    return type >= NUMBER && type <= DOTTED_QUAD;
}

QString OptionItemDescription::returnStringForType(OptionItemType type)
{
    switch (type) {
    case NONE:
        return QString("");
    case NUMBER:
        return QCoreApplication::translate("OptionItemDescription", "number");
    case STRING:
        return QCoreApplication::translate("OptionItemDescription", "string");
    case BOOL:
        return QCoreApplication::translate("OptionItemDescription", "bool");
    case DOTTED_QUAD:
        return QCoreApplication::translate("OptionItemDescription", "dotted quad");
    }
    qWarning() << "returnStringForType: found an unknown type";
    return QString();
}

bool OptionItemDescription::canConvertToType(const QString& value, OptionItemType type)
{
    switch (type) {
    case NUMBER: {
        bool ok = false;
        // Reads the number in C notation whatever the locale: 1.5 passes, 1,5 and an empty text
        // don't.
        value.toDouble(&ok);
        return ok;
    }
    case STRING:
        return true;
    case BOOL: {
        const QString lower = value.toLower();
        return lower == QCoreApplication::translate("OptionItemDescription", "true")
            || lower == QCoreApplication::translate("OptionItemDescription", "false");
    }
    case DOTTED_QUAD: {
        QHostAddress address;
        return address.setAddress(value);
    }
    case NONE:
        break;
    }
    qWarning() << "canConvertToType: shouldn't be called with a type of NONE";
    return false;
}

OptionItemDescription::OptionItemType OptionItemDescription::returnTypeForString(QString text)
{
    text = text.toLower();
    if (text == QLatin1String("number"))
        return NUMBER;
    if (text == QLatin1String("string"))
        return STRING;
    if (text == QLatin1String("bool"))
        return BOOL;
    if (text == QLatin1String("dotted quad"))
        return DOTTED_QUAD;
    if (text == QLatin1String("none"))
        return NONE;
    // The caller gets NONE for an unknown name as for "none"; the warning is the only difference.
    qWarning() << "returnTypeForString: found an unknown type:" << text;
    return NONE;
}
