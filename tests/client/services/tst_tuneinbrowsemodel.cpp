#include "TestMain.h"

#include "../model/StandInNode.h"
#include "ImageServer.h"
#include "TuneInStandIns.h"

#include "ClientImageCache.h"
#include "ItemRoles.h"
#include "RadioTimeModel.h"
#include "RadioTimeResponse.h"
#include "TuneInBrowseModel.h"
#include "TuneInPresetsSelector.h"
#include "TuneInRoles.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

using TuneInTest::entries;

// Lets the enum travel in a QVariant, which the data column "mode" of selectors() needs. It stands
// at global scope ahead of that use.
Q_DECLARE_METATYPE(TuneInBrowseModel::BrowseMode)

namespace {

// Bounds waits for something that should happen. Checks that nothing more happens use short fixed
// waits instead, since they take their full time on a passing run.
const int WAIT_MS = 30000;

// The display text of column 1 of every row.
QStringList names(const QAbstractItemModel& model)
{
    QStringList result;
    // A row without text adds an empty string and is not skipped, so the length of the list is the
    // row count.
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, TuneInBrowseModel::NameColumn).data().toString();
    return result;
}

// The request paths of the plain stand-in, without their query.
QStringList pathsOnly(ServiceTest::WebStandIn& standIn)
{
    QStringList result;
    // "/A?id=u1&render=json" becomes "/A", so tests that care about which pages were asked for
    // need not spell out the query.
    for (const QString& path : standIn.paths())
        result << path.section('?', 0, 0);
    return result;
}

}

// The TuneIn directory table, its selectors and its Save column against the
// web stand-ins as TuneIn and an image server, all on 127.0.0.1.
class TestTuneInBrowseModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void selectors_data();
    void selectors();
    void presetLinks();
    void presetLinksEndInLoopsAndDepth();
    void watchedResponses();
    void rolesAndColumns_data();
    void rolesAndColumns();
    void headers_data();
    void headers();
    void modelContract();
    void modifySerial_data();
    void modifySerial();
    void saveColumn();
    void icons();

private:
    // A complete answer of the plain stand-in for the path.
    QSharedPointer<RadioTimeResponse> fetched(const QString& path);

    QTemporaryDir m_dir;
    TuneInTest::StandIns m_tuneIn;
    ImageServer m_images;
};

void TestTuneInBrowseModel::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(m_tuneIn.start(m_dir.path()));
    // saveColumn() looks for this serial in the request it causes.
    RadioTimeController::instance()->setSerial("SER1");
    QByteArray line;
    QVERIFY2(m_images.start(&line) != 0, line.constData());
    // Starts without a master, so no test before icons() binds a node; icons() binds one for its
    // own run and takes it back.
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());

    // The genre names are loaded once for the whole run. rolesAndColumns() needs g22 to be known
    // as "Jazz" and g404 to be missing from the list.
    m_tuneIn.plain->set("/Describe.ashx?c=genres",
                        "<opml><head><status>200</status></head><body>"
                        "<outline text=\"Jazz\" guide_id=\"g22\"/>"
                        "<outline text=\"Talk &amp; News\" guide_id=\"g3\"/></body></opml>");
    RadioTimeController::instance()->fetchGenres();
    // The fetch returns before the answer is in, so the list is polled until the genre is known.
    // Without the wait the genre rows would depend on timing.
    QTRY_COMPARE_WITH_TIMEOUT(RadioTimeController::instance()->genreFromId("g22"),
                              QStringLiteral("Jazz"), WAIT_MS);
}

void TestTuneInBrowseModel::init()
{
    m_tuneIn.reset();
}

void TestTuneInBrowseModel::cleanupTestCase()
{
    m_images.stop();
    // Carries out deletions queued with deleteLater() before the members of the test object are
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for the answer, so the caller gets a response that is already complete. Gives null when it
// does not finish in time, so the result has to be checked before use.
QSharedPointer<RadioTimeResponse> TestTuneInBrowseModel::fetched(const QString& path)
{
    QSharedPointer<RadioTimeResponse> response
        = RadioTimeController::instance()->browseUrl(m_tuneIn.plain->base() + path);
    // Created after the request was sent, which loses nothing: the network answer is delivered by
    // the event loop, and that first runs in wait().
    QSignalSpy finished(response.data(), &RadioTimeResponse::finished);
    if (!finished.wait(WAIT_MS))
        return {};
    return response;
}

void TestTuneInBrowseModel::selectors_data()
{
    QTest::addColumn<TuneInBrowseModel::BrowseMode>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("rows");

    const QByteArray levels = R"([
        {"key": "settings", "type": "link", "text": "Settings"},
        {"key": "shows", "type": "link", "text": "Shows"},
        {"type": "text", "text": "No stations here"},
        {"type": "link", "text": "Music", "key": "music"},
        {"type": "link", "text": "Talk"}])";
    const QByteArray mixed = R"([
        {"type": "link", "text": "Music"},
        {"type": "audio", "item": "station", "text": "Jazz FM"},
        {"type": "audio", "item": "show", "text": "Morning show"},
        {"type": "text", "item": "station", "text": "Odd station"},
        {"text": "Group", "children": [{"item": "station", "text": "Inside"}]}])";
    const QByteArray nested = R"([
        {"text": "Group", "children": [
            {"text": "Sub", "children": [{"item": "station", "text": "Deep"}]},
            {"item": "station", "text": "Mid"}]},
        {"item": "station", "text": "Top"},
        {"type": "text", "text": "Dropped"},
        {"text": "Empty group", "children": []}])";

    // Of five entries two stay: the links with the keys "settings" and "shows" go, and so does the
    // entry of type "text". A link with another key or with none is kept.
    QTest::newRow("outline keeps the links") << TuneInBrowseModel::Outline << levels
                                             << QStringList {"Music", "Talk"};
    // "Odd station" drops out for its type "text" although its item is a station. The group stays
    // as one row, and its child "Inside" does not appear.
    QTest::newRow("outline, stations and groups")
        << TuneInBrowseModel::Outline << mixed
        << QStringList {"Music", "Jazz FM", "Morning show", "Group"};
    QTest::newRow("search, no station") << TuneInBrowseModel::Search << levels << QStringList {};
    // Search goes by the item and not by the type, so "Odd station" is kept here. Stations inside
    // a group are not looked for.
    QTest::newRow("search keeps stations") << TuneInBrowseModel::Search << mixed
                                           << QStringList {"Jazz FM", "Odd station"};
    // Groups are opened where they stand: "Group" leads to "Sub" and its "Deep", then "Mid", and
    // "Top" comes last. The groups themselves and the empty one give no row.
    QTest::newRow("presets, depth first") << TuneInBrowseModel::Presets << nested
                                          << QStringList {"Deep", "Mid", "Top"};
    // Entries that are not maps become three blank rows; the model has to cope with them and not
    // crash.
    QTest::newRow("not a list of maps") << TuneInBrowseModel::Outline
                                        << QByteArray(R"([1, "two", null])") << QStringList {"", "", ""};
}

void TestTuneInBrowseModel::selectors()
{
    QFETCH(TuneInBrowseModel::BrowseMode, mode);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, rows);
    TuneInBrowseModel model(mode);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.appendResults(entries(body));
    QCOMPARE(names(model), rows);
    // One call gives one reset, even when no entry was kept, as in the row "search, no station".
    QCOMPARE(reset.count(), 1);
    // A second answer adds to the rows.
    model.appendResults(entries(body));
    QCOMPARE(names(model), rows + rows);
    QCOMPARE(reset.count(), 2);
    // No body here holds a link with a URL, so the Presets mode has nothing to follow either.
    QCOMPARE(pathsOnly(*m_tuneIn.plain), QStringList());
}

void TestTuneInBrowseModel::presetLinks()
{
    const QString base = m_tuneIn.plain->base();
    m_tuneIn.plain->set("/A", TuneInTest::answer(R"([
        {"item": "station", "text": "A1"},
        {"text": "Group", "children": [{"item": "station", "text": "A2"}]}])"));
    TuneInBrowseModel model(TuneInBrowseModel::Presets);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.appendResults(entries(QStringLiteral(R"([
        {"type": "link", "text": "Account presets", "URL": "%1/A?id=u1"},
        {"item": "station", "text": "Top"}])").arg(base).toUtf8()));
    // The stations of the answer itself appear at once. The link stands before "Top" but its
    // stations come with a later answer, so they end up behind it.
    QCOMPARE(names(model), QStringList {"Top"});
    QCOMPARE(reset.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(names(model), (QStringList {"Top", "A1", "A2"}), WAIT_MS);
    // The second reset belongs to the followed link; A1 and A2 from one page arrive together.
    QCOMPARE(reset.count(), 2);
    const QStringList requested = m_tuneIn.plain->paths();
    // The link's own query is kept and the request for JSON is added to it.
    QCOMPARE(requested, QStringList {"/A?id=u1&render=json"});
}

void TestTuneInBrowseModel::presetLinksEndInLoopsAndDepth()
{
    // A links to B, B back to A and to itself: each is asked for once.
    m_tuneIn.plain->set("/A", TuneInTest::answer(R"([
        {"item": "station", "text": "A1"}, {"type": "link", "URL": "{base}/B?x=1"}])"));
    m_tuneIn.plain->set("/B", TuneInTest::answer(R"([
        {"type": "link", "URL": "{base}/A?x=1"}, {"type": "link", "URL": "{base}/B?x=1"},
        {"item": "station", "text": "B1"}])"));
    // A chain of links L1 -> L2 -> ... -> L6, each level with a station.
    for (int level = 1; level <= 6; ++level)
        m_tuneIn.plain->set(QStringLiteral("/L%1").arg(level),
                            TuneInTest::answer(QStringLiteral(R"([
            {"item": "station", "text": "S%1"}, {"type": "link", "URL": "{base}/L%2?x=1"}])")
                                                   .arg(level)
                                                   .arg(level + 1)
                                                   .toUtf8()));
    const QString base = m_tuneIn.plain->base();
    TuneInBrowseModel model(TuneInBrowseModel::Presets);
    // The link to /A is given twice on purpose of this check: the second one must cause no second
    // request, even within the same answer.
    model.appendResults(entries(QStringLiteral(R"([
        {"type": "link", "URL": "%1/A?x=1"}, {"type": "link", "URL": "%1/A?x=1"},
        {"type": "link", "URL": "%1/L1?x=1"}])").arg(base).toUtf8()));
    // Two rows come from the loop, A1 and B1. The chain gives one station per level up to
    // MAX_LINK_DEPTH, S1 to S4, which makes 6; the link from /L4 to /L5 is not followed.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 2 + TuneInPresetsSelector::MAX_LINK_DEPTH, WAIT_MS);
    QStringList rows = names(model);
    // The loop and the chain are fetched side by side, so the order of the rows depends on which
    // answer comes first. Sorting takes that out of the comparison.
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QStringList {"A1", "B1", "S1", "S2", "S3", "S4"}));
    // Nothing more is asked for once the last answer is in.
    QTest::qWait(500);
    QStringList requested = pathsOnly(*m_tuneIn.plain);
    std::sort(requested.begin(), requested.end());
    QCOMPARE(requested, (QStringList {"/A", "/B", "/L1", "/L2", "/L3", "/L4"}));
    QCOMPARE(model.rowCount(), 6);
}

void TestTuneInBrowseModel::watchedResponses()
{
    m_tuneIn.plain->set("/now", TuneInTest::answer(R"([{"text": "Now"}])"));
    m_tuneIn.plain->set("/later", "DELAY 400 " + TuneInTest::answer(R"([{"text": "Later"}])"));
    m_tuneIn.plain->set("/broken", "STATUS 500");
    TuneInBrowseModel model(TuneInBrowseModel::Outline);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Complete: appended inside the call.
    QSharedPointer<RadioTimeResponse> now = fetched("/now?a=1");
    QVERIFY(now);
    model.watchResponse(now);
    // There is no wait before this check, so a complete response has to be handled inside
    // watchResponse() and not through a signal that comes later.
    QCOMPARE(names(model), QStringList {"Now"});
    // A weak pointer does not keep the response alive. Once the test lets go of its own pointer,
    // it tells whether the model still holds one.
    QWeakPointer<RadioTimeResponse> nowGone = now;
    now.clear();
    QVERIFY2(nowGone.isNull(), "a complete answer is not kept");

    // Pending: appended when it finishes, and kept meanwhile.
    QSharedPointer<RadioTimeResponse> later
        = RadioTimeController::instance()->browseUrl(m_tuneIn.plain->base() + "/later?a=1");
    QWeakPointer<RadioTimeResponse> laterKept = later;
    model.watchResponse(later);
    // From here on the model's pointer is the one that keeps the request going. If it held none,
    // the response would be destroyed and "Later" would not arrive.
    later.clear();
    QVERIFY(!laterKept.isNull());
    QCOMPARE(model.rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(names(model), (QStringList {"Now", "Later"}), WAIT_MS);

    // Failed: nothing.
    QSharedPointer<RadioTimeResponse> broken
        = RadioTimeController::instance()->browseUrl(m_tuneIn.plain->base() + "/broken?a=1");
    // Set up before the response is handed over and waited for below, so the model is checked
    // after the failure has been reported.
    QSignalSpy failed(broken.data(), &RadioTimeResponse::failed);
    model.watchResponse(broken);
    QVERIFY(failed.wait(WAIT_MS));
    QCOMPARE(names(model), (QStringList {"Now", "Later"}));
    // The resets are those for "Now" and "Later"; the failed response causes none.
    QCOMPARE(reset.count(), 2);
}

void TestTuneInBrowseModel::rolesAndColumns_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const QByteArray full = R"({"guide_id": "s123", "text": "Jazz FM", "genre_id": "g22",
        "subtext": "Smooth", "bitrate": "128", "formats": "mp3", "URL": "http://h/Tune.ashx?id=s123",
        "image": "http://h/s123.png", "description": "All jazz", "type": "audio",
        "item": "station", "children": [{"text": "c"}]})";
    // With nothing but a text, this entry shows what a missing key gives in the columns and roles.
    const QByteArray bare = R"({"text": "Bare"})";
    // Here the bitrate is a JSON number and not a string, and the genre id is not in the loaded
    // list.
    const QByteArray numbers = R"({"text": "N", "bitrate": 64, "genre_id": "g404"})";

    QTest::newRow("id") << full << 0 << int(Qt::DisplayRole) << QVariant("s123");
    QTest::newRow("name") << full << 1 << int(Qt::DisplayRole) << QVariant("Jazz FM");
    QTest::newRow("genre") << full << 2 << int(Qt::DisplayRole) << QVariant("Jazz");
    // An unknown or missing genre gives an empty string, which is a valid value, while a missing
    // id or bitrate gives no value at all.
    QTest::newRow("genre unknown") << numbers << 2 << int(Qt::DisplayRole) << QVariant(QString());
    QTest::newRow("genre missing") << bare << 2 << int(Qt::DisplayRole) << QVariant(QString());
    QTest::newRow("description") << full << 3 << int(Qt::DisplayRole) << QVariant("Smooth");
    QTest::newRow("bitrate") << full << 4 << int(Qt::DisplayRole) << QVariant("128kbps");
    QTest::newRow("bitrate number") << numbers << 4 << int(Qt::DisplayRole) << QVariant("64kbps");
    QTest::newRow("no bitrate") << bare << 4 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("id missing") << bare << 0 << int(Qt::DisplayRole) << QVariant();
    // The base model has columns 0 to 4, so this index is invalid and has no data.
    QTest::newRow("column 5") << full << 5 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("tool tip") << full << 3 << int(Qt::ToolTipRole) << QVariant("Format(s): mp3");
    // The tool tip keeps its fixed part even when the entry names no formats.
    QTest::newRow("tool tip, no formats") << bare << 0 << int(Qt::ToolTipRole)
                                          << QVariant("Format(s): ");
    QTest::newRow("no icon beside the name") << full << 2 << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("no image, no icon") << bare << 1 << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("39 URL") << full << 0 << int(TuneInRoles::UrlRole)
                            << QVariant("http://h/Tune.ashx?id=s123");
    QTest::newRow("40 image") << full << 3 << int(TuneInRoles::ImageRole)
                              << QVariant("http://h/s123.png");
    QTest::newRow("41 guide id") << full << 1 << int(TuneInRoles::GuideIdRole) << QVariant("s123");
    QTest::newRow("48 subtext") << full << 0 << int(TuneInRoles::SubtextRole) << QVariant("Smooth");
    QTest::newRow("49 description") << full << 0 << int(TuneInRoles::DescriptionRole)
                                    << QVariant("All jazz");
    QTest::newRow("50 type") << full << 0 << int(TuneInRoles::TypeRole) << QVariant("audio");
    QTest::newRow("51 genre id") << full << 0 << int(TuneInRoles::GenreIdRole) << QVariant("g22");
    QTest::newRow("52 children") << full << 0 << int(TuneInRoles::ChildrenRole)
                                 << QVariant(QVariantList {QVariantMap {{"text", "c"}}});
    QTest::newRow("53 bitrate") << full << 0 << int(TuneInRoles::BitrateRole) << QVariant("128");
    QTest::newRow("54 text") << full << 4 << int(TuneInRoles::TextRole) << QVariant("Jazz FM");
    // A second role for the same key: it gives the subtext, as SubtextRole does.
    QTest::newRow("60 subtext") << full << 0 << int(TuneInRoles::SecondLineRole)
                                << QVariant("Smooth");
    QTest::newRow("missing key") << bare << 0 << int(TuneInRoles::UrlRole) << QVariant();
    QTest::newRow("other role") << full << 0 << int(ItemRoles::role(42)) << QVariant();
    QTest::newRow("check state in the base") << full << 0 << int(Qt::CheckStateRole) << QVariant();
}

void TestTuneInBrowseModel::rolesAndColumns()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    TuneInBrowseModel model(TuneInBrowseModel::Outline);
    // The brackets turn the single map into the list that entries() expects.
    model.appendResults(entries("[" + entry + "]"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 5);
    const QVariant actual = model.data(model.index(0, column), role);
    // Validity is compared on its own, so that an empty string and no value at all count as
    // different results.
    QCOMPARE(actual.isValid(), expected.isValid());
    QCOMPARE(actual, expected);
    // Every item has the same flags: selectable, draggable, a drop target.
    if (column < model.columnCount())
        QCOMPARE(int(model.flags(model.index(0, column))), 45);
    // The invalid index stands for the empty area of the table, where a drop is accepted but
    // nothing can be selected or dragged.
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
}

void TestTuneInBrowseModel::headers_data()
{
    QTest::addColumn<bool>("presets");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const int h = Qt::Horizontal;
    const int text = Qt::DisplayRole;
    const int hidden = ItemRoles::HeaderHiddenRole;
    const int width = ItemRoles::HeaderWidthRole;
    QTest::newRow("0 text") << false << 0 << h << text << QVariant("id");
    QTest::newRow("1 text") << false << 1 << h << text << QVariant("Name");
    QTest::newRow("2 text") << false << 2 << h << text << QVariant("Genre");
    QTest::newRow("3 text") << false << 3 << h << text << QVariant("Description");
    QTest::newRow("4 text") << false << 4 << h << text << QVariant("Bitrate");
    // The base has no section 5; the same question to the model with the Save column gives "Save"
    // in the next row.
    QTest::newRow("5 text in the base") << false << 5 << h << text << QVariant();
    QTest::newRow("5 text, Save") << true << 5 << h << text << QVariant("Save");
    QTest::newRow("0 hidden") << false << 0 << h << hidden << QVariant(true);
    QTest::newRow("1 shown") << false << 1 << h << hidden << QVariant(false);
    QTest::newRow("5 shown") << true << 5 << h << hidden << QVariant(false);
    // Section 0, the id, is the hidden one, and its width is given as -1.
    QTest::newRow("0 width") << false << 0 << h << width << QVariant(-1);
    QTest::newRow("1 width") << false << 1 << h << width << QVariant(350);
    QTest::newRow("2 width") << false << 2 << h << width << QVariant(100);
    QTest::newRow("3 width") << false << 3 << h << width << QVariant(350);
    QTest::newRow("4 width") << false << 4 << h << width << QVariant(70);
    QTest::newRow("5 width in the base") << false << 5 << h << width << QVariant();
    QTest::newRow("5 width, Save") << true << 5 << h << width << QVariant(70);
    QTest::newRow("vertical") << false << 1 << int(Qt::Vertical) << text << QVariant();
    // The model with the Save column must leave a vertical header empty even for its own section
    // 5.
    QTest::newRow("vertical, Save") << true << 5 << int(Qt::Vertical) << text << QVariant();
    QTest::newRow("other role") << true << 1 << h << int(Qt::ToolTipRole) << QVariant();
}

void TestTuneInBrowseModel::headers()
{
    QFETCH(bool, presets);
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    TuneInBrowseModel base(TuneInBrowseModel::Outline);
    // Built without entries: the headers must not depend on there being rows.
    RadioTimeModel withSave(QVariantList(), TuneInBrowseModel::Search);
    // The cast gives both branches the common base class, so the conditional yields a reference to
    // one of the two models.
    QAbstractItemModel& model = presets ? static_cast<QAbstractItemModel&>(withSave) : base;
    const QVariant actual = model.headerData(section, Qt::Orientation(orientation), role);
    QCOMPARE(actual.isValid(), expected.isValid());
    QCOMPARE(actual, expected);
}

void TestTuneInBrowseModel::modelContract()
{
    RadioTimeModel model(QVariantList(), TuneInBrowseModel::Outline);
    // Listens to the model's signals from here on and checks its structure as rows come and go.
    // With the QtTest mode an inconsistency fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendResults(entries(R"([{"text": "a"}, {"text": "b"}])"));
    model.appendResults(entries(R"([{"text": "c"}, {"text": "d"}])"));
    QCOMPARE(names(model), (QStringList {"a", "b", "c", "d"}));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Past the end: only the rows that exist go, and only they are announced.
    QVERIFY(model.removeRows(2, 5));
    QCOMPARE(names(model), (QStringList {"a", "b"}));
    QCOMPARE(removed.count(), 1);
    // Asked for five rows from row 2 of four, the model announces rows 2 to 3, the last one
    // included. Announcing rows that do not exist would break views and proxies.
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(removed.at(0).at(2).toInt(), 3);
    // Row 2 no longer exists, so this is refused like a negative start or a count of zero. The
    // count checked below shows that a refused call emits nothing.
    QVERIFY(!model.removeRows(2, 1));
    QVERIFY(!model.removeRows(-1, 1));
    QVERIFY(!model.removeRows(0, 0));
    QCOMPARE(removed.count(), 1);
    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(names(model), QStringList {"b"});

    model.setShowPresetColumn(false);
    QCOMPARE(model.columnCount(), 5);
    model.setShowPresetColumn(true);
    QCOMPARE(model.columnCount(), 6);
    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(model.rowCount(), 0);
    // The model is empty by now, so even row 0 is refused.
    QVERIFY(!model.removeRows(0, 1));
}

void TestTuneInBrowseModel::modifySerial_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");

    const QString tune = "http://h/Tune.ashx?id=s1&partnerId=P&serial=OLD&formats=mp3,aac";
    const QString odd = "http://h/x?a=1%2B2&serial=OLD&b=c%26d&q=x+y%20z&n=%C3%A9";
    const QString without = "http://h/Browse.ashx?c=music&q=a%2Bb%26c%20d+e";
    // An empty serial takes the item out together with its "&", and the order of the others stays.
    QTest::newRow("removed") << tune << QString()
                             << "http://h/Tune.ashx?id=s1&partnerId=P&formats=mp3,aac";
    // The new serial goes to the end of the query and not to the place of the old one.
    QTest::newRow("replaced") << tune << "NEW"
                              << "http://h/Tune.ashx?id=s1&partnerId=P&formats=mp3,aac&serial=NEW";
    // "%2B", "+", "%20" and "%C3%A9" have to come out as they went in. Decoding the query and
    // encoding it again could turn one spelling into another and change what the server reads.
    QTest::newRow("others byte for byte")
        << odd << "NEW" << "http://h/x?a=1%2B2&b=c%26d&q=x+y%20z&n=%C3%A9&serial=NEW";
    QTest::newRow("others byte for byte, removed")
        << odd << QString() << "http://h/x?a=1%2B2&b=c%26d&q=x+y%20z&n=%C3%A9";
    // A URL that had no serial is not given one.
    QTest::newRow("not added elsewhere") << without << "NEW" << without;
    QTest::newRow("no query") << "http://h/path" << "NEW" << "http://h/path";
    // The serial is added to the query, so it has to land before the "#" and not behind the
    // fragment.
    QTest::newRow("fragment stays") << "http://h/p?serial=1&a=b#top" << "2"
                                    << "http://h/p?a=b&serial=2#top";
    // Both old items go and a single new one takes their place.
    QTest::newRow("every serial item") << "http://h/p?serial=1&serial=2" << "3"
                                       << "http://h/p?serial=3";
    // The blank, the plus and the ampersand of the value are encoded; a bare "&" would end the
    // value and start another item.
    QTest::newRow("serial encoded") << "http://h/p?serial=1" << "a b+c&d"
                                    << "http://h/p?serial=a%20b%2Bc%26d";
    // The name has to match as a whole, so "serials" and "xserial" are left alone.
    QTest::newRow("a look-alike stays") << "http://h/p?serials=1&xserial=2" << QString()
                                        << "http://h/p?serials=1&xserial=2";
}

void TestTuneInBrowseModel::modifySerial()
{
    QFETCH(QString, url);
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    TuneInBrowseModel model(TuneInBrowseModel::Outline);
    QVariantMap withUrl {{"text", "t"}, {"URL", url}, {"guide_id", "s1"}};
    model.appendResults({withUrl, QVariantMap {{"text", "no url"}}});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.modifySerial(serial);
    QCOMPARE(model.rowData(0).value("URL").toString(), expected);
    withUrl.insert("URL", expected);
    // Compares the complete row, so a change to a key other than URL would show too.
    QCOMPARE(model.rowData(0), withUrl);
    // A row that had no URL comes out with an empty one, so code that tests for the key must look
    // at its value as well.
    QCOMPARE(model.rowData(1), (QVariantMap {{"text", "no url"}, {"URL", QString()}}));
    // The rewrite is silent, with neither a reset nor a dataChanged signal. Code that keeps a copy
    // of a URL has to read it again by itself.
    QCOMPARE(changed.count() + reset.count(), 0);
}

void TestTuneInBrowseModel::saveColumn()
{
    // The rows cover the three cases of the Save cell: a station with no is_preset, a station
    // already saved, and a link, which cannot be saved.
    RadioTimeModel model(entries(R"([
        {"item": "station", "guide_id": "s1", "text": "One"},
        {"item": "station", "guide_id": "s2", "text": "Two", "is_preset": true},
        {"type": "link", "guide_id": "c9", "text": "A link"}])"),
                         TuneInBrowseModel::Outline);
    QCOMPARE(model.columnCount(), 6);
    // In Qt's flags 45 is selectable (1), draggable (4), drop target (8) and enabled (32). The
    // Save cell adds checkable (16), which makes 61.
    QCOMPARE(int(model.flags(model.index(0, 5))), 45 | int(Qt::ItemIsUserCheckable));
    QCOMPARE(model.data(model.index(0, 5), Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
    QCOMPARE(model.data(model.index(1, 5), Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    // No value and not Unchecked: a view draws no check box for the link.
    QCOMPARE(model.data(model.index(2, 5), Qt::CheckStateRole), QVariant());
    QCOMPARE(model.data(model.index(0, 1), Qt::CheckStateRole), QVariant());
    QCOMPARE(model.data(model.index(0, 5), Qt::DisplayRole), QVariant());

    // Hidden: five columns, nothing to check.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setShowPresetColumn(false);
    model.setShowPresetColumn(false);
    // The second call with the same value changes nothing and so causes no reset, which would cost
    // a view its selection.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.columnCount(), 5);
    // Goes one column past the visible five, so it also covers the place where Save was.
    for (int column = 0; column < 6; ++column)
        QVERIFY(!model.setData(model.index(0, column), int(Qt::Checked), Qt::CheckStateRole));
    model.setShowPresetColumn(true);
    QCOMPARE(reset.count(), 2);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The first two calls are refused, one for its role and one for its column, and leave the
    // signal count at 0.
    QVERIFY(!model.setData(model.index(0, 5), int(Qt::Checked), Qt::EditRole));
    QVERIFY(!model.setData(model.index(0, 1), int(Qt::Checked), Qt::CheckStateRole));
    QVERIFY(model.setData(model.index(0, 5), int(Qt::Checked), Qt::CheckStateRole));
    // One signal for the one cell, so a view repaints the check box and not the whole row.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 5));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(0, 5));
    // The row holds the new state as soon as setData() returns, without waiting for TuneIn; the
    // request is looked for afterwards.
    QCOMPARE(model.rowData(0).value("is_preset"), QVariant(true));
    QCOMPARE(model.data(model.index(0, 5), Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    QTRY_COMPARE_WITH_TIMEOUT(m_tuneIn.accountCommands(), QStringList {"add:s1"}, WAIT_MS);
    const QString path = m_tuneIn.secure->paths().value(0);
    QVERIFY2(path.startsWith("/Preset.ashx?"), qPrintable(path));
    QCOMPARE(QUrlQuery(QUrl(path).query()).queryItemValue("serial"), QStringLiteral("SER1"));

    QVERIFY(model.setData(model.index(1, 5), int(Qt::Unchecked), Qt::CheckStateRole));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.rowData(1).value("is_preset"), QVariant(false));
    QCOMPARE(model.data(model.index(1, 5), Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
    // The recorded commands add up, so the first one is still in the list.
    QTRY_COMPARE_WITH_TIMEOUT(m_tuneIn.accountCommands(), (QStringList {"add:s1", "remove:s2"}),
                              WAIT_MS);
}

void TestTuneInBrowseModel::icons()
{
    // The artwork cache fetches internet images while it has a master.
    std::unique_ptr<LocalPellor> master;
    QSharedPointer<Node> node = connectToStandIn(master, {"--master"});
    QVERIFY(node);
    ClientImageCache::instance()->initWithMaster(node);
    const auto unbind = qScopeGuard([] { ClientImageCache::instance()->initWithMaster({}); });
    // Three rows share the red address, so one image has to reach several waiting rows.
    const QString red = m_images.pngUrl(QSize(40, 40), QColor(200, 10, 10));
    const QString blue = m_images.pngUrl(QSize(40, 40), QColor(10, 10, 200));
    TuneInBrowseModel model(TuneInBrowseModel::Outline);
    model.appendResults({QVariantMap {{"text", "r0"}, {"image", red}},
                         QVariantMap {{"text", "b1"}, {"image", blue}},
                         QVariantMap {{"text", "r2"}, {"image", red}},
                         QVariantMap {{"text", "none"}},
                         QVariantMap {{"text", "r4"}, {"image", red}}});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Asking for the icon is what starts the fetch. Until the image is there the answer is a
    // pixmap that is null, which differs from the missing value of a row without an image.
    for (int row : {0, 1, 2, 4}) {
        const QVariant icon = model.index(row, 1).data(Qt::DecorationRole);
        QVERIFY(icon.canConvert<QPixmap>());
        QVERIFY(icon.value<QPixmap>().isNull());
    }
    QCOMPARE(model.index(3, 1).data(Qt::DecorationRole), QVariant());
    // Asked again: the row waits once.
    model.index(2, 1).data(Qt::DecorationRole);
    // The first row goes; every other waiting row of an image gets its icon
    // where it is now.
    QVERIFY(model.removeRows(0, 1));
    // Five rows were added; "r0" has been removed and "none" has no image, which leaves b1, r2 and
    // r4.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, WAIT_MS);
    // Gives a surplus signal time to show up, for example a second one for r2, which was asked
    // twice.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 3);
    QStringList refreshed;
    for (const QList<QVariant>& signal : changed) {
        const QModelIndex from = signal.at(0).toModelIndex();
        // Both corners are the same index, so a signal covers one cell, that of the name with its
        // icon.
        QCOMPARE(signal.at(1).toModelIndex(), from);
        QCOMPARE(from.column(), 1);
        // The row is named by its present text. A stale row number from before the removal would
        // give the wrong name here, or none.
        refreshed << from.data().toString();
    }
    std::sort(refreshed.begin(), refreshed.end());
    QCOMPARE(refreshed, (QStringList {"b1", "r2", "r4"}));
    // After the removal the rows are b1, r2, none and r4, so the ones with an image are 0, 1 and
    // 3.
    for (int row : {0, 1, 3}) {
        const QPixmap icon = model.index(row, 1).data(Qt::DecorationRole).value<QPixmap>();
        QVERIFY(!icon.isNull());
        // The images are 40 by 40 and come back scaled down to 32 by 32.
        QCOMPARE(icon.size(), QSize(32, 32));
    }
    // Reading a loaded icon starts no new fetch and so no new signal; otherwise painting would
    // cause more painting.
    QCOMPARE(changed.count(), 3);
}

// As with other Q_OBJECT classes declared in a .cpp, the moc output is included below the class it
// belongs to.
ORVANE_GUI_TEST_MAIN(TestTuneInBrowseModel)
#include "tst_tuneinbrowsemodel.moc"
