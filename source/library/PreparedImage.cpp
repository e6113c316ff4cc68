/*
 * Wraps raw image bytes with their digest and, on request, an encoded form, made under one
 * process-wide lock so that encodes here run one at a time.
 */
#include "PreparedImage.h"

#include "ImageStoreBase.h"

#include <QCryptographicHash>
#include <QMutex>

namespace {

QMutex& preparedImageDecodeLock()
{
    static QMutex lock;
    return lock;
}

}

PreparedImage::PreparedImage(QByteArray const& data)
    : bytes(data)
{
}

QByteArray PreparedImage::digestOf(QByteArray const& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

PreparedImage PreparedImage::prepare(QByteArray const& data, bool encode)
{
    return prepare(data, data.isEmpty() ? QByteArray() : digestOf(data), encode);
}

// Gives the same outcome as a failed encode without trying one: encoded is set and storedForm is
// not filled in.
PreparedImage PreparedImage::notAnImage(QByteArray const& data, QByteArray const& digest)
{
    PreparedImage image(data);
    image.rawDigest = digest;
    image.encoded = true;
    return image;
}

PreparedImage PreparedImage::prepare(QByteArray const& data, QByteArray const& digest, bool encode)
{
    PreparedImage image(data);
    // Empty data returns before the digest is set or an encode is tried, whatever the flag says.
    if (data.isEmpty())
        return image;
    image.rawDigest = digest;
    if (encode) {
        QMutexLocker locker(&preparedImageDecodeLock());
        if (!ImageStoreBase::encodeImage(data, image.storedForm))
            image.storedForm.clear();
        image.encoded = true;
    }
    return image;
}
