/*
 * Reads a change set from its variant form into rowid sets by change key, counts its rows, and
 * folds a newer set into an older one. Reading goes through readKey for each map key and readRowid
 * for each list element; what they refuse is logged and skipped, so one bad entry does not cost
 * the rest. Merging edits the older set in place and leaves the newer one as it was.
 */
#include "ChangeDict.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// A key is a whole decimal number within int, nothing else ("257x", "1e3",
// " 257" and "" are none), with a known opcode on a known table.
bool readKey(const QString& name, int tableCount, int* key)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && name.size() > 1))
            return false;
    }
    // The digits can still overflow int, which only ok tells.
    bool ok = false;
    const int value = name.toInt(&ok, 10);
    if (!ok)
        return false;
    // 770 is 3 * 256 + 2, a delete on table 3. A negative key fails the table test: -255 has the
    // low byte 1 but shifts down to table -1.
    const int opcode = value & 0xff;
    const int table = value >> 8;
    if (opcode < ChangeInsert || opcode > ChangeUpdate || table < 1 || table > tableCount)
        return false;
    *key = value;
    return true;
}

// Goes by the stored type, so that a bool, a null or a map is refused instead of being converted
// to some number. The caller may use *rowid only when this returns true.
bool readRowid(const QVariant& element, qint64* rowid)
{
    bool ok = false;
    switch (element.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        *rowid = element.toLongLong(&ok);
        return ok;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort: {
        // A value above the qint64 maximum would turn negative in the cast.
        const qulonglong value = element.toULongLong(&ok);
        if (!ok || value > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        *rowid = qint64(value);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = element.toDouble();
        // Only whole numbers that a 64-bit rowid holds exactly.
        if (!std::isfinite(value) || std::trunc(value) != value || value < -9007199254740992.0
            || value > 9007199254740992.0)
            return false;
        *rowid = qint64(value);
        return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        *rowid = element.toString().toLongLong(&ok, 10);
        return ok;
    default:
        return false;
    }
}

}

ChangeDict changeDictFromVariant(const QVariant& variant, int tableCount)
{
    ChangeDict changes;
    // An invalid variant gives an empty result without a warning; any other type that is not a
    // QVariantMap is logged.
    if (variant.userType() != QMetaType::QVariantMap) {
        if (variant.isValid())
            qWarning() << "changeDictFromVariant: change set is not a map:" << variant.typeName();
        return changes;
    }
    const QVariantMap map = variant.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The master's change set is outside input: a bad key or rowid must
        // not turn into key 0 or row 0 and reach the tables.
        int key = 0;
        if (!readKey(it.key(), tableCount, &key)) {
            qWarning() << "changeDictFromVariant: dropping change key" << it.key();
            continue;
        }
        // Two spellings of one number, such as "257" and "0257", share a set, hence the reserve on
        // top of its present size. The entry stays even when no rowid is accepted.
        RowSet& set = changes[key];
        const QVariantList elements = it.value().toList();
        set.reserve(set.size() + elements.size());
        for (const QVariant& element : elements) {
            qint64 rowid = 0;
            if (readRowid(element, &rowid))
                rowSetInsert(set, rowid);
            else
                qWarning() << "changeDictFromVariant: dropping row id" << element << "of key" << key;
        }
        rowSetMake(set);
    }
    return changes;
}

// A rowid listed under two keys counts twice.
int changeSize(const ChangeDict& changes)
{
    int size = 0;
    for (const RowSet& set : changes)
        size += set.size();
    return size;
}

void mergeChanges(ChangeDict& older, const ChangeDict& newer)
{
    // Keys come in ascending order, so a table's inserts are folded before its deletes, and those
    // before its updates.
    for (auto it = newer.constBegin(); it != newer.constEnd(); ++it) {
        const int key = it.key();
        const int base = key & ~0xff;
        const int opcode = key & 0xff;
        const RowSet& rows = it.value();
        switch (opcode) {
        case ChangeInsert: {
            rowSetUnion(older[base | ChangeInsert], rows);
            // A table without AUTOINCREMENT reuses rowids: a row deleted and
            // then inserted anew must end up inserted, not deleted after.
            auto deleted = older.find(base | ChangeDelete);
            if (deleted != older.end())
                rowSetSubtract(*deleted, rows);
            break;
        }
        // The delete is kept even when it cancels a waiting insert: that insert may have displaced
        // an earlier delete, so the old row can still be there. An older insert of {7} and a newer
        // delete of {7} leave no insert and a delete of {7}.
        case ChangeDelete: {
            auto updated = older.find(base | ChangeUpdate);
            if (updated != older.end())
                rowSetSubtract(*updated, rows);
            auto inserted = older.find(base | ChangeInsert);
            if (inserted != older.end())
                rowSetSubtract(*inserted, rows);
            rowSetUnion(older[base | ChangeDelete], rows);
            break;
        }
        case ChangeUpdate: {
            // Works on a copy because rows belongs to newer. A row already waiting as an insert
            // gets no update of its own: with {7} inserted, an update of {7, 8} adds only 8.
            RowSet updates = rows;
            auto inserted = older.constFind(base | ChangeInsert);
            if (inserted != older.constEnd())
                rowSetSubtract(updates, *inserted);
            rowSetUnion(older[base | ChangeUpdate], updates);
            break;
        }
        default:
            qWarning("mergeChanges: unknown change opcode %d", opcode);
            break;
        }
    }
}
