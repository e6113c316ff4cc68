/*
 * Checks the row-id list functions, the merging of change sets and their decoding from JSON
 * against independent references. Random lists are compared with std::set and std::set_difference,
 * and fixed rows pin down repeats, extremes and malformed input. A simulation then edits a small
 * master in memory, records a change set per revision, merges these in random groupings and
 * applies them to copies of the starting state, which must end up equal to the master. The random
 * generators have fixed seeds, so a failing round can be repeated.
 */
#include "ChangeDict.h"
#include "DbTestSupport.h"
#include "JSON.h"
#include "RowSet.h"
#include "TestMain.h"

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>

using DbTest::WarningLog;

Q_DECLARE_METATYPE(RowSet)
Q_DECLARE_METATYPE(ChangeDict)

namespace {

constexpr qint64 MIN64 = std::numeric_limits<qint64>::min();
constexpr qint64 MAX64 = std::numeric_limits<qint64>::max();

RowSet fromStd(const std::set<qint64>& set)
{
    return RowSet(set.begin(), set.end());
}

// Random duplicate-free sets of several shapes.
std::set<qint64> randomSet(QRandomGenerator& rng, int shape)
{
    std::set<qint64> set;
    const int size = int(rng.bounded(shape == 0 ? 1 : 200));
    // Callers pass 0 to 6, and 6 folds back to 0, so the empty or one-element shape comes up twice
    // in each cycle.
    switch (shape % 6) {
    case 0: // empty or single
        if (rng.bounded(2))
            set.insert(qint64(rng.generate64()));
        break;
    // Draws lie in -200 to 199: 400 values for at most 199 elements, so the loop, which redraws on
    // a repeat, can reach its size.
    case 1: // small range, so that sets interleave and overlap
        while (int(set.size()) < size)
            set.insert(qint64(rng.bounded(400)) - 200);
        break;
    case 2: // extremes
        set.insert(MIN64);
        set.insert(MAX64);
        set.insert(0);
        set.insert(-1);
        while (int(set.size()) < size)
            set.insert(qint64(rng.generate64()));
        break;
    case 3: // high half only
        while (int(set.size()) < size)
            set.insert(qint64(rng.bounded(1000000)) + 5000000);
        break;
    case 4: // low half only (disjoint from shape 3)
        while (int(set.size()) < size)
            set.insert(qint64(rng.bounded(1000000)));
        break;
    default: // wide and sparse
        while (int(set.size()) < size)
            set.insert(qint64(rng.generate64()) >> rng.bounded(64));
        break;
    }
    return set;
}

struct Master
{
    // table id -> rowid -> value
    std::map<int, std::map<qint64, int>> rows;
};

// Applies a change set as the replication client does: per table insert,
// delete, update; inserts and updates fetch the master's current row and
// insert or update it locally, or skip it when the master has none.
void apply(const ChangeDict& changes, const Master& master, std::map<int, std::map<qint64, int>>& replica)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        // A key holds the opcode in its low eight bits and the table id above them: 259 is table
        // 1, opcode 3.
        const int table = it.key() >> 8;
        const int opcode = it.key() & 0xff;
        auto& local = replica[table];
        const auto masterTable = master.rows.find(table);
        for (qint64 rowid : it.value()) {
            if (opcode == ChangeDelete) {
                // Erasing a rowid the replica never had does nothing, so a merged set may delete a
                // row that was also inserted within it.
                local.erase(rowid);
                continue;
            }
            if (masterTable == master.rows.end())
                continue;
            const auto row = masterTable->second.find(rowid);
            if (row != masterTable->second.end())
                local[rowid] = row->second;
        }
    }
}

// Merges the change sets [from, to) in a random grouping.
ChangeDict mergeGrouped(QRandomGenerator& rng, const QList<ChangeDict>& sets, int from, int to)
{
    if (to - from == 1)
        return sets.at(from);
    // The range must hold at least one set, and the split leaves one or more on each side: for
    // from 0 and to 4 it is 1, 2 or 3. The sets stay in order; only which neighbours are merged
    // first varies.
    const int split = from + 1 + int(rng.bounded(to - from - 1));
    // mergeChanges writes into its first argument, so the older half goes there.
    ChangeDict older = mergeGrouped(rng, sets, from, split);
    mergeChanges(older, mergeGrouped(rng, sets, split, to));
    return older;
}

}

class TestRowSets : public QObject
{
    Q_OBJECT

private slots:
    void againstStdSet();
    void fixedCases_data();
    void fixedCases();
    void merge_data();
    void merge();
    void mergeFollowsMaster();
    void wire_data();
    void wire();
};

void TestRowSets::againstStdSet()
{
    QRandomGenerator rng(20261213);
    for (int round = 0; round < 600; ++round) {
        // The two shape numbers step through 49 pairs, about twelve times in 600 rounds. In every
        // eleventh round b is a copy of a, where union must change nothing and subtraction must
        // leave nothing.
        const std::set<qint64> a = randomSet(rng, round % 7);
        const std::set<qint64> b = round % 11 == 0 ? a : randomSet(rng, (round / 7) % 7);

        RowSet united = fromStd(a);
        rowSetUnion(united, fromStd(b));
        std::set<qint64> expected = a;
        expected.insert(b.begin(), b.end());
        QCOMPARE(united, fromStd(expected));

        RowSet rest = fromStd(a);
        rowSetSubtract(rest, fromStd(b));
        std::vector<qint64> difference;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(difference));
        QCOMPARE(rest, RowSet(difference.begin(), difference.end()));

        // An unsorted A keeps the order of what remains.
        RowSet shuffled = fromStd(a);
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        // Filled from the shuffled list before the subtraction changes it, so it records the order
        // the survivors must keep.
        RowSet expectedOrder;
        for (qint64 x : shuffled) {
            if (!b.count(x))
                expectedOrder.append(x);
        }
        rowSetSubtract(shuffled, fromStd(b));
        QCOMPARE(shuffled, expectedOrder);

        const RowSet sortedB = fromStd(b);
        const ExistsInRowSetPred inB(sortedB);
        for (qint64 x : a)
            QCOMPARE(inB(x), b.count(x) == 1);
        for (qint64 x : {MIN64, MAX64, qint64(0), qint64(-1)})
            QCOMPARE(inB(x), b.count(x) == 1);

        RowSet removed = fromStd(a);
        // The condition groups as (a.empty() || rng.bounded(2)), so an empty set always takes the
        // random id and no index is drawn from zero elements. Otherwise about half the rounds
        // remove an id that is present.
        const qint64 probe = a.empty() || rng.bounded(2) ? qint64(rng.generate64()) : *std::next(a.begin(), int(rng.bounded(int(a.size()))));
        rowSetRemove(removed, probe);
        std::set<qint64> expectedRemoved = a;
        expectedRemoved.erase(probe);
        QCOMPARE(removed, fromStd(expectedRemoved));
    }
}

void TestRowSets::fixedCases_data()
{
    // For "remove", b holds just the id to take out; for "make" it is not used.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<RowSet>("a");
    QTest::addColumn<RowSet>("b");
    QTest::addColumn<RowSet>("result");

    QTest::newRow("union") << "union" << RowSet{1, 3, 5} << RowSet{2, 3, 6} << RowSet{1, 2, 3, 5, 6};
    QTest::newRow("union, empty B") << "union" << RowSet{1, 3, 5} << RowSet{} << RowSet{1, 3, 5};
    QTest::newRow("union into empty") << "union" << RowSet{} << RowSet{2, 3} << RowSet{2, 3};
    // Only ids that A already has are left out, so both copies of 2 arrive.
    QTest::newRow("union, B repeats a new id") << "union" << RowSet{1} << RowSet{2, 2} << RowSet{1, 2, 2};
    QTest::newRow("union, A repeats an id of B") << "union" << RowSet{3, 3} << RowSet{3, 4} << RowSet{3, 3, 4};
    QTest::newRow("union, extremes") << "union" << RowSet{0} << RowSet{MIN64, MAX64} << RowSet{MIN64, 0, MAX64};
    QTest::newRow("subtract, unsorted A") << "subtract" << RowSet{5, 1, 3} << RowSet{3} << RowSet{5, 1};
    // Subtraction drops every copy of a matching id, while "remove" below takes only one: {1, 3,
    // 3} becomes {1, 3}.
    QTest::newRow("subtract, A repeats") << "subtract" << RowSet{1, 3, 3, 4} << RowSet{3} << RowSet{1, 4};
    QTest::newRow("subtract, unsorted A repeats") << "subtract" << RowSet{3, 1, 3} << RowSet{3} << RowSet{1};
    QTest::newRow("subtract, B repeats") << "subtract" << RowSet{1, 2} << RowSet{2, 2} << RowSet{1};
    QTest::newRow("remove absent") << "remove" << RowSet{1, 3} << RowSet{2} << RowSet{1, 3};
    QTest::newRow("remove one of two") << "remove" << RowSet{1, 3, 3} << RowSet{3} << RowSet{1, 3};
    QTest::newRow("remove from empty") << "remove" << RowSet{} << RowSet{3} << RowSet{};
    QTest::newRow("make keeps repeats") << "make" << RowSet{12, 10, 12} << RowSet{} << RowSet{10, 12, 12};
}

void TestRowSets::fixedCases()
{
    QFETCH(QString, operation);
    QFETCH(RowSet, a);
    QFETCH(RowSet, b);
    QFETCH(RowSet, result);

    // The fetched a is changed in place. "remove" needs a b that is not empty, and any name other
    // than the three tested here runs rowSetMake.
    if (operation == "union")
        rowSetUnion(a, b);
    else if (operation == "subtract")
        rowSetSubtract(a, b);
    else if (operation == "remove")
        rowSetRemove(a, b.first());
    else
        rowSetMake(a);
    QCOMPARE(a, result);
}

void TestRowSets::merge_data()
{
    QTest::addColumn<ChangeDict>("older");
    QTest::addColumn<ChangeDict>("newer");
    QTest::addColumn<ChangeDict>("merged");

    const int I = changeKey(1, ChangeInsert);
    const int D = changeKey(1, ChangeDelete);
    const int U = changeKey(1, ChangeUpdate);

    // The delete is kept although the row was new, and the insert key stays with an empty list, so
    // expected sets must name emptied keys too.
    QTest::newRow("insert, delete") << ChangeDict{{I, {4}}} << ChangeDict{{D, {4}}}
                                    << ChangeDict{{I, {}}, {D, {4}}};
    QTest::newRow("insert, update") << ChangeDict{{I, {4}}} << ChangeDict{{U, {4}}}
                                    << ChangeDict{{I, {4}}, {U, {}}};
    QTest::newRow("update, delete") << ChangeDict{{U, {4}}} << ChangeDict{{D, {4}}}
                                    << ChangeDict{{U, {}}, {D, {4}}};
    QTest::newRow("delete, update") << ChangeDict{{D, {4}}} << ChangeDict{{U, {4}}}
                                    << ChangeDict{{D, {4}}, {U, {4}}};
    // With nothing older, the rules still act within the newer set: 4 is inserted, so only 9
    // remains as an update.
    QTest::newRow("none, insert and update") << ChangeDict{} << ChangeDict{{I, {4}}, {U, {4, 9}}}
                                             << ChangeDict{{I, {4}}, {U, {9}}};
    QTest::newRow("none, insert and delete") << ChangeDict{} << ChangeDict{{I, {4}}, {D, {4}}}
                                             << ChangeDict{{I, {}}, {D, {4}}};
    QTest::newRow("insert and update, delete") << ChangeDict{{I, {4}}, {U, {4}}} << ChangeDict{{D, {4}}}
                                               << ChangeDict{{I, {}}, {D, {4}}, {U, {}}};
    // A reused rowid: deleted, then inserted anew, ends up inserted only.
    QTest::newRow("delete, insert") << ChangeDict{{D, {4, 5}}} << ChangeDict{{I, {4}}}
                                    << ChangeDict{{I, {4}}, {D, {5}}};
    QTest::newRow("tables apart") << ChangeDict{{I, {4}}} << ChangeDict{{changeKey(2, ChangeDelete), {4}}}
                                  << ChangeDict{{I, {4}}, {changeKey(2, ChangeDelete), {4}}};
    QTest::newRow("empty newer") << ChangeDict{{I, {1}}} << ChangeDict{} << ChangeDict{{I, {1}}};
    QTest::newRow("empty set created") << ChangeDict{} << ChangeDict{{U, {}}} << ChangeDict{{U, {}}};
    // Opcode 4 is dropped with a warning, and the rest of the set is still merged.
    QTest::newRow("unknown opcode skipped") << ChangeDict{{I, {1}}} << ChangeDict{{changeKey(1, 4), {1}}, {U, {2}}}
                                            << ChangeDict{{I, {1}}, {U, {2}}};
}

void TestRowSets::merge()
{
    QFETCH(ChangeDict, older);
    QFETCH(ChangeDict, newer);
    QFETCH(ChangeDict, merged);
    const ChangeDict newerBefore = newer;
    WarningLog log;
    mergeChanges(older, newer);
    QCOMPARE(older, merged);
    QCOMPARE(newer, newerBefore);
    // The warning must appear in the row whose tag contains "unknown" and in no other, so renaming
    // that row breaks the check.
    QCOMPARE(log.contains("mergeChanges: unknown change opcode 4"), QByteArray(QTest::currentDataTag()).contains("unknown"));

    QCOMPARE(changeSize(ChangeDict{}), 0);
    QCOMPARE(changeSize(ChangeDict{{257, {1, 2}}, {259, {3}}}), 3);
}

// A simulated master changes rows revision by revision (rowids reused, as
// in the tables without AUTOINCREMENT); each revision's change set says
// what changed between its start and end. However the sets are merged, the
// replica that applies them ends equal to the master.
void TestRowSets::mergeFollowsMaster()
{
    QRandomGenerator rng(4108);
    for (int round = 0; round < 300; ++round) {
        Master master;
        for (int table = 1; table <= 2; ++table) {
            // Rowids 1 to 6 may exist at the start; the steps below draw from 1 to 8, so 7 and 8
            // are new when first written.
            for (qint64 id = 1; id <= 6; ++id) {
                if (rng.bounded(2))
                    master.rows[table][id] = int(rng.bounded(1000));
            }
        }
        std::map<int, std::map<qint64, int>> replica = master.rows;

        QList<ChangeDict> revisions;
        const int revisionCount = 1 + int(rng.bounded(8));
        for (int revision = 0; revision < revisionCount; ++revision) {
            const auto before = master.rows;
            // A set, so that a row touched by several steps is classified once, by its state
            // before and after the revision.
            std::set<std::pair<int, qint64>> touched;
            const int steps = 1 + int(rng.bounded(6));
            for (int step = 0; step < steps; ++step) {
                const int table = 1 + int(rng.bounded(2));
                const qint64 id = 1 + qint64(rng.bounded(8));
                auto& rows = master.rows[table];
                if (rows.count(id) && rng.bounded(2))
                    rows.erase(id);
                else
                    rows[id] = int(rng.bounded(1000));
                touched.insert({table, id});
            }
            ChangeDict changes;
            for (const auto& [table, id] : touched) {
                const bool was = before.count(table) && before.at(table).count(id);
                const bool is = master.rows[table].count(id) == 1;
                // A row inserted and erased within the revision is in neither state and is left
                // out; one erased and written again counts as an update.
                if (!was && is)
                    rowSetInsert(changes[changeKey(table, ChangeInsert)], id);
                else if (was && !is)
                    rowSetInsert(changes[changeKey(table, ChangeDelete)], id);
                else if (was && is)
                    rowSetInsert(changes[changeKey(table, ChangeUpdate)], id);
            }
            for (RowSet& set : changes)
                rowSetMake(set);
            revisions.append(changes);
        }

        // All at once, merged in a random grouping.
        auto whole = replica;
        apply(mergeGrouped(rng, revisions, 0, revisions.size()), master, whole);
        // In consecutive chunks, each merged and applied in turn.
        auto chunked = replica;
        for (int from = 0; from < revisions.size();) {
            // Takes between one and all of the remaining sets: with 5 revisions and from at 3, to
            // is 4 or 5.
            const int to = from + 1 + int(rng.bounded(revisions.size() - from));
            // Early chunks also fetch from the final master, so they may bring later values or
            // skip rows that are already gone; the chunks after them must still lead to the same
            // end.
            apply(mergeGrouped(rng, revisions, from, to), master, chunked);
            from = to;
        }
        for (auto* result : {&whole, &chunked}) {
            for (int table = 1; table <= 2; ++table) {
                // operator[] creates a missing table as an empty one on both sides, so absent and
                // empty compare equal.
                if ((*result)[table] != master.rows[table])
                    QFAIL(qPrintable(QStringLiteral("round %1: table %2 differs from the master").arg(round).arg(table)));
            }
        }
    }
}

void TestRowSets::wire_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<ChangeDict>("changes");
    QTest::addColumn<int>("warnings");

    QTest::newRow("sorted, repeats kept") << R"({"257":[12,10,12]})" << ChangeDict{{257, {10, 12, 12}}} << 0;
    // 3587 is 14 * 256 + 3: table 14, the limit that wire() passes.
    QTest::newRow("last table") << R"({"3587":[1]})" << ChangeDict{{3587, {1}}} << 0;
    QTest::newRow("empty list") << R"({"258":[]})" << ChangeDict{{258, {}}} << 0;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an id that passed through one
    // would come back changed.
    QTest::newRow("big ids") << R"({"259":[9007199254740993, -4]})" << ChangeDict{{259, {-4, 9007199254740993LL}}}
                             << 0;
    // Each bad key costs one warning and leaves the entry for 258 intact. 256 and 260 carry
    // opcodes 0 and 4, 3841 is table 15, and 4294967553 is 2^32 + 257, which would look like 257
    // if cut to 32 bits.
    for (const char* name : {"abc", "", "0", "256", "260", "-255", "4294967553", "257x", "1e3", " 257", "+257",
                             "3841", "25 7"}) {
        QTest::newRow(qPrintable(QStringLiteral("key \"%1\"").arg(name)))
            << QStringLiteral(R"({"%1":[1], "258":[2]})").arg(name) << ChangeDict{{258, {2}}} << 1;
    }
    // "12", 7 and 3.0 are accepted as whole numbers; the other six elements are left out with a
    // warning each.
    QTest::newRow("elements") << R"({"257":["12", "x", null, 1.5, 7, 3.0, true, [1], {"a":1}]})"
                              << ChangeDict{{257, {3, 7, 12}}} << 6;
    QTest::newRow("not a list") << R"({"257":5})" << ChangeDict{{257, {}}} << 0;
    QTest::newRow("a list") << "[1, 2]" << ChangeDict{} << 1;
    QTest::newRow("a number") << "5" << ChangeDict{} << 1;
    QTest::newRow("broken") << "{\"257\":" << ChangeDict{} << 0;
}

void TestRowSets::wire()
{
    QFETCH(QString, json);
    QFETCH(ChangeDict, changes);
    QFETCH(int, warnings);
    WarningLog log;
    QCOMPARE(changeDictFromVariant(JSON::JSONToVariant(json), 14), changes);
    // Counts only lines with this prefix, so a message from the JSON parser, as the "broken" row
    // might cause, would not matter.
    QCOMPARE(log.lines().filter("changeDictFromVariant:").size(), warnings);
}

ORVANE_TEST_MAIN(TestRowSets)
#include "tst_rowsets.moc"
