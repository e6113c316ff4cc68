/*
 * An image store for callers that keep no images: its operations succeed, so they need no special
 * case.
 */
#pragma once

#include "ImageStoreBase.h"

// Keeps nothing: every image gets id 1 and no bytes come back.
class NullImageStore : public ImageStoreBase
{
public:
    NullImageStore(QSqlDatabase* db, QSqlDatabase* roDb);

    bool saveImage(QByteArray const& data, int& id) override;
    bool savePreparedImage(PreparedImage const& image, int& id) override;
    bool loadImage(int id, QByteArray& data) override;
    // With nothing stored there are no orphans to delete and no transaction to undo.
    bool deleteOrphanImages() override { return true; }
    bool beginTransaction() override { return true; }
    bool endTransaction() override { return true; }
    bool abortTransaction() override { return true; }
};
