/*
 * Keeps top-level station entries in their order and does not search nested children.
 */
#include "TuneInSearchSelector.h"

#include <QVariantMap>

void TuneInSearchSelector::selectItems(const QVariantList& in, QVariantList& out)
{
    for (const QVariant& item : in) {
        if (item.toMap().value(QStringLiteral("item")) == QVariant(QStringLiteral("station")))
            out.append(item);
    }
}
