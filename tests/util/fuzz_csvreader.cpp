// Reads every record of arbitrary bytes.
#include "CSVReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    CSVReader reader(&buffer);
    // Every record but the last consumes at least one byte.
    for (size_t records = 0; records <= size; ++records) {
        if (reader.readNextRecord().isEmpty())
            break;
    }
    return 0;
}
