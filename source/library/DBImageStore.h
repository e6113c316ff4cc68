#pragma once

#include "ImageStoreBase.h"

// Keeps each image's JPEG in the library's own file; the library's batch
// transaction covers it.
class DBImageStore : public ImageStoreBase
{
public:
    DBImageStore(QSqlDatabase* db, QSqlDatabase* roDb);

    bool loadImage(int id, QByteArray& data) override;
    bool deleteOrphanImages() override;
    bool beginTransaction() override { return true; }
    bool endTransaction() override { return true; }
    bool abortTransaction() override { return true; }

protected:
    bool storeNewImage(QByteArray const& jpeg, QByteArray const& md5, int& id) override;
};
