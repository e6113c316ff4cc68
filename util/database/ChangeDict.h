#pragma once

#include "RowSet.h"

#include <QMap>
#include <QVariant>

// The rows of each table inserted, deleted and updated between two states of
// the master's database, by change key: (table id << 8) | opcode.
using ChangeDict = QMap<int, RowSet>;

enum ChangeOpcode {
    ChangeInsert = 1,
    ChangeDelete = 2,
    ChangeUpdate = 3
};

inline int changeKey(int tableId, int opcode)
{
    return (tableId << 8) | opcode;
}

// Reads the wire form, a map from the decimal key to a list of rowids. Only
// keys of a known opcode on a table 1..tableCount and whole-number rowids are
// taken; everything else is dropped with a warning.
ChangeDict changeDictFromVariant(const QVariant& variant, int tableCount);

// The number of rowids over all keys.
int changeSize(const ChangeDict& changes);

// Folds the newer change set into the older one, not yet applied.
void mergeChanges(ChangeDict& older, const ChangeDict& newer);
