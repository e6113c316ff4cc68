// Fuzz entry point of the line-input model's merge: any bytes, read as JSON,
// taken twice as a player's answer to "listInputs" (the second time over the
// rows the first left), then as an answer for another player; every cell is
// read in every role the model serves. No player is known, so nothing is
// sent anywhere.
#include "InputSourceModel.h"
#include "ItemRoles.h"
#include "JSON.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

static void quietInputSources(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_inputsourcemodel";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app
        = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    static const bool installed = (qInstallMessageHandler(quietInputSources), true);
    Q_UNUSED(app);
    Q_UNUSED(installed);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QVariant value = JSON::JSONToVariant(QString::fromUtf8(bytes));
    const QString rooms[] = {QStringLiteral("{0b7d5e3c-29a4-4f61-9d0e-5d1c7c3f1a01}"),
                             QStringLiteral("not a uuid")};
    InputSourceModel model;
    for (const QString& room : rooms) {
        QMetaObject::invokeMethod(&model, "gotRoomInputs", Qt::DirectConnection,
                                  Q_ARG(QVariant, room), Q_ARG(QVariant, value));
        QMetaObject::invokeMethod(&model, "gotRoomInputs", Qt::DirectConnection,
                                  Q_ARG(QVariant, room), Q_ARG(QVariant, value));
    }
    const int roles[] = {Qt::DisplayRole, Qt::EditRole, ItemRoles::IdRole, ItemRoles::RoomNodeRole,
                         ItemRoles::FirstLineRole, ItemRoles::AvailableRole};
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            for (int role : roles)
                model.data(index, role);
            model.setData(index, QStringLiteral("renamed"));
        }
        model.rowForInput(model.data(model.index(row, 0), ItemRoles::RoomNodeRole).toString(),
                          model.data(model.index(row, 0), ItemRoles::IdRole).toString());
    }
    return 0;
}
