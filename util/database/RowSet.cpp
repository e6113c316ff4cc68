#include "RowSet.h"

#include <algorithm>

void rowSetInsert(RowSet& set, qint64 rowid)
{
    set.append(rowid);
}

void rowSetMake(RowSet& set)
{
    std::sort(set.begin(), set.end());
}

void rowSetRemove(RowSet& set, qint64 rowid)
{
    const auto it = std::lower_bound(set.begin(), set.end(), rowid);
    if (it != set.end() && *it == rowid)
        set.erase(it);
}

void rowSetUnion(RowSet& a, const RowSet& b)
{
    if (b.isEmpty())
        return;
    // One merging pass into a vector sized once: growing a vector element by
    // element costs more than the merge itself. An element of b is added
    // unless a holds it; a keeps all of its own elements.
    RowSet united;
    united.reserve(a.size() + b.size());
    const qint64* inA = a.constBegin();
    const qint64* const endA = a.constEnd();
    for (const qint64 x : b) {
        while (inA != endA && *inA < x)
            united.append(*inA++);
        if (inA == endA || *inA != x)
            united.append(x);
    }
    while (inA != endA)
        united.append(*inA++);
    a.swap(united);
}

void rowSetSubtract(RowSet& a, const RowSet& b)
{
    if (a.isEmpty() || b.isEmpty())
        return;
    RowSet::iterator kept;
    if (std::is_sorted(a.constBegin(), a.constEnd())) {
        // One merging pass when both are sorted.
        RowSet::const_iterator inB = b.constBegin();
        const RowSet::const_iterator endB = b.constEnd();
        kept = std::remove_if(a.begin(), a.end(), [&](qint64 x) {
            while (inB != endB && *inB < x)
                ++inB;
            return inB != endB && *inB == x;
        });
    } else {
        kept = std::remove_if(a.begin(), a.end(), ExistsInRowSetPred(b));
    }
    a.erase(kept, a.end());
}

bool ExistsInRowSetPred::operator()(qint64 rowid) const
{
    return std::binary_search(m_set.constBegin(), m_set.constEnd(), rowid);
}
