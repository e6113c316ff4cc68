/*
 * Sends one call to the master and ends the item when its answer arrives.
 */
#include "SyncItem.h"

#include "Node.h"

SyncItem::SyncItem(SourceDb* db)
    : QObject(db)
    , db(db)
{
}

void SyncItem::onComplete(QVariant)
{
    emit done();
    // Deferred, because a subclass may call onComplete from inside its own process().
    deleteLater();
}

void SyncItem::send(const QString& method, const QVariant& value)
{
    db->master()->callWithCallback(method, QVariantList {db->getMasterSourceId(), value}, this,
                                   "onComplete");
}
