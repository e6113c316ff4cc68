/*
 * Stores image bytes in files named after their digest and finds them again through the md5 column
 * of the images table. Since the database cannot roll files back, two lists carry the file side of
 * a batch: storeNewImage notes what it wrote, deleteOrphanImages notes what is to go.
 * beginTransaction empties both lists, then endTransaction or abortTransaction acts on one and
 * drops the other.
 */
#include "FSImageStore.h"

#include "SourceDb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

FSImageStore::FSImageStore(QSqlDatabase* db, QSqlDatabase* roDb, SourceDb* sourceDb)
    : ImageStoreBase(db, roDb)
    , sourceDb(sourceDb)
{
}

// Storing, loading and deleting all form the name here, so changing it would cut existing rows off
// from their files. The bytes 0a ff give "0aff.png"; the suffix is fixed and says nothing about
// the content.
QString FSImageStore::md5ToFilename(QByteArray const& md5)
{
    return QString::fromLatin1(md5.toHex()) + ".png";
}

bool FSImageStore::checkImageCacheExists(QString& dir) const
{
    const QDir library(sourceDb->libraryPath());
    const QString path = library.filePath(OV_ARTWORKCACHE_SUBDIR);
    // The folder is made on first use. mkdir creates one level only, so the library's own folder
    // must exist already; on failure dir keeps its old value.
    if (!QDir(path).exists() && !library.mkdir(OV_ARTWORKCACHE_SUBDIR)) {
        qWarning().nospace() << "checkImageCacheExists" << " failed to create artwork cache subdir";
        return false;
    }
    dir = path;
    return true;
}

bool FSImageStore::filenameToPath(QString const& fileName, QString& path) const
{
    QString dir;
    if (!checkImageCacheExists(dir))
        return false;
    path = QDir(dir).filePath(fileName);
    return true;
}

bool FSImageStore::readImageFromFile(QString const& fileName, QByteArray& data) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().nospace() << "readImageFromFile" << " failed to open image file " << fileName;
        return false;
    }
    data = file.readAll();
    if (data.isEmpty()) {
        qWarning().nospace() << "readImageFromFile" << " read empty image from " << fileName;
        return false;
    }
    return true;
}

bool FSImageStore::storeNewImage(QByteArray const& jpeg, QByteArray const& md5, int& id)
{
    QString path;
    if (!filenameToPath(md5ToFilename(md5), path)) {
        qWarning().nospace() << "saveImage" << " failed to get path for image";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().nospace() << "saveImage" << " failed to open file for image";
        return false;
    }
    // Noted before the write, so that a file left half written is also removed when the batch is
    // rolled back.
    writtenFiles << path;
    if (file.write(jpeg) != jpeg.size()) {
        qWarning().nospace() << "saveImage" << " failed writing image to file";
        return false;
    }
    file.close();
    QSqlQuery query(*db);
    query.prepare("INSERT INTO images (md5) VALUES (:md5)");
    query.bindValue(":md5", md5);
    return insertImageRow(query, id, " failed to insert image record in DB");
}

bool FSImageStore::loadImage(int id, QByteArray& data)
{
    data.clear();
    QSqlQuery query;
    // Reads over the connection that storeNewImage inserts with, so an image of a batch still open
    // can be found.
    if (!selectImageColumn(*db, "md5", id, query)) {
        qWarning().nospace() << "loadImage" << " failed to evaluate query";
        qDebug() << "Error: " << query.lastError().text();
        return false;
    }
    const QByteArray md5 = query.value(0).toByteArray();
    // An empty digest would lead to a file named just ".png".
    if (md5.isEmpty()) {
        qWarning().nospace() << "loadImage" << " got empty md5 from DB";
        return false;
    }
    QString path;
    if (!filenameToPath(md5ToFilename(md5), path))
        return false;
    return readImageFromFile(path, data);
}

bool FSImageStore::deleteOrphanImages()
{
    // The digests must be read before the rows go, because the file names can be formed from
    // nothing else.
    QSqlQuery files(*db);
    files.prepare(QString("select md5 from images where ") + ORPHAN_IMAGES);
    if (!evalQuery(files)) {
        qWarning().nospace() << "deleteOrphanImages" << " failed executing files query";
        return false;
    }
    QStringList paths;
    while (files.next()) {
        const QString fileName = md5ToFilename(files.value(0).toByteArray());
        QString path;
        if (!filenameToPath(fileName, path)) {
            qDebug().nospace() << "deleteOrphanImages" << " unable to get path for file "
                               << fileName;
            return false;
        }
        paths << path;
    }
    if (!deleteOrphanRows(" failed executing delete query"))
        return false;
    // Queued only once the rows are deleted; every earlier return leaves the queue as it was.
    filesToDelete << paths;
    return true;
}

bool FSImageStore::beginTransaction()
{
    writtenFiles.clear();
    filesToDelete.clear();
    return true;
}

bool FSImageStore::endTransaction()
{
    // Files wait until here because a rollback brings their rows back, and those rows need them.
    for (const QString& path : qAsConst(filesToDelete))
        QFile::remove(path);
    filesToDelete.clear();
    writtenFiles.clear();
    return true;
}

bool FSImageStore::abortTransaction()
{
    // The rows inserted for these files are rolled back, so nothing would refer to them. The
    // orphans queued for deletion are merely forgotten and stay on disk.
    for (const QString& path : qAsConst(writtenFiles))
        QFile::remove(path);
    writtenFiles.clear();
    filesToDelete.clear();
    return true;
}
