// The iTunes artwork cache reader on any bytes: it must neither crash, nor
// read outside the file, nor loop.
#include "FuzzSupport.h"
#include "ITCFile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray image = parseITC1Data(&buffer);
    // Whatever comes back lies within the input, plus the raw-pixel tail.
    if (image.size() > int(size) + 12)
        __builtin_trap();
    return 0;
}
