/*
 * Keeps image bytes in the "images" table itself, in the row's data column. Inserts go through db
 * and loads through roDb, while the base class runs the shared row handling.
 */
#include "DBImageStore.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

DBImageStore::DBImageStore(QSqlDatabase* db, QSqlDatabase* roDb)
    : ImageStoreBase(db, roDb)
{
}

bool DBImageStore::storeNewImage(QByteArray const& jpeg, QByteArray const& md5, int& id)
{
    QSqlQuery query(*db);
    query.prepare("INSERT INTO images (md5, data, thumb1, thumb2) VALUES (:md5, :data, :thumb1, "
                  ":thumb2)");
    query.bindValue(":md5", md5);
    query.bindValue(":data", jpeg);
    query.bindValue(":thumb1", QByteArray(""));
    query.bindValue(":thumb2", QByteArray(""));
    return insertImageRow(query, id, " failed inserting image into DB");
}

bool DBImageStore::loadImage(int id, QByteArray& data)
{
    // Cleared first, so a failed select can't leave an earlier image in the caller's buffer.
    data.clear();
    QSqlQuery query;
    if (!selectImageColumn(*roDb, "data", id, query)) {
        qWarning().nospace() << "loadImage" << " load image SELECT failed";
        return false;
    }
    data = query.value(0).toByteArray();
    // Empty data is logged but still returns true, so callers must check the bytes as well.
    if (data.isEmpty())
        qWarning().nospace() << "loadImage" << " got empty data for " << id;
    return true;
}

bool DBImageStore::deleteOrphanImages()
{
    return deleteOrphanRows(" evalQuery() failed");
}
