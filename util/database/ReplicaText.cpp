/*
 * Passes replica text to DeviceText::name for cutting; nameCell does so only for strings longer
 * than MAX_NAME_LENGTH.
 */
#include "ReplicaText.h"

namespace ReplicaText {

QString name(const QVariant& value)
{
    return DeviceText::name(value.toString());
}

QVariant nameCell(const QVariant& value)
{
    if (value.userType() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    if (text.size() <= DeviceText::MAX_NAME_LENGTH)
        return value;
    return DeviceText::name(text);
}

}
