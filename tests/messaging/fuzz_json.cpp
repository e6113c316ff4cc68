// Fuzz entry point of the JSON reader: any bytes, read as the transports
// read them (UTF-8), must neither crash nor leak; what is read must write.
#include "FuzzSupport.h"
#include "JSON.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QVariant value = JSON::JSONToVariant(QString::fromUtf8(bytes));
    const QString text = JSON::VariantToJSON(value);
    JSON::JSONToVariant(text);
    JSON::dataStreamToVariant(bytes);
    return 0;
}
