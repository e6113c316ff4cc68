#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The settings stores of the other programs, for the few settings one program
// hands to another: the one place that knows under which names each program
// keeps its settings.
namespace ProgramStores {

// The names the desktop source keeps its settings under (its organisation is
// written in lower case, unlike the client's).
extern const char* const SOURCE_ORGANISATION;
extern const char* const SOURCE_APPLICATION;

// The desktop source's own settings store, in its native place for the
// current user ($XDG_CONFIG_HOME/orvane/Source.conf), where the source reads
// what it has not been told otherwise. The user scope, not the system one: a
// user cannot write the system-wide store here.
std::unique_ptr<QSettings> desktopSourceStore();

// Stores value under key and writes the store to disk at once. False, with a
// warning naming the store's file, when the store could not be written.
bool writeNow(QSettings& store, const QString& key, const QVariant& value);

}
