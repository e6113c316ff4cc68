/*
 * Joins a DLNA object's device UUID, object id and resource into one text and takes such a text
 * apart again. Each extract function splits the whole text anew through doSplit(), which returns
 * three parts even for malformed input, so the fixed indexes are valid.
 */
#include "DLNATrackId.h"

#include "UPnPCDObject.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"

#include <QDebug>

QString dnlaBuildTrackId(UPnPCDObject* object)
{
    if (!object)
        return QString();
    QString uuid;
    if (UPnPContentDirectory* directory = object->directory()) {
        if (directory->service() && directory->service()->device())
            uuid = directory->service()->device()->uuid();
    }
    return QStringLiteral("DLNA:") + uuid + QLatin1Char(';') + object->id() + QLatin1Char(';')
        + object->metadata(QStringLiteral("res")).toString();
}

QStringList doSplit(QString id)
{
    // Empty parts are dropped before the count, so "u;;r" gives two parts and is refused.
    const QStringList parts = id.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.size() == 3)
        return parts;
    qWarning() << "malformed DLNA track ID:" << id;
    return QStringList {QString(), QString(), QString()};
}

QString dlnaExtractDeviceUUID(QString id)
{
    return doSplit(id).at(0);
}

QString dlnaExtractObjectID(QString id)
{
    return doSplit(id).at(1);
}

QString dlnaExtractResource(QString id)
{
    return doSplit(id).at(2);
}
