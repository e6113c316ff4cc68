// Fuzz entry point of the JSON reader: any bytes, read as the transports
// read them (UTF-8), must neither crash nor leak; what is read must write.
#include "JSON.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QVariant value = JSON::JSONToVariant(QString::fromUtf8(bytes));
    const QString text = JSON::VariantToJSON(value);
    JSON::JSONToVariant(text);
    JSON::dataStreamToVariant(bytes);
    return 0;
}
