/*
 * Builds the description through item roles, so it depends on the row's model only for those two
 * roles.
 */
#include "TuneInStation.h"

#include "RadioTimeController.h"
#include "TuneInRoles.h"

QVariantMap TuneInStation::streamDescription(const QModelIndex& index)
{
    // An invalid index still gives all four keys, with empty variants for uuid and name.
    QVariantMap description;
    description.insert(QStringLiteral("type"), QStringLiteral("TuneIn"));
    description.insert(QStringLiteral("uuid"), index.data(TuneInRoles::GuideIdRole));
    description.insert(QStringLiteral("name"), index.data(TuneInRoles::TextRole));
    description.insert(QStringLiteral("serial"), RadioTimeController::instance()->serial());
    return description;
}
