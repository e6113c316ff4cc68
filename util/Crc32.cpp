#include "Crc32.h"

#include <zlib.h>

unsigned long crc32(unsigned long crc, const void* data, unsigned int length)
{
    if (length == 0)
        return crc;
    // zlib's own crc32 (exact match on const Bytef*), not this overload.
    return ::crc32(crc, static_cast<const Bytef*>(data), length);
}
