// The image stores' encode step on outside bytes: encoded images of any
// format and raw pixels with their 12-byte tail.
#include "ImageStoreBase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray jpeg;
    ImageStoreBase::encodeImage(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)), jpeg);
    return 0;
}
