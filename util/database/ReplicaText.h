#pragma once

#include "DeviceText.h"
#include "LongNames.h"

#include <QString>
#include <QVariant>

// The names the replica holds (track, album, artist, genre, playlist, user
// and library names) are the master's, which stores a file's tags as they
// were read: a title can be megabytes long. The statements that the views'
// models and pages run select only the start of each shown name, and the
// text read is cut as other device text is. Conditions and orderings of
// those statements still use the whole column, and the replica itself is
// left as it is.
//
// REPLICA_NAME_SQL(table, row, column) is the start of the name `column` of
// `row` (the table's name or its alias in the statement) of `table`. SQLite
// reads a value whole even for substr, so the start of a longer name is taken
// from the connection's `long_name` table (LongNames.h), where it was put
// when the replica was opened: the long value is never read. A name not
// listed there is short enough to read.
//
// SQLite's substr counts characters on text, one or two UTF-16 units each:
// this many characters hold every name that DeviceText keeps, and at most
// twice as many units, which ReplicaText::name then cuts without splitting
// a pair. The result column takes no alias: an alias named like its column
// would be what ORDER BY and WHERE saw.
#define REPLICA_NAME_SQL(table, row, column)                                                       \
    "coalesce((SELECT start FROM temp.long_name WHERE tbl='" table "' AND id=" row ".rowid), "    \
    "substr(" row "." column ", 1, 512))"

namespace ReplicaText {

static_assert(DeviceText::MAX_NAME_LENGTH == 512 && LongNames::SHOWN_CHARACTERS == 512,
              "REPLICA_NAME_SQL selects as many characters as a name keeps");

// A name read through REPLICA_NAME_SQL, as text, cut as device text.
QString name(const QVariant& value);

// A cell of a model over the replica: a text cut as a name; any other
// value (a number, a null) as it is.
QVariant nameCell(const QVariant& value);

}
