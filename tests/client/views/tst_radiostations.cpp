#include "TestMain.h"

#include "../../messaging/LocalPellor.h"
#include "../model/StandInNode.h"
#include "../services/TuneInStandIns.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "GridView.h"
#include "Discovery.h"
#include "InputSourcesController.h"
#include "ItemRoles.h"
#include "NodeFactory.h"
#include "RadioStationsController.h"
#include "Room.h"
#include "ShellPieces.h"
#include "TuneInBrowseModel.h"
#include "TuneInFooterWidget.h"
#include "TuneInRoles.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>

using TuneInTest::answer;
using TuneInTest::opmlStatus;

namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds. It has to stay well
// above the 4000 ms by which replacedListDropsLateAnswers() holds back an answer.
const int WAIT_MS = 30000;
// The serials are written out again as plain text in STATIONS_REPLICA, so a change has to be made
// in both places.
const QString ANN_SERIAL = QStringLiteral("serial-ann");
const QString CY_SERIAL = QStringLiteral("serial-cy");

// Users 3 (Ann) and 7 (Cy) with TuneIn serials, 5 (Bo) with TuneIn data but
// no serial, 9 (Di) without TuneIn data.
const char* const STATIONS_REPLICA = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for uid, name in ((3, 'Ann'), (5, 'Bo'), (7, 'Cy'), (9, 'Di')):
    db.execute("INSERT INTO user (id, name, sourceMask) VALUES (?, ?, 0)", (uid, name))
for uid, data in ((3, '{"serial": "serial-ann"}'), (5, '{"other": 1}'), (7, '{"serial": "serial-cy"}')):
    db.execute("INSERT INTO user_data (user_id, key, json) VALUES (?, 'TuneIn', ?)", (uid, data))
db.commit()
)py";

// Ann's presets: two stations and a folder link holding a third.
const QByteArray ANN_PRESETS = R"([
  {"element": "outline", "text": "Stations", "children": [
    {"element": "outline", "type": "audio", "item": "station", "text": "Ann One", "guide_id": "a1"},
    {"element": "outline", "type": "audio", "item": "station", "text": "Ann Two", "guide_id": "a2"}]},
  {"element": "outline", "type": "link", "text": "Folder", "URL": "{base}/Browse.ashx?id=f1"}
])";
// Served for id=f1, the target of the "Folder" link in ANN_PRESETS. "Ann Three" is found nowhere
// else, so seeing it proves that the link was followed.
const QByteArray ANN_FOLDER = R"([
  {"element": "outline", "type": "audio", "item": "station", "text": "Ann Three", "guide_id": "a3"}
])";
// Holds no link, so a single request gives the whole list.
const QByteArray CY_PRESETS = R"([
  {"element": "outline", "type": "audio", "item": "station", "text": "Cy One", "guide_id": "c1"}
])";

// Answers questions as the test says and records them.
class QuestionPieces : public ShellPieces
{
public:
    // Returns at once with the reply set beforehand, so no dialog opens and the test does not
    // block.
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        asked << QStringList {title, text};
        lastParent = parent;
        lastButtons = buttons;
        lastDefault = defaultButton;
        return reply;
    }
    // init() empties "asked" but leaves this alone, so a test sets it before it triggers a
    // question.
    QMessageBox::StandardButton reply = QMessageBox::No;
    QList<QStringList> asked;
    QWidget* lastParent = nullptr;
    QMessageBox::StandardButtons lastButtons;
    // Starts at a value other than the NoButton that deletingStations() expects, so that check
    // cannot pass unless a question was asked.
    QMessageBox::StandardButton lastDefault = QMessageBox::Ok;
};

// A null model gives an empty list, so the call can be polled before a list is there. Sorting
// makes the result independent of the model's own order.
QStringList stationNames(QAbstractItemModel* model)
{
    QStringList names;
    for (int row = 0; model && row < model->rowCount(); ++row)
        names << model->index(row, 0).data(TuneInRoles::TextRole).toString();
    names.sort();
    return names;
}

}

// The saved radio stations and the line inputs through the shell controller:
// a replica written by python3's sqlite3, TuneIn as web stand-ins, the
// master and two players as player stand-ins, all on 127.0.0.1.
class TestRadioStations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void allUsersPresets();
    void oneUserPresets();
    void deletingStations();
    void playingStation();
    void replacedListDropsLateAnswers();
    void inputsOfTheRoom();
    void inputsWithoutRoomNode();
    void inputRowsThatPlayNothing();

private:
    // Gives null if the page now shown is of another type.
    RadioStationsController* showStations();
    // Selects the user and waits for the TuneIn link test.
    void select(int user);
    QStringList presetRequests()
    {
        // Repeated requests are kept, so comparing with an exact list also shows that no serial
        // was asked for twice.
        QStringList serials;
        for (const QString& path : m_tuneIn.plain->paths()) {
            if (!path.startsWith("/Browse.ashx?c=presets"))
                continue;
            for (const auto& item : ServiceTest::queryItems(path)) {
                if (item.first == "serial")
                    serials << item.second;
            }
        }
        return serials;
    }
    // A timeout is not reported here: the caller gets the calls that did arrive, and its check on
    // their number fails with the actual count.
    QList<QJsonObject> waitForCalls(LocalPellor& player, const QString& method, int count)
    {
        (void)QTest::qWaitFor([&] { return player.rpcCalls(method).size() >= count; }, WAIT_MS);
        return player.rpcCalls(method);
    }

    QTemporaryDir m_dir;
    TuneInTest::StandIns m_tuneIn;
    QuestionPieces m_pieces;
    // The controllers get a bare pointer to it, so it is released in cleanupTestCase(), after the
    // last controller has gone.
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    std::unique_ptr<LocalPellor> m_kitchen;
    std::unique_ptr<LocalPellor> m_den;
    QSharedPointer<Node> m_master;
    QSharedPointer<Node> m_kitchenNode;
    QSharedPointer<Node> m_denNode;
    // A child of the test object, shared by the controllers of all tests and deleted with its
    // parent.
    Discovery* m_discovery = nullptr;
    std::unique_ptr<DCController> m_controller;
};

void TestRadioStations::initTestCase()
{
    // A skip in initTestCase() skips the tests of the whole class, so a machine without these
    // programs reports no failures. python3 is what fills the database below.
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(m_tuneIn.start(m_dir.path()));
    QVERIFY(RadioTimeController::instance());
    // From here on, questions asked through ShellPieces go to m_pieces.
    ShellPieces::setInstance(&m_pieces);

    // The directory has to be set before the database is opened, so that the file lands in the
    // temporary directory and dbFilePath() names the same one.
    setDatabaseDir(m_dir.path());
    m_db = std::make_unique<ClientDb>();
    // The tables must exist before the script runs, as it holds only INSERT statements.
    QVERIFY(m_db->init());
    const OrvaneTest::ProcessResult written
        = OrvaneTest::run("python3", {"-c", STATIONS_REPLICA, dbFilePath()});
    // On failure the message is the script's own error output.
    QVERIFY2(written.exitCode == 0, written.err.constData());

    m_master = connectToStandIn(m_masterStandIn, {"--master"});
    QVERIFY(m_master);
    QVERIFY(m_masterStandIn->commandDone("answer sourceMaskForUser 14"));

    // The players reach the node registry as if they had announced
    // themselves; discovery takes them as rooms.
    m_discovery = new Discovery(this);
    // Connected by name, so a misspelt signal or slot shows up only at run time, as a false
    // result. It has to stand before the receivedNode() calls, or the announcements would pass
    // discovery by.
    QVERIFY(connect(NodeFactory::instance(), SIGNAL(foundNode(QUuid)), m_discovery,
                    SLOT(onFoundNode(QUuid))));
    m_kitchen.reset(new LocalPellor({"--name", "Kitchen", "--software-version", "2.3.20000"}));
    m_den.reset(new LocalPellor({"--name", "Den", "--software-version", "2.3.20000"}));
    QVERIFY(m_kitchen->isReady() && m_den->isReady());
    // Each player gets one input, with its own id and name, so a test can tell from a row or a
    // call which player it belongs to.
    QVERIFY(m_kitchen->commandDone(
        R"(inputs [{"id":"A","name":"Kitchen front","type":1,"gain":0,"available":true}])"));
    QVERIFY(m_den->commandDone(
        R"(inputs [{"id":"B","name":"Den front","type":1,"gain":0,"available":true}])"));
    NodeFactory::instance()->receivedNode(m_kitchen->announcement());
    NodeFactory::instance()->receivedNode(m_den->announcement());
    // Both rooms must be known before the tests start: inputsWithoutRoomNode() counts one input
    // from each.
    QTRY_COMPARE_WITH_TIMEOUT(m_discovery->rooms().size(), 2, WAIT_MS);
    m_kitchenNode = NodeFactory::instance()->getNode(QUuid(m_kitchen->uuid()));
    m_denNode = NodeFactory::instance()->getNode(QUuid(m_den->uuid()));
    QVERIFY(m_kitchenNode && m_denNode);
    // The revision is the last part of the "2.3.20000" given above. It arrives some time after the
    // announcement, so the tests start only once it is known.
    QTRY_COMPARE_WITH_TIMEOUT(m_kitchenNode->softwareRevision(), 20000, WAIT_MS);
}

void TestRadioStations::init()
{
    // Drops the answers and the recorded requests of the test before, so the set() calls have to
    // come after it.
    m_tuneIn.reset();
    m_tuneIn.plain->set("/Browse.ashx?serial=" + ANN_SERIAL, answer(ANN_PRESETS));
    m_tuneIn.plain->set("/Browse.ashx?serial=" + CY_SERIAL, answer(CY_PRESETS));
    m_tuneIn.plain->set("/Browse.ashx?id=f1", answer(ANN_FOLDER));
    m_tuneIn.secure->set("/Account.ashx?c=query", opmlStatus(200));
    // The tests count calls from zero, so those of the test before must go. The inputs set in
    // initTestCase() are still expected afterwards.
    m_kitchen->clear();
    m_den->clear();
    m_pieces.asked.clear();
    // A new controller for each test, so that no chosen user or open page is carried over;
    // database, discovery and nodes are shared.
    m_controller = std::make_unique<DCController>();
    m_controller->setDiscovery(m_discovery);
    m_controller->setDatabase(m_db.get());
    m_controller->setMaster(m_master);
    // Den stays out of the room, so a call that arrives there has gone to the wrong player.
    m_controller->room()->setNodes({m_kitchenNode});
}

void TestRadioStations::cleanup()
{
    m_controller.reset();
    // Finishes the deletions that the controller put off, before the next init() builds another
    // one on the same nodes and database.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestRadioStations::cleanupTestCase()
{
    // m_pieces is a member of this object, so the global pointer to it must not outlive it.
    ShellPieces::setInstance(nullptr);
    m_master.clear();
    m_kitchenNode.clear();
    m_denNode.clear();
    m_masterStandIn.reset();
    m_db.reset();
}

RadioStationsController* TestRadioStations::showStations()
{
    m_controller->showRadioStations();
    return qobject_cast<RadioStationsController*>(m_controller->currentViewController());
}

void TestRadioStations::select(int user)
{
    // The QTRY checks below return from this helper alone: after a timeout the failure is
    // recorded, but the calling test goes on.
    QSignalSpy tested(m_controller.get(), &DCController::tuneInSignInCompleted);
    // From another user, so that the change to user is one.
    m_controller->switchUser(user == 5 ? 9 : 5);
    QTRY_VERIFY_WITH_TIMEOUT(!tested.isEmpty(), WAIT_MS);
    // The first link test has to be finished and its signal thrown away, or it would be taken for
    // the answer to the second switch. select(7) goes to user 5, waits, then goes to 7 and waits
    // again; neither 5 nor 9 has a serial.
    tested.clear();
    m_controller->switchUser(user);
    QTRY_VERIFY_WITH_TIMEOUT(!tested.isEmpty(), WAIT_MS);
}

// With all users selected: one presets request for each user's serial, the
// stations of both accounts (a link inside followed), and no deleting.
void TestRadioStations::allUsersPresets()
{
    select(0);
    // Starts the record afresh, so that the requests counted below are those of the page and not
    // of the switch. The reset drops the answers too, hence the three repeated set() calls.
    m_tuneIn.reset();
    m_tuneIn.plain->set("/Browse.ashx?serial=" + ANN_SERIAL, answer(ANN_PRESETS));
    m_tuneIn.plain->set("/Browse.ashx?serial=" + CY_SERIAL, answer(CY_PRESETS));
    m_tuneIn.plain->set("/Browse.ashx?id=f1", answer(ANN_FOLDER));
    RadioStationsController* stations = showStations();
    QVERIFY(stations);
    // Bo has TuneIn data without a serial and Di has no data, so two of the four users are left.
    QCOMPARE(stations->allUserSerials(), QStringList({ANN_SERIAL, CY_SERIAL}));
    QCOMPARE(stations->enabledViews(), 9);
    QCOMPARE(stations->defaultView(), 3);
    QCOMPARE(stations->viewFlags(), 1);
    QCOMPARE(m_controller->viewMode(), int(DCController::GridMode));
    // The test takes ownership of the footer it asked for.
    std::unique_ptr<QWidget> footer(stations->createFooterWidget());
    QVERIFY(qobject_cast<TuneInFooterWidget*>(footer.get()));

    QTRY_COMPARE_WITH_TIMEOUT(stationNames(stations->model()),
                              QStringList({"Ann One", "Ann Three", "Ann Two", "Cy One"}), WAIT_MS);
    QStringList asked = presetRequests();
    // The two accounts may be asked in either order.
    asked.sort();
    QCOMPARE(asked, QStringList({ANN_SERIAL, CY_SERIAL}));
    // Only Ann's presets hold the link, so the folder is fetched once.
    QCOMPARE(m_tuneIn.plain->paths().filter("id=f1").size(), 1);
    const QModelIndex first = stations->model()->index(0, 0);
    QVERIFY(!stations->canDeleteIndex(first));
}

// One user: the current serial's presets, built again once the user's link
// test has answered.
void TestRadioStations::oneUserPresets()
{
    select(7);
    RadioStationsController* stations = showStations();
    QTRY_COMPARE_WITH_TIMEOUT(stationNames(stations->model()), QStringList({"Cy One"}), WAIT_MS);
    // One request in all: neither the detour of select() nor the page itself asked with another
    // serial.
    QCOMPARE(presetRequests(), QStringList({CY_SERIAL}));
    // The same question gets "no" in allUsersPresets(), where the stations of several accounts are
    // mixed.
    QVERIFY(stations->canDeleteIndex(stations->model()->index(0, 0)));

    // Watches the old model: it must be destroyed and not merely refilled when the user changes
    // while the page is open.
    QPointer<TuneInBrowseModel> before = stations->presetsModel();
    QSignalSpy tested(m_controller.get(), &DCController::tuneInSignInCompleted);
    m_controller->switchUser(3);
    QTRY_VERIFY_WITH_TIMEOUT(!tested.isEmpty(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(stationNames(stations->model()),
                              QStringList({"Ann One", "Ann Three", "Ann Two"}), WAIT_MS);
    // By now the new stations are listed, so the old model has had its time to go.
    QVERIFY(!before);
    // The last list asked with Ann's serial, after her link test.
    QCOMPARE(presetRequests().last(), ANN_SERIAL);
}

// Deleting two stations asks once, naming the first; "No" changes nothing,
// "Yes" removes both presets and the rows go at once.
void TestRadioStations::deletingStations()
{
    select(3);
    RadioStationsController* stations = showStations();
    QAbstractItemModel* model = stations->model();
    // Three rows mean that the folder's station has arrived as well; the row numbers used below
    // depend on it.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, WAIT_MS);
    // Sorted by name: Ann One, Ann Three, Ann Two.
    const QModelIndexList chosen {model->index(0, 0), model->index(2, 0)};

    m_pieces.reply = QMessageBox::No;
    QVERIFY(!stations->confirmDelete(chosen));
    QCOMPARE(m_pieces.asked.size(), 1);
    // Two rows are chosen, so the text names the first and counts the other as "1 more". With a
    // single row, further down, there is no such ending.
    QCOMPARE(m_pieces.asked.first(),
             QStringList({"Confirm delete saved radio stations",
                          "Are you sure you wish to delete 'Ann One'? (and 1 more)"}));
    QCOMPARE(m_pieces.lastParent, static_cast<QWidget*>(m_controller->widget()));
    QCOMPARE(m_pieces.lastButtons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(m_pieces.lastDefault, QMessageBox::NoButton);
    QCOMPARE(model->rowCount(), 3);

    m_pieces.reply = QMessageBox::Yes;
    // Confirming deletes nothing by itself: "Ann Three" gets a "Yes" here and is still the one row
    // left at the end.
    QVERIFY(stations->confirmDelete({model->index(1, 0)}));
    QCOMPARE(m_pieces.asked.last().at(1), QStringLiteral("Are you sure you wish to delete 'Ann Three'?"));
    // As the shell deletes: the highest row first.
    stations->deleteIndex(chosen.at(1));
    // These are plain indexes that do not follow their rows. Removing row 2 first leaves row 0
    // where it was; the other way round, the second index would be out of date.
    stations->deleteIndex(chosen.at(0));
    // Compared without waiting, as the rows must not depend on the answer from TuneIn; the
    // commands themselves are waited for below.
    QCOMPARE(stationNames(model), QStringList({"Ann Three"}));
    // Runs anew at each poll, and sorts because the two commands may arrive in either order.
    const auto removals = [this] {
        QStringList commands = m_tuneIn.accountCommands().filter("remove");
        commands.sort();
        return commands;
    };
    QTRY_COMPARE_WITH_TIMEOUT(removals(), QStringList({"remove:a1", "remove:a2"}), WAIT_MS);
}

// A station plays in the room with an empty "streamData".
void TestRadioStations::playingStation()
{
    select(7);
    RadioStationsController* stations = showStations();
    QTRY_COMPARE_WITH_TIMEOUT(stations->model()->rowCount(), 1, WAIT_MS);
    // Emits the view's own signal, so the connection from the grid to the page is tested along
    // with the playing.
    emit m_controller->gridView()->doubleClicked(stations->model()->index(0, 0));
    const QList<QJsonObject> calls = waitForCalls(*m_kitchen, "loadStreamFromJSON", 1);
    QCOMPARE(calls.size(), 1);
    // Whole objects are compared, so an extra key would fail as well as a missing one. "uuid" is
    // the station's guide_id and "serial" that of the selected user.
    QCOMPARE(calls.first().value("params").toArray().at(0).toObject(),
             QJsonObject({{"type", "TuneIn"}, {"uuid", "c1"}, {"name", "Cy One"},
                          {"serial", CY_SERIAL}, {"streamData", QJsonObject()}}));
}

// A list replaced while a link inside it is still being fetched is gone
// with its answers: the late answer changes nothing, the new list holds
// each station once.
void TestRadioStations::replacedListDropsLateAnswers()
{
    select(3);
    // Holds the folder's answer back for four seconds, long enough to replace the list in between.
    // No page is open yet, so the link has not been asked for with the quick answer.
    m_tuneIn.plain->set("/Browse.ashx?id=f1", "DELAY 4000 " + answer(ANN_FOLDER));
    RadioStationsController* stations = showStations();
    // Just the two stations that stand directly in the presets; the third waits behind the delayed
    // link.
    QTRY_COMPARE_WITH_TIMEOUT(stations->model()->rowCount(), 2, WAIT_MS);
    // The request for the link must be on its way before the list is replaced, or there would be
    // no late answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_tuneIn.plain->paths().filter("id=f1").size(), 1, WAIT_MS);
    QPointer<TuneInBrowseModel> replaced = stations->presetsModel();
    // Emits the signal by name. Sender and caller are on the same thread, so the receivers have
    // run by the time this returns, and the next line can check at once that the old model is
    // gone.
    QMetaObject::invokeMethod(m_controller.get(), "tuneInSignInCompleted", Q_ARG(bool, true));
    QVERIFY(!replaced);
    QTRY_COMPARE_WITH_TIMEOUT(stationNames(stations->model()),
                              QStringList({"Ann One", "Ann Three", "Ann Two"}), WAIT_MS);
    // One request from the old list and one from the new.
    QTRY_COMPARE_WITH_TIMEOUT(m_tuneIn.plain->paths().filter("id=f1").size(), 2, WAIT_MS);
    // Checked once more after both requests: an answer meant for the old list would make "Ann
    // Three" appear twice.
    QCOMPARE(stationNames(stations->model()), QStringList({"Ann One", "Ann Three", "Ann Two"}));
}

// The room's player's inputs: an available one switches that player, and
// only it, to the input.
void TestRadioStations::inputsOfTheRoom()
{
    m_controller->showInputs();
    auto* inputs = qobject_cast<InputSourcesController*>(m_controller->currentViewController());
    QVERIFY(inputs);
    QCOMPARE(inputs->enabledViews(), 1);
    QCOMPARE(inputs->defaultView(), 0);
    QAbstractItemModel* model = inputs->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, WAIT_MS);
    const QModelIndex front = model->index(0, 0);
    QCOMPARE(front.data(ItemRoles::FirstLineRole).toString(), QStringLiteral("Kitchen front"));
    inputs->onDoubleClicked(front);
    const QList<QJsonObject> calls = waitForCalls(*m_kitchen, "playInput", 1);
    QCOMPARE(calls.size(), 1);
    // The call names the player first and then the input, which is the "A" given to Kitchen in
    // initTestCase().
    QCOMPARE(calls.first().value("params").toArray(),
             QJsonArray({m_kitchenNode->id().toString(), "A"}));
    QVERIFY(m_den->rpcCalls("playInput").isEmpty());

    // The room's player changes: its inputs are listed.
    m_controller->room()->setNodes({m_denNode});
    // One combined condition, as the row must exist before its text is read and both must hold
    // together. The model pointer is from before the change, so the same model has to be filled
    // again.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount() == 1
                                  && model->index(0, 0).data(ItemRoles::FirstLineRole).toString()
                                         == QLatin1String("Den front"),
                              true, WAIT_MS);
}

// A room without a player lists the inputs of every room.
void TestRadioStations::inputsWithoutRoomNode()
{
    // Emptied before the page is opened, so the list is built without a player from the start.
    m_controller->room()->setNodes({});
    m_controller->showInputs();
    QAbstractItemModel* model = m_controller->currentViewController()->model();
    // One input from Kitchen and one from Den, although neither is in the room.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, WAIT_MS);
}

// An input that is not available plays nothing; one whose player is not
// known only says so.
void TestRadioStations::inputRowsThatPlayNothing()
{
    m_controller->showInputs();
    DCViewController* inputs = m_controller->currentViewController();
    QStandardItemModel rows;
    auto* unavailable = new QStandardItem("Kitchen rear");
    unavailable->setData("R", ItemRoles::IdRole);
    unavailable->setData(m_kitchenNode->id().toString(), ItemRoles::RoomNodeRole);
    unavailable->setData(false, ItemRoles::AvailableRole);
    const QString goneRoom = QStringLiteral("{5f0c2c9e-7d1b-4b1a-8a3e-0c6f4d9b2e11}");
    auto* unknown = new QStandardItem("Elsewhere");
    unknown->setData("E", ItemRoles::IdRole);
    unknown->setData(goneRoom, ItemRoles::RoomNodeRole);
    unknown->setData(true, ItemRoles::AvailableRole);
    auto* known = new QStandardItem("Kitchen front");
    known->setData("A", ItemRoles::IdRole);
    known->setData(m_kitchenNode->id().toString(), ItemRoles::RoomNodeRole);
    known->setData(true, ItemRoles::AvailableRole);
    rows.appendRow(unavailable);
    rows.appendRow(unknown);
    rows.appendRow(known);

    inputs->onPlay(rows.index(0, 0));
    // Doubles as a check, since QtTest fails the test if the expected message is not written. The
    // quotes around the id are part of the text to be matched.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("playIndex: couldn't resolve room: \"%1\"").arg(goneRoom)));
    inputs->onPlay(rows.index(1, 0));
    // Sent last on the same connection: once it arrives, nothing came before.
    inputs->onPlay(rows.index(2, 0));
    const QList<QJsonObject> calls = waitForCalls(*m_kitchen, "playInput", 1);
    QCOMPARE(calls.size(), 1);
    // The second parameter is the input's id: "A" is from the last row, so neither "R" nor "E" was
    // sent before it.
    QCOMPARE(calls.first().value("params").toArray().at(1).toString(), QStringLiteral("A"));
}

// The moc output follows because the test class and its slots are declared in this source file.
ORVANE_GUI_TEST_MAIN(TestRadioStations)
#include "tst_radiostations.moc"
