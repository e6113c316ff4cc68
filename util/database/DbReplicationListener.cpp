/*
 * Turns both slot calls into signals with the same argument, which passes through unread and
 * unconverted.
 */
#include "DbReplicationListener.h"

DbReplicationListener::DbReplicationListener(QObject* parent)
    : QObject(parent)
{
}

void DbReplicationListener::databaseChanged(QVariant newRevision)
{
    emit changed(newRevision);
}

void DbReplicationListener::databaseQuickChanges(QVariantMap changeDict)
{
    emit quickChanges(changeDict);
}
