#include "RowSet.h"

#include <algorithm>

namespace {

// The first position in [from, a.end()) not less than x: gallops from the
// start, then searches the last step's range.
RowSet::const_iterator gallop(RowSet::const_iterator from, RowSet::const_iterator end, qint64 x)
{
    qint64 step = 1;
    RowSet::const_iterator low = from;
    while (end - low > step && *(low + step) < x) {
        low += step;
        step *= 2;
    }
    const RowSet::const_iterator high = end - low > step ? low + step + 1 : end;
    return std::lower_bound(low, high, x);
}

}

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
    const int oldSize = a.size();
    RowSet missing;
    {
        const RowSet& oldA = a;
        RowSet::const_iterator start = oldA.constBegin();
        const RowSet::const_iterator end = oldA.constEnd();
        for (qint64 x : b) {
            const RowSet::const_iterator found = gallop(start, end, x);
            if (found == end || *found != x) {
                missing.append(x);
                start = found;
            }
        }
    }
    if (missing.isEmpty())
        return;
    a.append(missing);
    std::inplace_merge(a.begin(), a.begin() + oldSize, a.end());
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
