#pragma once

#include <QByteArray>
#include <QMetaType>

// Image bytes on their way into a library's image store, with the work that
// can be done before the store is reached: the digest of the bytes as read
// (by which the store knows a picture it has stored before, without
// decoding it) and, where wanted, the stored form already encoded. Made on
// an import's own thread, so that the thread that answers the network only
// looks the picture up and writes its row.
class PreparedImage
{
public:
    PreparedImage() = default;
    // Bytes alone: the store digests them and encodes them if it must.
    PreparedImage(QByteArray const& data); // NOLINT: a cover's bytes are a prepared image

    // The digest of `data` and, when `encode` is true, its stored form
    // (ImageStoreBase::encodeImage). Only one picture is decoded at a time
    // in the whole program, whatever the number of imports: a large cover
    // takes hundreds of megabytes while it is decoded.
    static PreparedImage prepare(QByteArray const& data, bool encode);
    // The same, the digest of `data` given.
    static PreparedImage prepare(QByteArray const& data, QByteArray const& digest, bool encode);
    // Bytes known, by their digest, to be no image the store takes.
    static PreparedImage notAnImage(QByteArray const& data, QByteArray const& digest);
    // The digest of image bytes as read.
    static QByteArray digestOf(QByteArray const& data);

    QByteArray const& data() const { return bytes; }
    // Empty until prepared.
    QByteArray const& digest() const { return rawDigest; }
    bool isEncoded() const { return encoded; }
    // The stored form; empty when encoded and the bytes are no image.
    QByteArray const& jpeg() const { return storedForm; }

private:
    QByteArray bytes;
    QByteArray rawDigest;
    QByteArray storedForm;
    bool encoded = false;
};

Q_DECLARE_METATYPE(PreparedImage)
