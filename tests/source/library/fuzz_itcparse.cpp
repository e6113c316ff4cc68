// The iTunes artwork cache reader on any bytes: it must neither crash, nor
// read outside the file, nor loop.
#include "ITCFile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray image = parseITC1Data(&buffer);
    // Whatever comes back lies within the input, plus the raw-pixel tail.
    if (image.size() > int(size) + 12)
        __builtin_trap();
    return 0;
}
