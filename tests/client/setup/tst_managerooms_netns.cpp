#include "TestMain.h"
#include "TestNetwork.h"

#include "../model/UserStandIn.h"

#include "Discovery.h"
#include "GainEdit.h"
#include "GainItemDelegate.h"
#include "ItemRoles.h"
#include "ListViewComboBox.h"
#include "LogCapture.h"
#include "ManageRoomsDialog.h"
#include "Node.h"
#include "NodeFactory.h"
#include "SetupRoomsModel.h"
#include "Settings.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// An upper limit, not a pause: the waits that use it poll and go on as soon as their condition
// holds.
const int ROOMS_WAIT_MS = 20000;

// One stand-in player and what the test knows of it.
struct SetupRoom
{
    QString name;
    QString host;
    QString version;
    // Null until initTestCase() has started the player. uuid() and node() dereference it, so
    // neither may be called before that, nor when there is no test network.
    std::unique_ptr<StandIn> standIn;

    QString uuid() const { return standIn->uuid(); }
    // Looked up anew on each call and not kept, because the factory may not know the player yet;
    // initTestCase() checks for null while it waits.
    QSharedPointer<Node> node() const { return NodeFactory::instance()->getNode(QUuid(uuid())); }
};

// The line inputs a stand-in lists: the front ("B") and rear ("A") inputs.
QString setupInputs(const QString& front, double frontGain, const QString& rear, double rearGain)
{
    // The ids decide where an input appears: "B" fills columns 1 and 2 of the model and "A"
    // columns 3 and 4. Compact JSON has no line breaks, so the list can follow "inputs " in one
    // line of command text.
    QJsonArray list;
    list.append(QJsonObject {{"id", "B"}, {"name", front}, {"gain", frontGain}, {"type", 1},
                             {"available", true}});
    list.append(QJsonObject {{"id", "A"}, {"name", rear}, {"gain", rearGain}, {"type", 0},
                             {"available", true}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Counts the answers to its calls.
class SetupEchoReceiver : public QObject
{
    Q_OBJECT
public:
    int answers = 0;
public slots:
    // settle() names this slot as text in its call, so renaming it here means changing that string
    // too; the compiler will not notice a mismatch.
    void echoed(QVariant) { ++answers; }
};

// Takes the place of the real keyboard state when handed to
// ManageRoomsDialog::setModifiersQuery(), so the page sees Alt as held without a key press.
Qt::KeyboardModifiers setupAltHeld()
{
    return Qt::AltModifier;
}

}

// The room setup model and page with the client's discovery on h1 and two
// stand-in players: "Den", the master, at software revision 18251 on h2, and
// "Hall" at 18252 with digital output on h3.
class TestManageRoomsOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelRowsAndHeaders();
    void modelRenames();
    void modelWithoutDiscovery();
    void modelFollowsNodesAndInputs();
    void delegateEditsGain();

    void outputChoiceByRevision();
    void viewingSendsNothing();
    void nameEdits();
    void commitSendsPendingInputName();
    void switchingRooms();
    void lateAnswerOfRoomLeft();
    void inputSourcesChangedNotification();
    void hardwareLabels_data();
    void hardwareLabels();
    void noRooms();

private:
    // The page on discovery, once the first room's inputs are shown.
    std::unique_ptr<ManageRoomsDialog> openPage();
    // Selects a room in the page's list and waits for its inputs.
    void selectRoom(ManageRoomsDialog* page, SetupRoom& room, const QString& frontName);
    // Once it returns, every answer the room sent before has been taken
    // and every call sent to the room because of them has arrived.
    void settle(SetupRoom& room);
    // The room's calls of a method from the event at index from on.
    QList<QJsonObject> calls(SetupRoom& room, const QString& method, int from = 0)
    {
        // Reads the record as it stands and does not wait. To show that a call was not made, run
        // settle() on the room first; for a call that is expected, use waitForCall().
        return OrvaneTest::rpcCalls(*room.standIn, method, from);
    }
    // Waits up to ten seconds for the call. The index should be taken from events().size() before
    // the action under test, or be 0 when no earlier call of that method can be in the record.
    QJsonObject waitForCall(SetupRoom& room, const QString& method, int from);
    QJsonObject waitForDone(SetupRoom& room, const QString& command, int from);

    TestNetwork m_net;
    QTemporaryDir m_dir;
    // One instance for the whole run. Models and pages receive the bare pointer, so each of them
    // has to be gone before this is reset; the tests keep theirs local.
    std::unique_ptr<Discovery> m_discovery;
    SetupRoom m_den {"Den", "h2", "2.3.18251", nullptr};
    SetupRoom m_hall {"Hall", "h3", "2.3.18252", nullptr};
};

void TestManageRoomsOnNetwork::initTestCase()
{
    // QSKIP in initTestCase() makes Qt Test pass over the test functions as well, so none of them
    // has to look for the network itself.
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
    // Comes before Discovery is created, so that what it reads from the settings comes from this
    // temporary file, with UPnP off, and not from the user's own.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);

    // Both players report the same hardware data. hardwareLabels() expects these bytes back as
    // pairs joined by colons: 0a0b becomes "0a:0b".
    const QString info = QStringLiteral(R"({"mac": {"__datastream": "%1"}, "hardware-id": {"__datastream": "%2"}})")
                             .arg(UserStandIn::datastreamHex(QByteArray::fromHex("001a2b3c4d5e")),
                                  UserStandIn::datastreamHex(QByteArray::fromHex("0a0b")));
    for (SetupRoom* room : {&m_den, &m_hall}) {
        QStringList arguments {"--name", room->name, "--software-version", room->version,
                               "--info", info, "--interval", "1000", "--quiet"};
        // The two roles are what later tests look for: the master is listed as "Den (Master)", and
        // the hall's digital output is what outputChoiceByRevision() expects to find as "Digital".
        if (room == &m_den)
            arguments << "--master";
        else
            arguments << "--digital-out" << "true";
        room->standIn.reset(new StandIn(m_net, room->host, arguments));
        QVERIFY(room->standIn->isReady());
    }
    m_discovery.reset(new Discovery(nullptr));
    QVERIFY(m_discovery->init());
    // The tests compare row counts and names straight after setDiscovery(), without waiting, so
    // both rooms must be known here, each with a node that already carries its name.
    for (SetupRoom* room : {&m_den, &m_hall}) {
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->rooms().contains(QUuid(room->uuid())), ROOMS_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(room->node() && room->node()->name() == room->name, ROOMS_WAIT_MS);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->master() == m_den.node(), ROOMS_WAIT_MS);
}

void TestManageRoomsOnNetwork::init()
{
    if (!m_net.isValid())
        return;
    // Sent before every test because some of them change the lists. The gains are chosen for the
    // page's presets: 6.0 is "iPod", 12.0 is "TV", 0.0 is "Hi-fi", and 3.0 matches none of them.
    m_den.standIn->command("inputs " + setupInputs("Den Front", 3.0, "Den Rear", 6.0));
    m_hall.standIn->command("inputs " + setupInputs("Hall Front", 12.0, "Hall Rear", 0.0));
    for (SetupRoom* room : {&m_den, &m_hall}) {
        QVERIFY(!room->standIn->waitFor("done", [](const QJsonObject& e) {
                                  return e.value("command") == "inputs";
                              }).isEmpty());
        // What the last test sent is in before the record starts again.
        settle(*room);
        // Cleared last, after the inputs command and the echoes of settle() have been recorded, so
        // that index 0 is the start of the test proper.
        room->standIn->clear();
    }
}

void TestManageRoomsOnNetwork::cleanup()
{
    // The query is static and would outlive the test that set it. The "no Alt" row of
    // hardwareLabels() runs right after the "Alt held" row and depends on this reset.
    ManageRoomsDialog::setModifiersQuery(nullptr);
    if (!m_net.isValid())
        return;
    // Undoes the delays of lateAnswerOfRoomLeft() even when that test fails half way, since Qt
    // Test runs cleanup() regardless. Otherwise each later settle() on this player would take two
    // seconds or more.
    m_den.standIn->command("delay listInputs 0");
    m_den.standIn->command("delay echo 0");
}

QJsonObject TestManageRoomsOnNetwork::waitForDone(SetupRoom& room, const QString& command, int from)
{
    // Matches the command word only, not its arguments: "delay listInputs 1500" and "delay echo
    // 2000" both count as "delay" and can be told apart only by where they stand in the record.
    return room.standIn->waitFor(
        "done", [&](const QJsonObject& e) { return e.value("command") == command; }, 10000, from);
}

void TestManageRoomsOnNetwork::settle(SetupRoom& room)
{
    // Works in two rounds and relies on calls and answers of one room keeping their order. The
    // answer to the first echo comes behind all earlier answers, so those have been handled; the
    // second echo is sent behind whatever calls they caused, so its arrival shows that these have
    // arrived too.
    SetupEchoReceiver receiver;
    room.node()->callWithCallback("echo", {"answered"}, &receiver, "echoed");
    QTRY_COMPARE_WITH_TIMEOUT(receiver.answers, 1, 10000);
    // Taken only after the first echo was answered, so that the wait below is for the second one.
    const int from = room.standIn->events().size();
    room.node()->call("echo", {"settled"});
    // A failing check in this helper leaves only the helper. The test is marked as failed, but its
    // caller carries on with the next line.
    QVERIFY(!room.standIn
                 ->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "echo"; },
                           10000, from)
                 .isEmpty());
}

QJsonObject TestManageRoomsOnNetwork::waitForCall(SetupRoom& room, const QString& method, int from)
{
    return room.standIn->waitFor(
        "rpc", [&](const QJsonObject& e) { return e.value("method") == method; }, 10000, from);
}

// --- the model

void TestManageRoomsOnNetwork::modelRowsAndHeaders()
{
    SetupRoomsModel model;
    // Attached while the model is still empty, so the rows that setDiscovery() brings in are
    // checked for consistency as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDiscovery(m_discovery.get());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 5);

    const int den = model.rowForRoom(m_den.uuid());
    const int hall = model.rowForRoom(m_hall.uuid());
    QVERIFY(den >= 0 && hall >= 0 && den != hall);
    // An unknown id and text that is no uuid at all give the same result, -1, so callers need not
    // check the text first.
    QCOMPARE(model.rowForRoom(QUuid::createUuid().toString()), -1);
    QCOMPARE(model.rowForRoom("not a uuid"), -1);

    QCOMPARE(model.index(den, 0).data().toString(), QString("Den (Master)"));
    // The edit role leaves out the "(Master)" suffix; an editor filled with the display text would
    // make the suffix part of the new name.
    QCOMPARE(model.index(den, 0).data(Qt::EditRole).toString(), QString("Den"));
    QCOMPARE(model.index(hall, 0).data().toString(), QString("Hall"));
    for (int column = 0; column < 5; ++column) {
        QCOMPARE(model.index(hall, column).data(ItemRoles::IdRole).toString(), m_hall.node()->id().toString());
        QCOMPARE(model.index(hall, column).data(ItemRoles::RoomNodeRole).toString(),
                 m_hall.node()->id().toString());
    }
    QVERIFY(!model.index(hall, 0).data(ItemRoles::ArtworkIdRole).isValid());

    // Columns 1 to 4 from the line inputs: front ("B"), then rear ("A").
    QTRY_COMPARE_WITH_TIMEOUT(model.index(den, 1).data().toString(), QString("Den Front"), ROOMS_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(model.index(hall, 3).data().toString(), QString("Hall Rear"), ROOMS_WAIT_MS);
    // A player's inputs come together as one list, so once one of its input names is shown, its
    // other cells can be compared without further waiting.
    QCOMPARE(model.index(den, 2).data(Qt::EditRole).toDouble(), 3.0);
    QCOMPARE(model.index(den, 2).data().toString(), QString("3.0 db"));
    QCOMPARE(model.index(den, 3).data().toString(), QString("Den Rear"));
    QCOMPARE(model.index(den, 4).data(Qt::EditRole).toDouble(), 6.0);
    QCOMPARE(model.index(hall, 1).data(Qt::EditRole).toString(), QString("Hall Front"));
    QCOMPARE(model.index(hall, 2).data(Qt::EditRole).toDouble(), 12.0);
    // Takes the node's id and the model's own column number, here 4 for the rear gain, in place of
    // a model index.
    QCOMPARE(model.inputModelData(m_hall.node()->id().toString(), 4, Qt::EditRole).toDouble(), 0.0);
    QVERIFY(!model.inputModelData(QUuid::createUuid().toString(), 1, Qt::DisplayRole).isValid());

    const QStringList titles {"Name", "Front Input Name", "Front Input Gain", "Rear Input Name",
                              "Rear Input Gain"};
    const QList<int> widths {300, 300, 100, 300, 100};
    for (int section = 0; section < 5; ++section) {
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), titles.at(section));
        QCOMPARE(model.headerData(section, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(),
                 widths.at(section));
        const QVariant hidden = model.headerData(section, Qt::Horizontal, ItemRoles::HeaderHiddenRole);
        // The type is checked as well because toBool() on an invalid QVariant is false too; the
        // model has to give a real false.
        QCOMPARE(hidden.userType(), int(QMetaType::Bool));
        QCOMPARE(hidden.toBool(), false);
        QVERIFY(!model.headerData(section, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(section, Qt::Vertical, ItemRoles::HeaderWidthRole).isValid());
    }
    QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(5, Qt::Horizontal, ItemRoles::HeaderWidthRole).isValid());
}

void TestManageRoomsOnNetwork::modelRenames()
{
    SetupRoomsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDiscovery(m_discovery.get());
    const QModelIndex den = model.index(model.rowForRoom(m_den.uuid()), 0);
    const QModelIndex hall = model.index(model.rowForRoom(m_hall.uuid()), 0);
    // Arriving inputs emit dataChanged themselves, so the hall's must be in before the spy starts
    // counting.
    QTRY_COMPARE_WITH_TIMEOUT(model.index(hall.row(), 1).data().toString(), QString("Hall Front"),
                              ROOMS_WAIT_MS);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The bare name of the master, unchanged: nothing is sent.
    QVERIFY(!model.setData(den, "Den"));
    // An empty name is refused, and so are a role other than the edit role and an index outside
    // the model; all of these return false and emit nothing.
    QVERIFY(!model.setData(den, ""));
    QVERIFY(!model.setData(hall, "Study", Qt::DisplayRole));
    QVERIFY(!model.setData(model.index(5, 0), "Study"));
    QCOMPARE(changed.size(), 0);
    // Both players are flushed before counting, as a rename still on its way would make the zero
    // below meaningless.
    settle(m_den);
    settle(m_hall);
    QCOMPARE(calls(m_den, "rename").size(), 0);
    QCOMPARE(calls(m_hall, "rename").size(), 0);

    // A new name: one "rename", and that cell changed only.
    changed.clear();
    // The cell is reported as changed at once, before the player has confirmed the name; both
    // corners of the range are the name cell.
    QVERIFY(model.setData(hall, "Study"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), hall);
    QCOMPARE(changed.at(0).at(1).toModelIndex(), hall);
    QCOMPARE(waitForCall(m_hall, "rename", 0).value("params").toArray(), QJsonArray {"Study"});
    // The master is flushed too, so that a rename sent to the wrong room would show up in its
    // count.
    settle(m_den);
    QCOMPARE(calls(m_den, "rename").size(), 0);
    QCOMPARE(calls(m_hall, "rename").size(), 1);
    // The player took the name; back to the test's own.
    QTRY_COMPARE_WITH_TIMEOUT(m_hall.node()->name(), QString("Study"), ROOMS_WAIT_MS);
    m_hall.standIn->command("name Hall");
    QTRY_COMPARE_WITH_TIMEOUT(m_hall.node()->name(), QString("Hall"), ROOMS_WAIT_MS);
}

void TestManageRoomsOnNetwork::modelWithoutDiscovery()
{
    SetupRoomsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
    // Null is accepted as a discovery and leaves the model empty, just as if none had been set.
    model.setDiscovery(nullptr);
    QCOMPARE(model.rowCount(), 0);

    // Editable only when asked.
    model.setDiscovery(m_discovery.get());
    QCOMPARE(model.rowCount(), 2);
    for (int column = 0; column < 5; ++column)
        QVERIFY(!model.flags(model.index(0, column)).testFlag(Qt::ItemIsEditable));
    // Compared as a whole, so a read-only cell has these two flags and no others.
    QCOMPARE(model.flags(model.index(1, 2)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    model.setEditable(true);
    for (int column = 0; column < 5; ++column)
        QVERIFY(model.flags(model.index(1, column)).testFlag(Qt::ItemIsEditable));
    model.setEditable(false);
    QVERIFY(!model.flags(model.index(1, 0)).testFlag(Qt::ItemIsEditable));
}

void TestManageRoomsOnNetwork::modelFollowsNodesAndInputs()
{
    SetupRoomsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDiscovery(m_discovery.get());
    const int hall = model.rowForRoom(m_hall.uuid());
    QTRY_COMPARE_WITH_TIMEOUT(model.index(hall, 1).data().toString(), QString("Hall Front"), ROOMS_WAIT_MS);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A node found later: its name cell only; an id that is no room: nothing.
    emit NodeFactory::instance()->foundNode(QUuid(m_hall.uuid()));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(hall, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(hall, 0));
    emit NodeFactory::instance()->foundNode(QUuid::createUuid());
    QCOMPARE(changed.size(), 1);

    // Input rows that belong to no row of ours emit nothing.
    QVERIFY(QMetaObject::invokeMethod(&model, "onInputModelRowsInserted",
                                      Q_ARG(QModelIndex, QModelIndex()), Q_ARG(int, 40), Q_ARG(int, 41)));
    QCOMPARE(changed.size(), 1);
    changed.clear();

    // The player's inputs changed: columns 1 to 4 of its row.
    m_hall.standIn->command("inputs " + setupInputs("Turntable", 12.0, "Hall Rear", 0.0));
    m_hall.standIn->command(QString("notify inputSourcesChanged [\"%1\"]").arg(m_hall.uuid()));
    QTRY_COMPARE_WITH_TIMEOUT(model.index(hall, 1).data().toString(), QString("Turntable"), ROOMS_WAIT_MS);
    QVERIFY(!changed.isEmpty());
    // One refresh may emit dataChanged several times; the number is left open, but each range must
    // run from column 1 to column 4 of the hall's row.
    for (const QList<QVariant>& cell : qAsConst(changed)) {
        QCOMPARE(cell.at(0).toModelIndex(), model.index(hall, 1));
        QCOMPARE(cell.at(1).toModelIndex(), model.index(hall, 4));
    }
}

void TestManageRoomsOnNetwork::delegateEditsGain()
{
    SetupRoomsModel model;
    model.setDiscovery(m_discovery.get());
    model.setEditable(true);
    const QModelIndex gain = model.index(model.rowForRoom(m_hall.uuid()), 2);
    QTRY_COMPARE_WITH_TIMEOUT(gain.data(Qt::EditRole).toDouble(), 12.0, ROOMS_WAIT_MS);

    GainItemDelegate delegate;
    QWidget parent;
    // Declared after its parent widget, so it is deleted first and leaves the parent's child list.
    // In the opposite order the parent would delete the editor and the unique_ptr would delete it
    // again.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), gain));
    auto* edit = qobject_cast<GainEdit*>(editor.get());
    QVERIFY(edit);
    QCOMPARE(edit->parentWidget(), &parent);
    QCOMPARE(edit->focusPolicy(), Qt::StrongFocus);
    // isVisible() would be false here in any case because the parent is never shown; isHidden()
    // tells the editor's own state.
    QVERIFY(!edit->isHidden());
    // 16 dB at most, in steps of 0.5 dB.
    for (const auto& [set, shown] : {std::pair {20.0, 16.0}, {16.0, 16.0}, {6.3, 6.0}, {0.5, 0.5}}) {
        edit->setValue(set);
        QCOMPARE(edit->value(), shown);
    }
    delegate.setEditorData(edit, gain);
    QCOMPARE(edit->value(), 12.0);
    // An invalid index sets the editor to 0.0, so the 12.0 from the cell before does not stay in
    // it.
    delegate.setEditorData(edit, QModelIndex());
    QCOMPARE(edit->value(), 0.0);

    edit->setValue(6.0);
    // The value passes from the delegate through the model to the player. Column 2 is the front
    // gain, hence the "B" in the call.
    delegate.setModelData(edit, &model, gain);
    const QJsonObject call = waitForCall(m_hall, "adjustInputGain", 0);
    QCOMPARE(call.value("params").toArray().at(0).toString(), QString("B"));
    QCOMPARE(call.value("params").toArray().at(1).toDouble(), 6.0);
}

// --- the page

std::unique_ptr<ManageRoomsDialog> TestManageRoomsOnNetwork::openPage()
{
    auto page = std::make_unique<ManageRoomsDialog>(m_discovery.get());
    page->show();
    auto* front = page->findChild<QLineEdit*>("frontInputName");
    // "Den (Master)" sorts first; the list's model has every room's inputs.
    QAbstractItemModel* rooms = page->findChild<QListView*>("roomList")->model();
    // The QTRY macros return without a value and cannot be used in a function that returns a
    // pointer, so a timeout is reported as nullptr and each caller checks for it.
    const bool shown = QTest::qWaitFor(
        [&] {
            return front->text() == "Den Front" && rooms->rowCount() == 2
                && !rooms->index(0, 1).data().toString().isEmpty()
                && !rooms->index(1, 1).data().toString().isEmpty();
        },
        ROOMS_WAIT_MS);
    if (!shown)
        return nullptr;
    // Whatever the page sends on opening has arrived after this, so it cannot turn up in the
    // middle of a test that counts calls.
    settle(m_den);
    settle(m_hall);
    return page;
}

void TestManageRoomsOnNetwork::selectRoom(ManageRoomsDialog* page, SetupRoom& room,
                                          const QString& frontName)
{
    auto* list = page->findChild<QListView*>("roomList");
    QAbstractItemModel* rooms = list->model();
    // The row is searched by node id because the page's list is sorted and its row numbers need
    // not be those of the source model.
    const QModelIndexList found = rooms->match(rooms->index(0, 0), ItemRoles::IdRole,
                                               room.node()->id().toString(), 1, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    list->setCurrentIndex(found.first());
    // The new text is the sign that the room's answer has been shown. This works only if the name
    // differs from the one shown before; with equal names the wait would end at once.
    QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QLineEdit*>("frontInputName")->text(), frontName,
                              ROOMS_WAIT_MS);
}

void TestManageRoomsOnNetwork::outputChoiceByRevision()
{
    const std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    auto* title = page->findChild<QLabel*>("outputConfigTitle");
    auto* output = page->findChild<ListViewComboBox*>("outputConfigCombo");
    QCOMPARE(output->count(), 2);
    QCOMPARE(output->itemText(0), QString("Analogue"));
    QCOMPARE(output->itemData(1).toInt(), 1);

    // 18251: no output choice, and nobody asks.
    QVERIFY(output->isHidden());
    QVERIFY(title->isHidden());
    settle(m_den);
    QCOMPARE(calls(m_den, "isDigitalOutEnabled").size(), 0);

    // 18252: asked, and the reported 1 is "Digital".
    selectRoom(page.get(), m_hall, "Hall Front");
    QVERIFY(!output->isHidden());
    QVERIFY(!title->isHidden());
    // Needs a wait although the combo is already visible: the selected entry depends on the
    // player's answer to "isDigitalOutEnabled".
    QTRY_COMPARE_WITH_TIMEOUT(output->currentText(), QString("Digital"), ROOMS_WAIT_MS);
    QCOMPARE(calls(m_hall, "isDigitalOutEnabled").size(), 1);

    // The user picks "Analogue".
    QTest::keyClick(output, Qt::Key_Up);
    QCOMPARE(output->currentText(), QString("Analogue"));
    const QJsonObject call = waitForCall(m_hall, "enableDigitalOut", 0);
    QCOMPARE(call.value("params").toArray(), QJsonArray {false});
    settle(m_hall);
    QCOMPARE(calls(m_hall, "enableDigitalOut").size(), 1);
    // Back to digital for the other tests.
    m_hall.standIn->command("digital-out true");
}

void TestManageRoomsOnNetwork::viewingSendsNothing()
{
    // The master identifies itself already; its front gain, 3.0 dB, is no
    // preset.
    QJsonObject identifying {{"name", "Den"}, {"id", m_den.uuid()}, {"version", m_den.version},
                             {"hardware-version", "1"}, {"is-identifying", true}};
    m_den.standIn->command("notify nodeInfoChanged ["
                           + QString::fromUtf8(QJsonDocument(identifying).toJson(QJsonDocument::Compact)) + "]");
    QTRY_VERIFY_WITH_TIMEOUT(m_den.node()->infoData("is-identifying").toBool(), ROOMS_WAIT_MS);

    const std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    auto* front = page->findChild<ListViewComboBox*>("frontGainCombo");
    auto* rear = page->findChild<ListViewComboBox*>("rearGainCombo");
    QCOMPARE(front->count(), 6);
    const QStringList presets {"Hi-fi", "iMac", "iPod", "+10.5dB", "TV", "+16db"};
    const QList<double> gains {0.0, 2.0, 6.0, 10.5, 12.0, 16.0};
    // The two lists run in parallel, the label and the gain of a preset sharing an index. Labels
    // are read from the front combo and values from the rear one, so both are covered.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(front->itemText(i), presets.at(i));
        QCOMPARE(rear->itemData(i).toDouble(), gains.at(i));
    }
    QCOMPARE(front->property("input").toString(), QString("B"));
    QCOMPARE(rear->property("input").toString(), QString("A"));
    QVERIFY(front->isEnabled());
    // The front gain of 3.0 is in no preset and falls back to index 0, while the rear gain of 6.0
    // is found at index 2.
    QCOMPARE(front->currentText(), QString("Hi-fi"));
    QCOMPARE(rear->currentText(), QString("iPod"));
    QVERIFY(page->findChild<QCheckBox*>("identifyCheck")->isChecked());
    QCOMPARE(page->findChild<QLineEdit*>("nameEdit")->text(), QString("Den"));

    // A refresh of the inputs shows them again; still nothing is sent.
    const int from = m_den.standIn->events().size();
    m_den.standIn->command(QString("notify inputSourcesChanged [\"%1\"]").arg(m_den.uuid()));
    // Makes sure the refresh has really begun; settle() alone could finish without one, and the
    // counts below would prove nothing.
    QVERIFY(!waitForCall(m_den, "listInputs", from).isEmpty());
    settle(m_den);
    QCOMPARE(calls(m_den, "adjustInputGain").size(), 0);
    QCOMPARE(calls(m_den, "setIdentifyMode").size(), 0);

    // The user's own choices do go out.
    front->setCurrentIndex(4);
    QCOMPARE(waitForCall(m_den, "adjustInputGain", 0).value("params").toArray(),
             (QJsonArray {"B", 12.0}));
    page->findChild<QCheckBox*>("identifyCheck")->setChecked(false);
    QCOMPARE(waitForCall(m_den, "setIdentifyMode", 0).value("params").toArray(), QJsonArray {false});
}

void TestManageRoomsOnNetwork::nameEdits()
{
    const std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    auto* name = page->findChild<QLineEdit*>("nameEdit");
    auto* front = page->findChild<QLineEdit*>("frontInputName");
    QCOMPARE(name->maxLength(), 64);

    // Return without a change still renames, with the same name.
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(waitForCall(m_den, "rename", 0).value("params").toArray(), QJsonArray {"Den"});

    // Emptied names revert and send nothing.
    name->clear();
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(name->text(), QString("Den"));
    front->clear();
    QTest::keyClick(front, Qt::Key_Return);
    QCOMPARE(front->text(), QString("Den Front"));
    settle(m_den);
    // The one call is that of the unchanged name above; the emptied field added none.
    QCOMPARE(calls(m_den, "rename").size(), 1);
    QCOMPARE(calls(m_den, "renameInput").size(), 0);

    // An input renamed.
    front->setText("Turntable");
    QTest::keyClick(front, Qt::Key_Return);
    QCOMPARE(waitForCall(m_den, "renameInput", 0).value("params").toArray(),
             (QJsonArray {"B", "Turntable"}));
}

void TestManageRoomsOnNetwork::commitSendsPendingInputName()
{
    const std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    // A widget gets the keyboard focus only in an active window, so the page has to be activated
    // before the field can take it.
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    auto* rear = page->findChild<QLineEdit*>("rearInputName");
    rear->setFocus();
    QTRY_VERIFY(rear->hasFocus());
    rear->selectAll();
    QTest::keyClicks(rear, "Tape deck");
    // Shows that typing alone sends nothing; the new text waits in the field until commit().
    settle(m_den);
    QCOMPARE(calls(m_den, "renameInput").size(), 0);

    page->commit();
    QVERIFY(!rear->hasFocus());
    QCOMPARE(waitForCall(m_den, "renameInput", 0).value("params").toArray(),
             (QJsonArray {"A", "Tape deck"}));
}

void TestManageRoomsOnNetwork::switchingRooms()
{
    std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    // Each player keeps its own record, so each needs its own index, taken before the switch.
    const int denFrom = m_den.standIn->events().size();
    const int hallFrom = m_hall.standIn->events().size();
    selectRoom(page.get(), m_hall, "Hall Front");

    // The room left stops identifying as the next is asked for its inputs.
    // Both calls leave in the same turn of our event loop on two
    // connections, so the stand-ins' clock cannot order them to the
    // millisecond; it does show that the room left was told before the next
    // room's answer had been taken and acted on (the echo below follows it).
    const QJsonObject off = waitForCall(m_den, "setIdentifyMode", denFrom);
    QCOMPARE(off.value("params").toArray(), QJsonArray {false});
    // No wait is needed: selectRoom() has returned, so the hall's inputs have been asked for and
    // shown.
    QVERIFY(!calls(m_hall, "listInputs", hallFrom).isEmpty());
    const int echoFrom = m_hall.standIn->events().size();
    settle(m_hall);
    const QJsonObject after = waitForCall(m_hall, "echo", echoFrom);
    QVERIFY2(off.value("t").toDouble() <= after.value("t").toDouble(),
             "\"setIdentifyMode\" reached the room left only after the next room had answered");
    QCOMPARE(page->findChild<QLineEdit*>("nameEdit")->text(), QString("Hall"));
    auto* frontGain = page->findChild<ListViewComboBox*>("frontGainCombo");
    QCOMPARE(frontGain->currentText(), QString("TV"));

    // Back to the master: its 3.0 dB is no preset and shows as "Hi-fi", and
    // neither player is told to change its gain.
    selectRoom(page.get(), m_den, "Den Front");
    QCOMPARE(frontGain->currentText(), QString("Hi-fi"));
    QCOMPARE(page->findChild<QLineEdit*>("nameEdit")->text(), QString("Den"));
    selectRoom(page.get(), m_hall, "Hall Front");
    settle(m_den);
    settle(m_hall);
    QCOMPARE(calls(m_den, "adjustInputGain").size(), 0);
    QCOMPARE(calls(m_hall, "adjustInputGain").size(), 0);

    // Closing the page: the selected room stops identifying.
    const int closeFrom = m_hall.standIn->events().size();
    page.reset();
    QCOMPARE(waitForCall(m_hall, "setIdentifyMode", closeFrom).value("params").toArray(),
             QJsonArray {false});
}

void TestManageRoomsOnNetwork::lateAnswerOfRoomLeft()
{
    // The master answers "listInputs" late; the echo of settle() later
    // still, so once settle() is through the late answer has been taken.
    m_den.standIn->command("delay listInputs 1500");
    m_den.standIn->command("delay echo 2000");
    // (cleanup() takes the delays back)
    const QJsonObject firstDelay = waitForDone(m_den, "delay", 0);
    QVERIFY(!firstDelay.isEmpty());
    QVERIFY(!waitForDone(m_den, "delay", m_den.standIn->events().indexOf(firstDelay) + 1).isEmpty());
    const int from = m_den.standIn->events().size();
    // Never shown, since creating the page is enough to make it ask the first room for its inputs.
    ManageRoomsDialog page(m_discovery.get());
    QVERIFY(!waitForCall(m_den, "listInputs", from).isEmpty());

    // The user moves on to the hall before the master has answered.
    selectRoom(&page, m_hall, "Hall Front");
    // Takes at least two seconds because of the delayed echo. By then the master's inputs have
    // come in, and the page must still show the hall's.
    settle(m_den);
    QCOMPARE(page.findChild<QLineEdit*>("frontInputName")->text(), QString("Hall Front"));
    QCOMPARE(page.findChild<QLineEdit*>("rearInputName")->text(), QString("Hall Rear"));
    QCOMPARE(page.findChild<ListViewComboBox*>("frontGainCombo")->currentText(), QString("TV"));
}

void TestManageRoomsOnNetwork::inputSourcesChangedNotification()
{
    const std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    selectRoom(page.get(), m_hall, "Hall Front");
    auto* front = page->findChild<QLineEdit*>("frontInputName");
    // Sent without a notification, so the page has no reason to ask yet and keeps showing "Hall
    // Front".
    m_hall.standIn->command("inputs " + setupInputs("Radio", 2.0, "Hall Rear", 0.0));

    // Told of another room's inputs: the page asks nothing.
    settle(m_hall);
    int from = m_hall.standIn->events().size();
    // The notification comes from the hall but names the master's id, which shows that the page
    // goes by the id in it and not by the sender.
    m_hall.standIn->command(QString("notify inputSourcesChanged [\"%1\"]").arg(m_den.uuid()));
    settle(m_hall);
    QCOMPARE(calls(m_hall, "listInputs", from).size(), 0);
    QCOMPARE(front->text(), QString("Hall Front"));

    // Of its own: asked again and shown, the gain preset with it.
    m_hall.standIn->command(QString("notify inputSourcesChanged [\"%1\"]").arg(m_hall.uuid()));
    QTRY_COMPARE_WITH_TIMEOUT(front->text(), QString("Radio"), ROOMS_WAIT_MS);
    QCOMPARE(page->findChild<ListViewComboBox*>("frontGainCombo")->currentText(), QString("iMac"));
    settle(m_hall);
    // Selecting the preset for 2.0, "iMac", happens in the page only and is not sent back to the
    // player as a change of gain.
    QCOMPARE(calls(m_hall, "adjustInputGain").size(), 0);
}

void TestManageRoomsOnNetwork::hardwareLabels_data()
{
    QTest::addColumn<bool>("alt");
    QTest::newRow("Alt held") << true;
    QTest::newRow("no Alt") << false;
}

void TestManageRoomsOnNetwork::hardwareLabels()
{
    QFETCH(bool, alt);
    // Set before the page is created, so the labels are judged by this query from the start.
    if (alt)
        ManageRoomsDialog::setModifiersQuery(&setupAltHeld);
    const std::unique_ptr<ManageRoomsDialog> page = openPage();
    QVERIFY(page);
    auto* mac = page->findChild<QLabel*>("hwInfoLabel1");
    auto* versions = page->findChild<QLabel*>("hwInfoLabel2");
    QCOMPARE(mac->isHidden(), !alt);
    QCOMPARE(versions->isHidden(), !alt);
    // The texts are compared in both rows: they are filled in even while the labels are hidden.
    // The address is that of h2 because the master is the room selected at first.
    QCOMPARE(mac->text(), QString("MAC address: 00:1a:2b:3c:4d:5e\n IPv4 address: %1")
                              .arg(m_net.address("h2", 0)));
    QCOMPARE(versions->text(), QString("S/W version: 2.3.18251\nH/W version: 0a:0b"));
    // What the players report is shown as text, never as markup.
    QCOMPARE(mac->textFormat(), Qt::PlainText);
    QCOMPARE(versions->textFormat(), Qt::PlainText);
}

void TestManageRoomsOnNetwork::noRooms()
{
    // Has a discovery but never calls init() on it, so it knows no rooms.
    Discovery none(nullptr);
    ManageRoomsDialog::setModifiersQuery(&setupAltHeld);
    // In place before the page is created, so the count of six below also shows that building the
    // page logs no such message.
    LogCapture log;
    // Not shown: no focus moves between the editors by themselves.
    ManageRoomsDialog page(&none);
    auto* name = page.findChild<QLineEdit*>("nameEdit");
    auto* front = page.findChild<QLineEdit*>("frontInputName");
    auto* rear = page.findChild<QLineEdit*>("rearInputName");
    auto* frontGain = page.findChild<ListViewComboBox*>("frontGainCombo");
    auto* rearGain = page.findChild<ListViewComboBox*>("rearGainCombo");
    auto* output = page.findChild<ListViewComboBox*>("outputConfigCombo");
    QCOMPARE(name->text(), QString());
    QCOMPARE(front->text(), QString());
    QCOMPARE(rear->text(), QString());
    QVERIFY(!frontGain->isEnabled());
    QVERIFY(!rearGain->isEnabled());
    // Hidden although Alt counts as held, since there is no room to describe.
    QVERIFY(page.findChild<QLabel*>("hwInfoLabel1")->isHidden());

    // Every edit: "no valid room", and nothing else happens.
    page.findChild<QCheckBox*>("identifyCheck")->setChecked(true);
    name->setText("Kitchen");
    QTest::keyClick(name, Qt::Key_Return);
    front->setText("Phono");
    QTest::keyClick(front, Qt::Key_Return);
    frontGain->setCurrentIndex(2);
    rearGain->setCurrentIndex(3);
    QTest::keyClick(output, Qt::Key_Down);
    // One message for each edit: the identify box, the two names confirmed with Return, the two
    // gain presets and the output choice.
    QCOMPARE(log.text().count("no valid room"), 6);

    // Its first-run form has no Close button.
    QVERIFY(!page.findChild<QPushButton*>("closeButton")->isHidden());
    page.setFirstRun();
    QVERIFY(page.findChild<QPushButton*>("closeButton")->isHidden());
}

// The classes with Q_OBJECT are defined in a source file and not in a header, so the moc output
// has to be included below, after their definitions.
ORVANE_GUI_TEST_MAIN(TestManageRoomsOnNetwork)
#include "tst_managerooms_netns.moc"
