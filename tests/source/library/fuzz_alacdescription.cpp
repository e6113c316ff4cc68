// The ALAC sample description reader on any bytes: it must neither crash
// nor read outside them, and says nothing of a description of a size no
// real file has.
#include "AlacDescription.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    int depth = -1;
    quint32 rate = 0;
    const bool alac = AlacDescription::read(bytes, depth, rate);
    if (alac && (size < size_t(AlacDescription::MIN_SIZE) || size > size_t(AlacDescription::MAX_SIZE)))
        __builtin_trap();
    if (alac && (depth < 0 || depth > 255))
        __builtin_trap();
    return 0;
}
