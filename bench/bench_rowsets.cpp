// Row-set arithmetic on two sorted sets of 1,000,000 random rowids: union,
// subtraction and the merge of two change dictionaries that size, against
// std::set_union / std::set_difference on sorted vectors building the same
// sets. Best of five; every result is checked against the reference's.
#include "ChangeDict.h"
#include "RowSet.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// Times rowSetUnion, rowSetSubtract and mergeChanges beside plain std versions of the same work,
// then prints each pair of times and its ratio. main draws the inputs once, builds the expected
// results with the std helpers and hands each operation to best as a lambda. A lambda reads the
// clock before it compares its result, so the comparison is not timed. A mismatch stops the
// program through qFatal before any figure is printed.
constexpr int SIZE = 1000000;

// Each pass draws just the shortfall left by dropped duplicates: 1,000,000 draws from 8,000,000
// values leave about 940,000 distinct ones, so some 60,000 are drawn again. range must be at least
// size, or the loop never ends.
RowSet randomSet(QRandomGenerator& rng, int size, qint64 range)
{
    RowSet set;
    set.reserve(size);
    while (set.size() < size) {
        for (int i = set.size(); i < size; ++i)
            set.append(qint64(rng.generate64() % quint64(range)));
        // std::unique drops only neighbouring duplicates, and the new draws sit unsorted behind
        // the old ones, so the whole set is sorted again first.
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
    }
    return set;
}

RowSet stdUnion(const RowSet& a, const RowSet& b)
{
    RowSet out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

RowSet stdDifference(const RowSet& a, const RowSet& b)
{
    RowSet out;
    out.reserve(a.size());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// The same merge, each step building new sets with the std algorithms.
void stdMerge(ChangeDict& older, const ChangeDict& newer)
{
    for (auto it = newer.constBegin(); it != newer.constEnd(); ++it) {
        // The low byte of a key is the opcode and the rest names the table, so base | opcode
        // reaches the other sets of the same table.
        const int base = it.key() & ~0xff;
        const RowSet& rows = it.value();
        switch (it.key() & 0xff) {
        case ChangeInsert:
            older[base | ChangeInsert] = stdUnion(older.value(base | ChangeInsert), rows);
            if (older.contains(base | ChangeDelete))
                older[base | ChangeDelete] = stdDifference(older.value(base | ChangeDelete), rows);
            break;
        // A deleted row leaves the update and insert sets and joins the delete set. The contains
        // checks keep operator[] from adding an empty entry for a set that older lacks.
        case ChangeDelete:
            if (older.contains(base | ChangeUpdate))
                older[base | ChangeUpdate] = stdDifference(older.value(base | ChangeUpdate), rows);
            if (older.contains(base | ChangeInsert))
                older[base | ChangeInsert] = stdDifference(older.value(base | ChangeInsert), rows);
            older[base | ChangeDelete] = stdUnion(older.value(base | ChangeDelete), rows);
            break;
        // Rows that older already lists as inserted are not listed as updated too: with 5 in the
        // insert set, an update of {5, 7} adds only 7.
        case ChangeUpdate:
            older[base | ChangeUpdate] =
                stdUnion(older.value(base | ChangeUpdate), stdDifference(rows, older.value(base | ChangeInsert)));
            break;
        }
    }
}

template<typename Run> qint64 best(Run run)
{
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round)
        fastest = qMin(fastest, run());
    return fastest;
}

// Splits SIZE rowids evenly over three opcodes per table: four tables give 12 sets of 83,333. The
// sets are drawn independently from the same range, so one rowid can turn up under several
// opcodes.
ChangeDict dictionary(QRandomGenerator& rng, int tables)
{
    ChangeDict changes;
    for (int table = 1; table <= tables; ++table) {
        for (int opcode = ChangeInsert; opcode <= ChangeUpdate; ++opcode)
            changes.insert(changeKey(table, opcode), randomSet(rng, SIZE / (3 * tables), SIZE * 4));
    }
    return changes;
}

void report(const char* name, qint64 ours, qint64 reference)
{
    std::printf("%-16s ours %8.2f ms   std %8.2f ms\n", name, ours / 1e6, reference / 1e6);
}

}

int main()
{
    QRandomGenerator rng(1213);
    // With a range of eight times SIZE, a and b share about 125,000 rowids, so both operations
    // meet matches as well as gaps.
    const RowSet a = randomSet(rng, SIZE, qint64(SIZE) * 8);
    const RowSet b = randomSet(rng, SIZE, qint64(SIZE) * 8);

    const RowSet expectedUnion = stdUnion(a, b);
    const qint64 unionOurs = best([&] {
        // rowSetUnion changes its first argument, so each round starts from a new copy and a stays
        // intact for the later ones.
        RowSet set = a;
        QElapsedTimer timer;
        timer.start();
        rowSetUnion(set, b);
        const qint64 ns = timer.nsecsElapsed();
        if (set != expectedUnion)
            qFatal("union differs");
        return ns;
    });
    const qint64 unionStd = best([&] {
        QElapsedTimer timer;
        timer.start();
        const RowSet set = stdUnion(a, b);
        const qint64 ns = timer.nsecsElapsed();
        // Comparing sizes is enough here, since expectedUnion came from the same function and the
        // same inputs.
        if (set.size() != expectedUnion.size())
            qFatal("union differs");
        return ns;
    });

    const RowSet expectedDifference = stdDifference(a, b);
    const qint64 subtractOurs = best([&] {
        RowSet set = a;
        QElapsedTimer timer;
        timer.start();
        rowSetSubtract(set, b);
        const qint64 ns = timer.nsecsElapsed();
        if (set != expectedDifference)
            qFatal("subtraction differs");
        return ns;
    });
    const qint64 subtractStd = best([&] {
        QElapsedTimer timer;
        timer.start();
        const RowSet set = stdDifference(a, b);
        const qint64 ns = timer.nsecsElapsed();
        if (set.size() != expectedDifference.size())
            qFatal("subtraction differs");
        return ns;
    });

    const ChangeDict older = dictionary(rng, 4);
    const ChangeDict newer = dictionary(rng, 4);
    ChangeDict expectedMerge = older;
    stdMerge(expectedMerge, newer);
    const qint64 mergeOurs = best([&] {
        ChangeDict merged = older;
        // The copied dictionary still shares its row data with older. Detaching each set before
        // the clock starts keeps that copying out of the time of mergeChanges.
        for (RowSet& set : merged)
            set.detach();
        QElapsedTimer timer;
        timer.start();
        mergeChanges(merged, newer);
        const qint64 ns = timer.nsecsElapsed();
        if (merged != expectedMerge)
            qFatal("merge differs");
        return ns;
    });
    const qint64 mergeStd = best([&] {
        ChangeDict merged = older;
        QElapsedTimer timer;
        timer.start();
        // stdMerge assigns newly built sets instead of editing the old ones, so the sets need no
        // detaching beforehand.
        stdMerge(merged, newer);
        return timer.nsecsElapsed();
    });

    report("union", unionOurs, unionStd);
    report("subtract", subtractOurs, subtractStd);
    report("change merge", mergeOurs, mergeStd);
    // The std time is on top, so a value above 1 means ours is faster: 8 ms against 4 ms prints
    // 2.000.
    std::printf("RATIO rowset_union %.3f\n", double(unionStd) / double(unionOurs));
    std::printf("RATIO rowset_subtract %.3f\n", double(subtractStd) / double(subtractOurs));
    std::printf("RATIO change_merge %.3f\n", double(mergeStd) / double(mergeOurs));
    return 0;
}
