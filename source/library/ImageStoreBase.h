#pragma once

#include <QByteArray>

class QSqlDatabase;

// A library's artwork store: the images of one library database, kept in
// that database's file or beside it. The library database owns it and
// calls it from its own operations, on the main thread.
class ImageStoreBase
{
public:
    ImageStoreBase(QSqlDatabase* db, QSqlDatabase* roDb);
    virtual ~ImageStoreBase();

    virtual bool init() = 0;
    // id is the image's id, -1 when nothing was stored.
    virtual bool saveImage(QByteArray const& data, int& id) = 0;
    virtual bool loadImage(int id, QByteArray& data) = 0;
    virtual bool deleteOrphanImages() = 0;
    virtual bool beginTransaction() = 0;
    virtual bool endTransaction() = 0;
    virtual bool abortTransaction() = 0;

    QSqlDatabase* getDatabase() const { return db; }
    QSqlDatabase* getRODatabase() const { return roDb; }

protected:
    QSqlDatabase* db;
    QSqlDatabase* roDb;
};
