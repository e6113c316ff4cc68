// The artwork provider's reading of request paths, on outside bytes.
#include "ArtworkProvider.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path
        = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    ArtworkProvider::Path parsed;
    QString first;
    // Traps when a path is accepted as a thumbnail but its size lies outside 1 to
    // MAX_THUMBNAIL_SIZE. A refused path, or one without a thumbnail, passes whatever its size.
    if (ArtworkProvider::parsePath(path, &parsed, &first) == ArtworkProvider::PathOk
        && parsed.thumbnail
        && (parsed.size <= 0 || parsed.size > ArtworkProvider::MAX_THUMBNAIL_SIZE))
        __builtin_trap();
    return 0;
}
