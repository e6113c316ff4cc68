/*
 * Opens the desktop source's settings under its own names, whatever this process is called, and
 * writes single values through to disk.
 */
#include "ProgramStores.h"

#include <QDebug>

namespace ProgramStores {

const char* const SOURCE_ORGANISATION = "orvane";
const char* const SOURCE_APPLICATION = "Source";

std::unique_ptr<QSettings> desktopSourceStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QString::fromLatin1(SOURCE_ORGANISATION), QString::fromLatin1(SOURCE_APPLICATION));
}

bool writeNow(QSettings& store, const QString& key, const QVariant& value)
{
    store.setValue(key, value);
    // setValue alone changes memory; status() can report a failed write once sync() has tried it.
    store.sync();
    if (store.status() == QSettings::NoError)
        return true;
    qWarning() << "settings: could not write" << key << "to" << store.fileName()
               << "status:" << store.status();
    return false;
}

}
