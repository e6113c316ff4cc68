// Fuzz entry point of the tracer's syslog reader: any datagram is either
// taken as a row or dropped, never a crash, and a row always shows.
#include "LogModel.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    static LogModel model;
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    model.clear();
    model.addEntry(datagram, QHostAddress(QHostAddress::LocalHost));
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            for (int role : { Qt::DisplayRole, Qt::BackgroundRole, Qt::SizeHintRole })
                model.data(model.index(row, column), role);
        }
    }
    LogModel::Entry entry;
    model.parseRFC3164Bytes(datagram, entry);
    return 0;
}
