#pragma once

#include <QVector>
#include <QtGlobal>

// A set of SQLite rowids of one table, kept as a vector in ascending signed
// order. No operation removes duplicates.
using RowSet = QVector<qint64>;

// Appends without regard to order; rowSetMake sorts afterwards.
void rowSetInsert(RowSet& set, qint64 rowid);
void rowSetMake(RowSet& set);
// Removes one element equal to rowid, if there is one.
void rowSetRemove(RowSet& set, qint64 rowid);
// a becomes a ∪ b (both sorted); elements of b already in a are not added.
void rowSetUnion(RowSet& a, const RowSet& b);
// Removes from a every element present in b (sorted); a need not be sorted
// and keeps the order of what remains.
void rowSetSubtract(RowSet& a, const RowSet& b);

// Membership in a sorted row set.
class ExistsInRowSetPred
{
public:
    explicit ExistsInRowSetPred(const RowSet& set)
        : m_set(set)
    {
    }
    bool operator()(qint64 rowid) const;

private:
    const RowSet& m_set;
};
