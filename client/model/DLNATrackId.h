#pragma once

#include <QString>
#include <QStringList>

class UPnPCDObject;

// The text form of a DLNA item's track id: "DLNA:" followed by the media
// server's device UUID, ";", the ContentDirectory object id, ";" and the
// object's resource URL. No part may be empty or hold ";".

// A null text for a null object.
QString dnlaBuildTrackId(UPnPCDObject* object);
// The parts of the id part (without "DLNA:"); empty texts when it is not
// made of exactly three parts.
QString dlnaExtractDeviceUUID(QString id);
QString dlnaExtractObjectID(QString id);
QString dlnaExtractResource(QString id);
QStringList doSplit(QString id);
