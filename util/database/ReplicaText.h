#pragma once

#include "DeviceText.h"

#include <QString>
#include <QVariant>

// The names the replica holds (track, album, artist, genre, playlist, user
// and library names) are the master's, which stores a file's tags as they
// were read: a title can be megabytes long. The statements that the views'
// models and pages run select only the start of each shown name, so that
// such a value is never copied whole out of SQLite, and the text read is cut
// as other device text is. Conditions and orderings of those statements
// still use the whole column, and the replica itself is left as it is.
//
// SQLite's substr counts characters on text, one or two UTF-16 units each:
// this many characters hold every name that DeviceText keeps, and at most
// twice as many units, which ReplicaText::name then cuts without splitting
// a pair. The result column takes no alias: an alias named like its column
// would be what ORDER BY and WHERE saw.
#define REPLICA_NAME_SQL(column) "substr(" column ", 1, 512)"

namespace ReplicaText {

static_assert(DeviceText::MAX_NAME_LENGTH == 512,
              "REPLICA_NAME_SQL selects as many characters as a name keeps");

// A name read through REPLICA_NAME_SQL, as text, cut as device text.
QString name(const QVariant& value);

// A cell of a model over the replica: a text cut as a name; any other
// value (a number, a null) as it is.
QVariant nameCell(const QVariant& value);

}
