/*
 * Stores cover images as JPEGs, one row for each distinct JPEG, and holds the table work that the
 * concrete stores share. savePreparedImage recognises source bytes by their digest or else encodes
 * them, looks up the JPEG's MD5 and calls storeNewImage only when no row has it. Statements run
 * through queryOk, which records the latest failure. init must come first, since the other queries
 * need the images table.
 */
#include "ImageStoreBase.h"

#include "DBImageStore.h"
#include "FSImageStore.h"
#include "NullImageStore.h"
#include "SqliteFailure.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

ImageStoreBase::ImageStoreBase(QSqlDatabase* db, QSqlDatabase* roDb)
    : db(db)
    , roDb(roDb)
{
}

ImageStoreBase::~ImageStoreBase() = default;

// The type is matched without regard to case, and an unknown or empty one gives a NullImageStore,
// so the result is never null. Each call creates a new object.
ImageStoreBase* ImageStoreBase::createByType(QString const& type, QSqlDatabase* db,
                                             QSqlDatabase* roDb, SourceDb* sourceDb)
{
    const QString kind = type.toUpper();
    if (kind == "FS")
        return new FSImageStore(db, roDb, sourceDb);
    if (kind == "DB")
        return new DBImageStore(db, roDb);
    return new NullImageStore(db, roDb);
}

bool ImageStoreBase::init()
{
    if (!runQuery("CREATE TABLE IF NOT EXISTS images (id INTEGER PRIMARY KEY AUTOINCREMENT,md5 "
                  "VARCHAR(32), data BLOB, thumb1 BLOB, thumb2 BLOB)")) {
        qWarning().nospace() << "init" << " table creation failed";
        return false;
    }
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table without the data
    // column gets it here.
    if (db->record("images").indexOf("data") < 0)
        runQuery("ALTER TABLE images ADD COLUMN data BLOB");
    if (!runQuery("CREATE INDEX IF NOT EXISTS image_hash ON images (md5)")) {
        qWarning().nospace() << "init" << " index creation failed";
        return false;
    }
    return true;
}

bool ImageStoreBase::queryOk(QSqlQuery& query) const
{
    if (query.exec())
        return true;
    // The details are kept for later callers and a following success does not clear them; a change
    // in the failures count is what shows a new failure.
    ++failures;
    lastError = query.lastError().text();
    lastStatement = query.lastQuery();
    const SqliteFailure failure = SqliteFailure::of(query.lastError());
    lastCause = failure.cause;
    lastDiskFull = failure.diskFull;
    qWarning() << "Query failed: " << query.lastError().text();
    qWarning() << "\tquery text:" << query.lastQuery();
    return false;
}

bool ImageStoreBase::runQuery(QString const& sql) const
{
    QSqlQuery query(*db);
    query.prepare(sql);
    return queryOk(query);
}

bool ImageStoreBase::evalQuery(QSqlQuery& query)
{
    return queryOk(query);
}

bool ImageStoreBase::evalSelect1(QSqlQuery& query)
{
    if (!queryOk(query))
        return false;
    if (!query.next()) {
        qWarning().nospace() << "evalSelect1" << " query " << query.lastQuery() << " returned no rows";
        return false;
    }
    // SQLite's driver does not report result sizes and gives -1, so there the first row is
    // accepted without knowing whether more follow. The query is left on that row, ready for
    // value().
    const int size = query.size();
    if (size == -1 || size == 1)
        return true;
    qWarning().nospace() << "evalSelect1" << " query " << query.lastQuery()
                         << " returned multiple results:" << size;
    return false;
}

// The return value tells only whether the query ran: true with id -1 means that no image has this
// hash.
bool ImageStoreBase::imageIdForImageMD5(QByteArray const& md5, int& id) const
{
    id = -1;
    QSqlQuery query(*db);
    query.prepare("SELECT id FROM images WHERE md5=:hash");
    query.bindValue(":hash", md5);
    if (!queryOk(query)) {
        qWarning().nospace() << "imageIdForImageMD5" << " evalQuery() failed";
        return false;
    }
    if (query.next())
        id = query.value(0).toInt();
    return true;
}

bool ImageStoreBase::encodeImage(QByteArray const& data, QByteArray& jpeg)
{
    jpeg.clear();
    if (data.isEmpty())
        return false;
    QImage image;
    // Raw pixels end in a 12-byte tail: width and height as big-endian 32-bit numbers, then
    // "ARGB". A 2 by 2 image has 16 bytes of pixels and 28 in all.
    if (data.size() >= 12 && data.endsWith("ARGB")) {
        const uchar* tail = reinterpret_cast<const uchar*>(data.constData()) + data.size() - 12;
        const quint64 width = qFromBigEndian<quint32>(tail);
        const quint64 height = qFromBigEndian<quint32>(tail + 4);
        // Pixels are read only when the tail describes exactly the bytes
        // before it; else the image would be read past the data's end.
        if (width == 0 || height == 0 || width * height * 4 + 12 != quint64(data.size())
            || width * height > quint64(MAX_PIXELS)) {
            qWarning() << "encodeImage: raw pixels do not match their size:" << width << height
                       << data.size();
            return false;
        }
        // QImage only borrows the buffer it is given; copy() gives the image pixels of its own.
        image = QImage(reinterpret_cast<const uchar*>(data.constData()), int(width), int(height),
                       int(width * 4), QImage::Format_ARGB32)
                    .copy();
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The size is read before decoding: a small file can ask for
        // gigabytes of pixels, and Qt sets no limit of its own.
        const QSize size = reader.size();
        // The product is taken in 64 bits, as 65536 by 65536 would overflow an int. An image whose
        // size cannot be read from its header is refused too.
        if (!size.isValid() || qint64(size.width()) * size.height() > MAX_PIXELS) {
            qWarning() << "encodeImage: not an image, or too large:" << size;
            return false;
        }
        // A JPEG far larger than its stored form is decoded at a fraction
        // of its size (the decoder scales by eighths as it reads): its full
        // pixels would take hundreds of megabytes.
        if (qint64(size.width()) * size.height() > MAX_FULL_DECODE_PIXELS
            && reader.format() == "jpeg") {
            const QSize stored = size.scaled(MAX_SIDE, MAX_SIDE, Qt::KeepAspectRatio);
            // Scaling a very thin picture can round its short side down to 0, so each side is kept
            // at 1 or more.
            reader.setScaledSize(stored.expandedTo(QSize(1, 1)));
        }
        image = reader.read();
    }
    // Bytes that decode to nothing are refused rather than stored empty.
    if (image.isNull()) {
        qWarning() << "encodeImage: image data could not be decoded";
        return false;
    }
    // Shrinks only, with the longer side becoming MAX_SIDE. A JPEG already reduced while decoding
    // fits and skips this.
    if (image.width() > MAX_SIDE || image.height() > MAX_SIDE)
        image = image.scaled(MAX_SIDE, MAX_SIDE, Qt::KeepAspectRatio, Qt::FastTransformation);
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    return image.save(&out, "JPG") && !jpeg.isEmpty();
}

bool ImageStoreBase::saveImage(QByteArray const& data, int& id)
{
    return savePreparedImage(PreparedImage::prepare(data, false), id);
}

bool ImageStoreBase::savePreparedImage(PreparedImage const& image, int& id)
{
    id = -1;
    if (image.data().isEmpty())
        return false;
    const QByteArray digest = image.digest().isEmpty() ? PreparedImage::digestOf(image.data())
                                                       : image.digest();
    // A remembered digest saves the encoding but not the lookup: the row may have been deleted as
    // an orphan since, and then the image is encoded and stored again.
    const auto known = storedDigests.constFind(digest);
    if (known != storedDigests.constEnd()) {
        if (!imageIdForImageMD5(*known, id))
            return false;
        if (id >= 0)
            return true;
    }
    QByteArray jpeg;
    if (image.isEncoded())
        jpeg = image.jpeg();
    else if (!encodeImage(image.data(), jpeg))
        return false;
    if (jpeg.isEmpty())
        return false;
    const QByteArray md5 = QCryptographicHash::hash(jpeg, QCryptographicHash::Md5);
    // Forgetting everything at the limit bounds the memory used and costs only repeated encoding,
    // since the MD5 lookup below still finds stored images.
    if (storedDigests.size() >= MAX_REMEMBERED_DIGESTS)
        storedDigests.clear();
    if (!imageIdForImageMD5(md5, id))
        return false;
    if (id < 0 && !storeNewImage(jpeg, md5, id))
        return false;
    // Remembered only once a row exists, so a failed save is tried in full the next time.
    storedDigests.insert(digest, md5);
    return true;
}

bool ImageStoreBase::storeNewImage(QByteArray const&, QByteArray const&, int&)
{
    return false;
}

bool ImageStoreBase::selectImageColumn(QSqlDatabase& connection, char const* column, int id, QSqlQuery& query)
{
    query = QSqlQuery(connection);
    // A placeholder cannot stand for a column name, so the name goes into the SQL text and must be
    // a fixed one from the code; the id is bound.
    query.prepare(QString("SELECT %1 FROM images WHERE id=:id").arg(QLatin1String(column)));
    query.bindValue(":id", id);
    return evalSelect1(query);
}

bool ImageStoreBase::insertImageRow(QSqlQuery& insert, int& id, char const* failure)
{
    if (!evalQuery(insert)) {
        qWarning().nospace() << "saveImage" << failure;
        return false;
    }
    id = insert.lastInsertId().toInt();
    return true;
}

// The inner "is not null" matters: with a NULL in the list, "not in" is true for no row. With
// images 1, 2, 3 and coverIds 2 and NULL, it selects 1 and 3; without it, nothing.
char const* const ImageStoreBase::ORPHAN_IMAGES = "id not in (select coverId from tracks where coverId is not null)";

bool ImageStoreBase::deleteOrphanRows(char const* failure)
{
    if (!runQuery(QString("delete from images where ") + ORPHAN_IMAGES)) {
        qWarning().nospace() << "deleteOrphanImages" << failure;
        return false;
    }
    return true;
}
