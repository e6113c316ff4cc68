// The track file provider's reading of request paths, on outside bytes.
#include "LocalFileProvider.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path
        = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QString uuid;
    int trackId = -1;
    QString first;
    LocalFileProvider::parsePath(path, &uuid, &trackId, &first);
    return 0;
}
