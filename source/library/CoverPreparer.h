#pragma once

#include "PreparedImage.h"

#include <QByteArray>
#include <QHash>

// Prepares the covers of one import on the import's own thread: each
// picture's bytes are digested, and encoded only the first time the import
// meets them. Later tracks with the same bytes (an album's embedded covers,
// a folder's image) hand over the digest alone, which the image store
// knows by then. Used on one thread.
class CoverPreparer
{
public:
    PreparedImage prepare(QByteArray const& cover);

private:
    // The pictures this import remembers handing over.
    static constexpr int MAX_REMEMBERED = 100000;

    // Digests of the covers handed over -> whether they were images at all.
    QHash<QByteArray, bool> handedOver;
    // The bytes last digested, kept so that bytes shared by several tracks
    // (one folder image) are digested once.
    QByteArray lastBytes;
    QByteArray lastDigest;
};
