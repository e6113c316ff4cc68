/*
 * Checks getData(), which finds a value in nested maps and lists by a path of keys, bracketed
 * indexes and (?key=pattern) conditions. Rows of a _data slot pair a path with the value or
 * warning expected, and the slot of the same base name runs once per row on a newly built tracks()
 * sample. An invalid QVariant means nothing was selected, which the tests keep apart from a valid
 * but empty list.
 */
#include "TestMain.h"

#include "VariantPath.h"

namespace {

// A key given twice keeps its last value, since insert() replaces.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap result;
    for (const auto& item : items)
        result.insert(item.first, item.second);
    return result;
}

// "tracks" holds two maps: 11 streamable, 12 not.
QVariantMap tracks()
{
    return map({ { "tracks",
                     QVariantList { map({ { "trackId", 11 }, { "streamable", true } }),
                         map({ { "trackId", 12 }, { "streamable", false } }) } },
        { "album", map({ { "title", "Blue" }, { "cover", "c.jpg" } }) },
        { "images", map({ { "64", "small.png" } }) },
        { "a",
            QVariantList {
                map({ { "x", 1 } }), map({ { "x", 2 } }), map({ { "x", 3 }, { "y", 4 } }) } },
        { "empty", QVariantList {} }, { "x", 2 }, { "y", "Z" } });
}

}

class TestVariantPath : public QObject
{
    Q_OBJECT
private slots:
    void paths_data();
    void paths();
    void emptyPathGivesDataAsItIs();
    void notAMap();
    void malformedConditions_data();
    void malformedConditions();
};

void TestVariantPath::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("expected");
    const QVariant invalid;

    // Of the two maps only the one with trackId 11 passes. The answer is still a list of one, not
    // a bare 11, because [*] selects many.
    QTest::newRow("streamable tracks")
        << "tracks[*]/trackId(?streamable=true)" << QVariant(QVariantList { 11 });
    QTest::newRow("pattern is case-insensitive")
        << "tracks[*]/trackId(?streamable=TRUE)" << QVariant(QVariantList { 11 });
    QTest::newRow("not equal") << "tracks[*]/trackId(?streamable!=true)"
                               << QVariant(QVariantList { 12 });
    QTest::newRow("one element") << "tracks[1]/trackId" << QVariant(12);
    // The list has indexes 0 and 1, so 2 is the first one past the end.
    QTest::newRow("index past the end") << "tracks[2]/trackId" << invalid;
    QTest::newRow("the list itself") << "tracks" << tracks().value("tracks");
    QTest::newRow("a list is not a map") << "tracks/trackId" << invalid;
    QTest::newRow("nested keys") << "album/title" << QVariant("Blue");
    QTest::newRow("number as key") << "images/64" << QVariant("small.png");
    QTest::newRow("empty steps are skipped") << "/album//cover/" << QVariant("c.jpg");
    QTest::newRow("absent key") << "album/year" << invalid;
    QTest::newRow("element of an empty list") << "empty[0]" << invalid;
    // With no elements to try, [*] gives an invalid value. The next row differs: elements exist
    // but each fails the condition, and the answer is a valid empty list.
    QTest::newRow("all elements of an empty list") << "empty[*]" << invalid;
    QTest::newRow("all elements fail: valid empty list")
        << "a[*]/x(?x=9)" << QVariant(QVariantList {});
    QTest::newRow("text after the brackets is ignored") << "a[2]b/y" << QVariant(4);
    // The condition ends at its matching parenthesis, not at the first closing one, so the pattern
    // is (1|3) and x = 2 drops out.
    QTest::newRow("nested parentheses in the pattern")
        << "a[*]/x(?x=(1|3))" << QVariant(QVariantList { 1, 3 });
    // Only the third map has y. The two maps without it fail "=" here and pass "!=" in the next
    // row.
    QTest::newRow("absent value never equals") << "a[*]/x(?y=4)" << QVariant(QVariantList { 3 });
    QTest::newRow("absent value is not equal")
        << "a[*]/x(?y!=4)" << QVariant(QVariantList { 1, 2 });
    QTest::newRow("whole-value match") << "a[*]/x(?x=1.*)" << QVariant(QVariantList { 1 });
    // The condition is tested on the map that holds y, not on y's own value: x is 2 there, so "Z"
    // is selected.
    QTest::newRow("condition on the holding map") << "y(?x=2)" << QVariant("Z");
    QTest::newRow("failing condition on the holding map") << "y(?x=3)" << invalid;
    QTest::newRow("two conditions apart") << "y(?x=2)&(?y=z)" << QVariant("Z");
    QTest::newRow("two conditions, one fails") << "y(?x=2)&(?y=q)" << invalid;
    // With no "&" between them the second condition still counts: x=2 holds, but y is "Z" and not
    // q.
    QTest::newRow("adjacent conditions are both found") << "y(?x=2)(?y=q)" << invalid;
    // The index does not fit in 32 bits and must select nothing rather than wrap round to a real
    // element.
    QTest::newRow("huge index") << "a[99999999999]" << invalid;
}

void TestVariantPath::paths()
{
    QFETCH(QString, path);
    QFETCH(QVariant, expected);
    const QVariantMap data = tracks();
    const QVariant result = getData(path, data);
    // Validity is compared by itself first, so that "nothing found" cannot pass for an empty
    // value.
    QCOMPARE(result.isValid(), expected.isValid());
    QCOMPARE(result, expected);
    // The lookup must leave the map it was given unchanged.
    QCOMPARE(data, tracks());
}

void TestVariantPath::emptyPathGivesDataAsItIs()
{
    QCOMPARE(getData("", QVariantList { 1, 2 }), QVariant(QVariantList { 1, 2 }));
    QCOMPARE(getData("", 5), QVariant(5));
    QVERIFY(!getData("", QVariant()).isValid());
}

void TestVariantPath::notAMap()
{
    QVERIFY(!getData("a", QVariantMap()).isValid());
    // A key step does not look into a list's elements, even when one of them has the key.
    QVERIFY(!getData("a", QVariantList { map({ { "a", 1 } }) }).isValid());
    QVERIFY(!getData("a", "text").isValid());
}

void TestVariantPath::malformedConditions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("warning");
    // The number ending the warning matches the parentheses left open: one here, and two in the
    // next row, which opens three and closes one.
    QTest::newRow("no closing parenthesis")
        << "y(?x=1"
        << "getCondition: found mismatched parentheses: \"y(?x=1\" 1";
    QTest::newRow("unbalanced inside")
        << "y(?x=((1)"
        << "getCondition: found mismatched parentheses: \"y(?x=((1)\" 2";
    QTest::newRow("no equals sign") << "y(?x)"
                                    << "getCondition: failed to parse condition: \"x\"";
}

// The warning is announced before the lookup, and QtTest fails the row if it never arrives, so the
// message text is tested along with the result.
void TestVariantPath::malformedConditions()
{
    QFETCH(QString, path);
    QFETCH(QString, warning);
    // The step selects as if it had no condition (x is 2, not 1).
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QCOMPARE(getData(path, tracks()), QVariant("Z"));
}

ORVANE_TEST_MAIN(TestVariantPath)
#include "tst_variantpath.moc"
