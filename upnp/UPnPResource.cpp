/*
 * Hands the parent to QObject; the URN starts out incomplete.
 */
#include "UPnPResource.h"

UPnPResource::UPnPResource(QObject* parent)
    : QObject(parent)
{
}
