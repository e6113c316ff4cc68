// Fuzz entry point of the TuneIn directory tables: any bytes, read as a
// TuneIn answer (or, when they are no answer, as a JSON list of entries),
// go through the outline and search tables, whose every role of every
// column is read, their serial re-keyed and their rows removed. The TuneIn
// client's requests go to a closed port on this machine; icons are left
// out, as an image address in the input would be fetched.
#include "JSON.h"
#include "RadioTimeModel.h"
#include "RadioTimeResponse.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

static void tuneInModelQuiet(QtMsgType, const QMessageLogContext&, const QString&) {}

static bool tuneInModelSetUp()
{
    qInstallMessageHandler(tuneInModelQuiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_tuneinmodel";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    static QTemporaryDir dir;
    Settings::initWithIni(dir.filePath(QStringLiteral("settings.ini")));
    for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host,
                                    QStringLiteral("127.0.0.1:1"));
    return true;
}

static void readEverything(RadioTimeModel& model)
{
    static const int roles[] = {Qt::DisplayRole, Qt::ToolTipRole,
                                Qt::CheckStateRole, Qt::UserRole + 7, Qt::UserRole + 8,
                                Qt::UserRole + 9, Qt::UserRole + 16, Qt::UserRole + 17,
                                Qt::UserRole + 18, Qt::UserRole + 19, Qt::UserRole + 20,
                                Qt::UserRole + 21, Qt::UserRole + 22, Qt::UserRole + 28};
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column <= model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            model.flags(index);
            for (int role : roles)
                model.data(index, role);
        }
    }
    for (int section = 0; section <= model.columnCount(); ++section) {
        for (int role : roles)
            model.headerData(section, Qt::Horizontal, role);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = tuneInModelSetUp();
    Q_UNUSED(ready);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QVariantList body;
    QVariantMap head;
    if (!RadioTimeResponse::readAnswer(bytes, &body, &head))
        body = JSON::JSONToVariant(QString::fromUtf8(bytes)).toList();
    for (TuneInBrowseModel::BrowseMode mode : {TuneInBrowseModel::Outline, TuneInBrowseModel::Search}) {
        RadioTimeModel model(body, mode);
        readEverything(model);
        model.modifySerial(QStringLiteral("S+1 &"));
        model.modifySerial(QString());
        readEverything(model);
        model.removeRows(1, 3);
        model.removeRows(model.rowCount(), 1);
        readEverything(model);
    }
    return 0;
}
