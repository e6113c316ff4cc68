/*
 * Filters one answer's entries in a single pass, keeping their order.
 */
#include "TuneInOutlineSelector.h"

#include <QVariantMap>

void TuneInOutlineSelector::selectItems(const QVariantList& in, QVariantList& out)
{
    for (const QVariant& item : in) {
        const QVariantMap entry = item.toMap();
        // A missing key or type gives an invalid variant, which matches none of these texts, so
        // the entry stays.
        const QVariant key = entry.value(QStringLiteral("key"));
        if (key == QVariant(QStringLiteral("settings")) || key == QVariant(QStringLiteral("shows"))
            || entry.value(QStringLiteral("type")) == QVariant(QStringLiteral("text")))
            continue;
        out.append(item);
    }
}
