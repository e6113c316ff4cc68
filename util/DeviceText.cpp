/*
 * Bounds text through cut(), which name() and body() call with their own limits and names()
 * reaches through name().
 */
#include "DeviceText.h"

namespace DeviceText {

QString cut(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // A negative bound counts as 0 and gives an empty text.
    int length = qMax(0, maxLength);
    // Half of a pair is no character: it would show as a replacement box.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString name(const QString& text)
{
    return cut(text, MAX_NAME_LENGTH);
}

QString body(const QString& text)
{
    return cut(text, MAX_BODY_LENGTH);
}

QVariantMap names(const QVariantMap& map)
{
    QVariantMap bounded = map;
    for (auto it = bounded.begin(); it != bounded.end(); ++it) {
        // Strings nested in a member list or map keep their length.
        if (it.value().userType() == QMetaType::QString)
            it.value() = name(it.value().toString());
    }
    return bounded;
}

}
