#pragma once

#include "ImageStoreBase.h"

#include <QStringList>

// The constant name of the artwork folder inside a library's folder.
#define OV_ARTWORKCACHE_SUBDIR "OVArtworkCache"

// Keeps each image's JPEG as a file in the artwork folder of the library;
// the images table keeps only the digests. Files follow the library's
// batch: orphans go when it commits, new files when it is rolled back.
class FSImageStore : public ImageStoreBase
{
public:
    FSImageStore(QSqlDatabase* db, QSqlDatabase* roDb, SourceDb* sourceDb);

    bool loadImage(int id, QByteArray& data) override;
    bool deleteOrphanImages() override;
    bool beginTransaction() override;
    bool endTransaction() override;
    bool abortTransaction() override;

    static QString md5ToFilename(QByteArray const& md5);
    bool checkImageCacheExists(QString& dir) const;
    bool filenameToPath(QString const& fileName, QString& path) const;
    bool readImageFromFile(QString const& fileName, QByteArray& data) const;

protected:
    bool storeNewImage(QByteArray const& jpeg, QByteArray const& md5, int& id) override;

private:
    SourceDb* sourceDb;
    QStringList writtenFiles;
    QStringList filesToDelete;
};
