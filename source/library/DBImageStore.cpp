#include "DBImageStore.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

DBImageStore::DBImageStore(QSqlDatabase* db, QSqlDatabase* roDb)
    : ImageStoreBase(db, roDb)
{
}

bool DBImageStore::saveImage(QByteArray const& data, int& id)
{
    QByteArray jpeg;
    QByteArray md5;
    if (!encodeAndLookUp(data, jpeg, md5, id))
        return false;
    if (id >= 0)
        return true;
    QSqlQuery query(*db);
    query.prepare("INSERT INTO images (md5, data, thumb1, thumb2) VALUES (:md5, :data, :thumb1, "
                  ":thumb2)");
    query.bindValue(":md5", md5);
    query.bindValue(":data", jpeg);
    query.bindValue(":thumb1", QByteArray(""));
    query.bindValue(":thumb2", QByteArray(""));
    if (!evalQuery(query)) {
        qWarning().nospace() << "saveImage" << " failed inserting image into DB";
        return false;
    }
    id = query.lastInsertId().toInt();
    return true;
}

bool DBImageStore::loadImage(int id, QByteArray& data)
{
    data.clear();
    QSqlQuery query(*roDb);
    query.prepare("SELECT data FROM images WHERE id=:id");
    query.bindValue(":id", id);
    if (!evalSelect1(query)) {
        qWarning().nospace() << "loadImage" << " load image SELECT failed";
        return false;
    }
    data = query.value(0).toByteArray();
    if (data.isEmpty())
        qWarning().nospace() << "loadImage" << " got empty data for " << id;
    return true;
}

bool DBImageStore::deleteOrphanImages()
{
    // "not in" a list holding NULL is never true: without the filter one
    // track without a cover would keep every orphan.
    if (!runQuery("delete from images where id not in (select coverId from tracks where coverId "
                  "is not null)")) {
        qWarning().nospace() << "deleteOrphanImages" << " evalQuery() failed";
        return false;
    }
    return true;
}
