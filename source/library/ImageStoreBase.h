#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "PreparedImage.h"

class QSqlDatabase;
class QSqlQuery;
class SourceDb;

// A library's artwork store: every image converted to one JPEG of at most
// 600 by 600 pixels and kept once per MD5 digest, in the library's file
// ("DB"), in files beside the library ("FS") or nowhere (any other type).
// The library database owns it and calls it from its own operations, on
// the main thread.
class ImageStoreBase
{
public:
    ImageStoreBase(QSqlDatabase* db, QSqlDatabase* roDb);
    virtual ~ImageStoreBase();

    virtual bool init();
    // id is the image's id, -1 when nothing was stored. The image is stored
    // once: a digest already known gives its id.
    virtual bool saveImage(QByteArray const& data, int& id);
    // The same as saveImage(image.data(), id), with the digest and the
    // encoding the image brings along. A picture whose bytes were stored
    // before is found by their digest and not decoded again.
    virtual bool savePreparedImage(PreparedImage const& image, int& id);
    virtual bool loadImage(int id, QByteArray& data) = 0;
    virtual bool deleteOrphanImages() = 0;
    virtual bool beginTransaction() = 0;
    virtual bool endTransaction() = 0;
    virtual bool abortTransaction() = 0;

    static ImageStoreBase* createByType(QString const& type, QSqlDatabase* db,
                                        QSqlDatabase* roDb, SourceDb* sourceDb);

    QSqlDatabase* getDatabase() const { return db; }
    QSqlDatabase* getRODatabase() const { return roDb; }
    bool runQuery(QString const& sql) const;
    bool evalQuery(QSqlQuery& query);
    bool evalSelect1(QSqlQuery& query);
    // id is -1 when no image has that digest; false when the lookup failed.
    bool imageIdForImageMD5(QByteArray const& md5, int& id) const;
    // The statements of this store that failed so far, and the last one's
    // error and text: the library's batch update learns of them this way.
    int failedStatements() const { return failures; }
    QString lastFailure() const { return lastError; }
    QString lastFailedStatement() const { return lastStatement; }
    // SQLite's own words for the last failure, and whether the disk was full.
    QString lastFailureCause() const { return lastCause; }
    bool lastFailureDiskFull() const { return lastDiskFull; }

    // The stored form of image bytes (an encoded image, or raw pixels with
    // their 12-byte tail): a JPEG of at most 600 by 600 pixels. False for
    // bytes that are no image, or too large a one.
    static bool encodeImage(QByteArray const& data, QByteArray& jpeg);
    // Images with more pixels than this are refused before decoding.
    static constexpr qint64 MAX_PIXELS = 64 * 1024 * 1024;
    // JPEGs with more pixels than this are decoded straight to their stored
    // size (with the decoder's own scaling, so not pixel for pixel as a
    // smaller one is scaled).
    static constexpr qint64 MAX_FULL_DECODE_PIXELS = 4096 * 4096;
    static constexpr int MAX_SIDE = 600;

protected:
    bool queryOk(QSqlQuery& query) const;
    // Stores an image whose digest is new; id is its new id.
    virtual bool storeNewImage(QByteArray const& jpeg, QByteArray const& md5, int& id);
    // Runs the prepared INSERT of an image's row and takes its id; false
    // after "saveImage" and `failure` are logged.
    bool insertImageRow(QSqlQuery& insert, int& id, char const* failure);
    // Reads one column of an image's row on the connection; false after
    // evalSelect1's warnings.
    bool selectImageColumn(QSqlDatabase& connection, char const* column, int id, QSqlQuery& query);
    // Deletes the rows of the images no track has for its cover; false
    // after "deleteOrphanImages" and `failure` are logged.
    bool deleteOrphanRows(char const* failure);
    // The condition of the rows deleteOrphanRows() deletes. "not in" a list
    // holding NULL is never true: without the filter one track without a
    // cover would keep every orphan.
    static char const* const ORPHAN_IMAGES;

    QSqlDatabase* db;
    QSqlDatabase* roDb;

private:
    // Digest of bytes as read -> MD5 of their stored form, for the pictures
    // stored or found through this store. Only a hint: the stored form's
    // digest is still looked up, so a row deleted or undone since is
    // stored again.
    QHash<QByteArray, QByteArray> storedDigests;
    mutable int failures = 0;
    mutable QString lastError;
    mutable QString lastStatement;
    mutable QString lastCause;
    mutable bool lastDiskFull = false;
    static constexpr int MAX_REMEMBERED_DIGESTS = 100000;
};
