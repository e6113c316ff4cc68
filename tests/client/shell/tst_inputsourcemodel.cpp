#include "TestMain.h"

#include "../../messaging/LocalPellor.h"

#include "Discovery.h"
#include "InputSourceModel.h"
#include "DeviceText.h"
#include "ItemRoles.h"
#include "JSON.h"
#include "Node.h"
#include "NodeFactory.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace {

// A well-formed uuid that is not announced to the node factory here, so a row fed under it belongs
// to a room with no name and no Node to send edits to.
const QString GONE_ROOM = QStringLiteral("{5f0c2c9e-7d1b-4b1a-8a3e-0c6f4d9b2e11}");

// Two inputs, of which only "A" is available, so a model given this list shows one row. Tests that
// expect a row count of 1 for Kitchen, and -1 for its "B", depend on that.
const char* KITCHEN_INPUTS
    = R"([{"id":"A","name":"Kitchen front","type":1,"gain":3,"available":true},)"
      R"({"id":"B","name":"Kitchen rear","type":0,"gain":0,"available":false}])";
// The id "A" is the same as in Kitchen's list on purpose of the lookups: a row is known only by
// room and id together, and a model that went by id alone would mix the two up.
const char* DEN_INPUTS = R"([{"id":"A","name":"Den front","type":1,"gain":0,"available":true}])";

QVariant json(const QString& text)
{
    return JSON::JSONToVariant(text);
}

// Receives the answers to the test's own calls, to know when everything a
// player sent before them has been handled.
class EchoReceiver : public QObject
{
    Q_OBJECT
public:
    // Tokens pile up here over the whole run and are not removed, so each wait needs a token that
    // no earlier call has used.
    QStringList received;

public slots:
    // The first argument is the value given last to callWithCallback, not part of the answer. That
    // lets the same slot serve an "echo" call and a "listInputs" call marked "late"; the answer
    // itself is ignored.
    void echoed(QVariant token, QVariant)
    {
        received << token.toString();
    }
};

// A model as its users make it, checked by the item-model tester throughout.
struct CheckedModel
{
    CheckedModel()
        : tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }
    // Must stay declared before the tester: members are built in this order and destroyed in
    // reverse, so the tester gets a finished model and is gone before the model is.
    InputSourceModel model;
    QAbstractItemModelTester tester;
};

}

// QtTest runs the private slots: initTestCase() once, then init() before every test function and
// every row of its data table, and cleanupTestCase() at the end. One pair of players serves them
// all, while each test makes its own model, so only the players' state has to be reset between
// tests.
class TestInputSourceModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalPellor> kitchen;
    std::unique_ptr<LocalPellor> den;
    // These shared pointers keep both nodes at hand for the whole run; cleanupTestCase() lets go
    // of them before the players they talk to are stopped.
    QSharedPointer<Node> kitchenNode;
    QSharedPointer<Node> denNode;
    Discovery* discovery = nullptr;
    EchoReceiver echoes;
    // Numbers the round trips. It only grows, which keeps the tokens distinct in the list of
    // received echoes.
    int echoCount = 0;

    QString kitchenId() const { return kitchenNode->id().toString(); }
    QString denId() const { return denNode->id().toString(); }

    // A call and its answer through the player: once it returns, the player
    // has recorded every request sent to it before, and this program has
    // handled every notification and answer the player sent before.
    bool roundTrip(LocalPellor& standIn, const QSharedPointer<Node>& node)
    {
        // For the third call of the run this gives "round-trip-3". The token travels twice, as the
        // call's parameter, by which the player's record is recognised, and as the callback's
        // context, by which the answer is.
        const QString token = QStringLiteral("round-trip-%1").arg(++echoCount);
        // Taken before the call goes out, so that the wait below starts at the events recorded
        // from here on and cannot miss one that arrives quickly.
        const int from = standIn.events().size();
        node->callWithCallback(QStringLiteral("echo"), QVariantList {token}, &echoes, "echoed",
                               token);
        const QJsonObject recorded = standIn.waitFor(
            "rpc",
            [&](const QJsonObject& e) {
                return e.value("method") == "echo"
                    && e.value("params").toArray().first().toString() == token;
            },
            20000, from);
        // An empty object means the player did not record the echo in time; waiting for its answer
        // as well would only cost another timeout.
        if (recorded.isEmpty())
            return false;
        // The record proves that the player has the call, but not that this program has handled
        // what came back. Waiting for the token runs the event loop until the answer, and what was
        // queued before it, has been delivered.
        return QTest::qWaitFor([&]() { return echoes.received.contains(token); }, 20000);
    }

    // What the player was asked since the events were last cleared, after a
    // round trip.
    QList<QJsonObject> callsTo(LocalPellor& standIn, const QSharedPointer<Node>& node,
                               const QString& method)
    {
        // The round trip has to come before the count. Without it a count of 0 could just mean
        // that a request was still on its way.
        if (!roundTrip(standIn, node))
            return {QJsonObject {{"round-trip", "failed"}}, QJsonObject()};
        return standIn.rpcCalls(method);
    }

    // The player tells its clients that its inputs changed.
    bool notifyInputsChanged(LocalPellor& standIn)
    {
        return standIn.commandDone(
            QStringLiteral("notify inputSourcesChanged [\"%1\"]").arg(standIn.uuid()));
    }

    // "K" and "D" in a test's table: the kitchen's and the den's uuid.
    QString roomOf(const QString& letter) const
    {
        // Any letter other than "K" is taken as the den, so the tables must use just these two.
        return letter == QLatin1String("K") ? kitchenId() : denId();
    }

    // The rows as "room letter:id:name", and whether rowForInput finds
    // each of them where it is.
    QStringList listed(const InputSourceModel& model, bool* found) const
    {
        QStringList rows;
        *found = true;
        // Goes over the rows in model order and reads each through its roles, giving for instance
        // "K:A:renamed". The order of the result therefore checks the order of the rows, and the
        // lookup is compared with the row the loop is at, which shows up a lookup table left
        // behind after rows have shifted.
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            const QString room = model.data(index, ItemRoles::RoomNodeRole).toString();
            const QString id = model.data(index, ItemRoles::IdRole).toString();
            rows << (room == kitchenId() ? "K" : "D") + QStringLiteral(":%1:%2").arg(
                id, model.data(index, ItemRoles::FirstLineRole).toString());
            if (model.rowForInput(room, id) != row)
                *found = false;
        }
        return rows;
    }

    // Delivers an answer as if a player had sent it, without network or Discovery. The direct
    // connection runs the slot before feed() returns, so the caller can check the model at once
    // without waiting.
    void feed(InputSourceModel& model, const QString& room, const QVariant& answer)
    {
        QMetaObject::invokeMethod(&model, "gotRoomInputs", Qt::DirectConnection,
                                  Q_ARG(QVariant, room), Q_ARG(QVariant, answer));
    }

private slots:
    void initTestCase()
    {
        // Discovery without its broadcast side: the rooms come from the
        // node factory, which the test hands the stand-ins' announcements.
        discovery = new Discovery(this);
        // Has to be connected before the announcements are handed over below, or the rooms found
        // by then would be missed and the wait for two rooms would time out.
        QVERIFY(connect(NodeFactory::instance(), SIGNAL(foundNode(QUuid)), discovery,
                        SLOT(onFoundNode(QUuid))));
        kitchen.reset(new LocalPellor({"--name", "Kitchen"}));
        den.reset(new LocalPellor({"--name", "Den"}));
        QVERIFY(kitchen->isReady() && den->isReady());
        NodeFactory::instance()->receivedNode(kitchen->announcement());
        NodeFactory::instance()->receivedNode(den->announcement());
        // Rooms turn up through the event loop, so the nodes are fetched only after both are
        // known. The names are waited for too, because the table test expects "Kitchen" in the
        // room column.
        QTRY_COMPARE_WITH_TIMEOUT(discovery->rooms().size(), 2, 30000);
        kitchenNode = NodeFactory::instance()->getNode(QUuid(kitchen->uuid()));
        denNode = NodeFactory::instance()->getNode(QUuid(den->uuid()));
        QVERIFY(kitchenNode && denNode);
        QTRY_COMPARE_WITH_TIMEOUT(kitchenNode->name(), QStringLiteral("Kitchen"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(denNode->name(), QStringLiteral("Den"), 20000);
    }

    // Undoes what a test may have left in the players: renamed or replaced inputs, an adjusted
    // gain, and the delay that the late answer test sets. The round trips come after these
    // commands and before the clearing, so that requests of an earlier model are not counted
    // against the next test.
    void init()
    {
        QVERIFY(kitchen->commandDone(QStringLiteral("inputs ") + KITCHEN_INPUTS));
        QVERIFY(den->commandDone(QStringLiteral("inputs ") + DEN_INPUTS));
        QVERIFY(kitchen->commandDone("delay listInputs 0"));
        // Every event of the tests before is in before the slate is wiped.
        QVERIFY(roundTrip(*kitchen, kitchenNode));
        QVERIFY(roundTrip(*den, denNode));
        kitchen->clear();
        den->clear();
    }

    // The nodes are released first and the players stopped after them, so that the nodes are not
    // held here beyond the processes they are connected to.
    void cleanupTestCase()
    {
        kitchenNode.clear();
        denNode.clear();
        kitchen.reset();
        den.reset();
    }

    // What each column shows of an input, and what the editor gets.
    void table_data()
    {
        // Each row gives one input as JSON, whether to feed it under the room without a node, the
        // column to read, and the texts and values expected back. An empty warning pattern means
        // that none is announced to QtTest.
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("goneRoom");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QVariant>("edit");
        QTest::addColumn<QString>("warning");
        // arg() fills the lowest numbered place marker first, so base.arg(1).arg(-2.5) gives type
        // 1 and gain -2.5.
        const QString base = R"({"id":"A","name":"Line","type":%1,"gain":%2,"available":true})";
        QTest::newRow("name") << base.arg(1).arg(3) << false << 0 << "Line" << QVariant("Line")
                              << "";
        QTest::newRow("front") << base.arg(1).arg(3) << false << 1 << "Front Line Input"
                               << QVariant("Front Line Input") << "";
        QTest::newRow("rear") << base.arg(0).arg(3) << false << 1 << "Rear Line Input"
                              << QVariant("Rear Line Input") << "";
        QTest::newRow("type 7") << base.arg(7).arg(3) << false << 1 << "<Unknown>"
                                << QVariant("<Unknown>") << "^unrecognized input type: 7$";
        // The input has neither name, type nor gain, yet it still makes a row: an id and being
        // available are enough. The pattern leaves the end open because there is no type number to
        // match.
        QTest::newRow("no type") << R"({"id":"A","available":true})" << false << 1 << "<Unknown>"
                                 << QVariant("<Unknown>") << "^unrecognized input type:";
        QTest::newRow("room") << base.arg(1).arg(3) << false << 2 << "Kitchen"
                              << QVariant("Kitchen") << "";
        QTest::newRow("room gone") << base.arg(1).arg(3) << true << 2 << "<Unknown>"
                                   << QVariant("<Unknown>") << "";
        QTest::newRow("gain 3") << base.arg(1).arg(3) << false << 3 << "3.0 db" << QVariant(3.0)
                                << "";
        QTest::newRow("gain -2.5") << base.arg(1).arg(-2.5) << false << 3 << "-2.5 db"
                                   << QVariant(-2.5) << "";
        // Display and edit values part here: the shown text is rounded to one decimal, 1.04
        // becoming "1.0 db", while the editor gets the full 1.04. An editor fed from the display
        // text would lose the rest.
        QTest::newRow("gain 1.04") << base.arg(1).arg(1.04) << false << 3 << "1.0 db"
                                   << QVariant(1.04) << "";
    }

    void table()
    {
        QFETCH(QString, input);
        QFETCH(bool, goneRoom);
        QFETCH(int, column);
        QFETCH(QString, display);
        QFETCH(QVariant, edit);
        QFETCH(QString, warning);
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        feed(model, goneRoom ? GONE_ROOM : kitchenId(), json("[" + input + "]"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 4);
        const QModelIndex index = model.index(0, column);
        // The expected warning has to be registered before data() is called. QtTest also fails the
        // test if a registered message does not come, so this checks that the warning is given.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QCOMPARE(model.data(index).toString(), display);
        QCOMPARE(model.data(index, Qt::EditRole), edit);
    }

    void roles()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        feed(model, kitchenId(), json(KITCHEN_INPUTS));
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex index = model.index(0, 0);
        QCOMPARE(model.data(index, ItemRoles::IdRole), QVariant("A"));
        QCOMPARE(model.data(index, ItemRoles::RoomNodeRole), QVariant(kitchenId()));
        QCOMPARE(model.data(index, ItemRoles::FirstLineRole), QVariant("Kitchen front"));
        QCOMPARE(model.data(index, ItemRoles::AvailableRole), QVariant(true));
        // A role that the model does not serve gives an invalid variant, and so does a row past
        // the end: index(1, 0) is itself invalid while there is only one row.
        QVERIFY(!model.data(index, ItemRoles::ArtworkIdRole).isValid());
        QVERIFY(!model.data(model.index(1, 0)).isValid());
        QCOMPARE(model.rowForInput(kitchenId(), "A"), 0);
        QCOMPARE(model.rowForInput(kitchenId(), "B"), -1);
        QCOMPARE(model.rowForInput(denId(), "A"), -1);
    }

    void header_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        const QStringList titles {"Name", "Type", "Room", "Gain"};
        // The Gain column has no width of its own and is the one marked as last, so its expected
        // width is an invalid variant rather than a number.
        const QList<QVariant> widths {200, 100, 300, QVariant()};
        // Four columns with four roles each make 16 rows, named like "Type width".
        for (int section = 0; section < 4; ++section) {
            const QByteArray name = titles.at(section).toUtf8();
            QTest::newRow((name + " title").constData()) << section << int(Qt::DisplayRole)
                                           << QVariant(titles.at(section));
            QTest::newRow((name + " hidden").constData()) << section << int(ItemRoles::HeaderHiddenRole)
                                            << QVariant(false);
            QTest::newRow((name + " width").constData()) << section << int(ItemRoles::HeaderWidthRole)
                                           << widths.at(section);
            QTest::newRow((name + " last").constData()) << section << int(ItemRoles::HeaderLastColumnRole)
                                          << QVariant(section == 3);
        }
    }

    void header()
    {
        QFETCH(int, section);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        InputSourceModel model;
        QCOMPARE(model.headerData(section, Qt::Horizontal, role), expected);
        QVERIFY(!model.headerData(section, Qt::Vertical, role).isValid());
    }

    void flags()
    {
        InputSourceModel model;
        feed(model, kitchenId(), json(KITCHEN_INPUTS));
        const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        for (int column = 0; column < 4; ++column)
            QCOMPARE(model.flags(model.index(0, column)), plain);
        // Switches the flags of a model that already has its rows. Only the name and gain columns
        // become editable, the two that setData() can pass on to a player; type and room stay
        // plain.
        model.setEditable(true);
        for (int column = 0; column < 4; ++column) {
            const bool editable = column == 0 || column == 3;
            QCOMPARE(model.flags(model.index(0, column)),
                     editable ? plain | Qt::ItemIsEditable : plain);
        }
    }

    void refreshAsksTheLastRoomOnly()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        // Counts the refreshes. The three setters below run without the event loop in between and
        // are expected to end in one reset, for the room set last; a model that refreshed inside
        // each setter would reset more often and ask Kitchen too.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setDiscovery(discovery);
        model.setRoomNode(kitchenId());
        model.setRoomNode(denId());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 20000);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Den front"));
        QCOMPARE(callsTo(*den, denNode, "listInputs").size(), 1);
        QCOMPARE(callsTo(*kitchen, kitchenNode, "listInputs").size(), 0);
        QCOMPARE(resets.count(), 1);
    }

    void noDiscoveryAsksNobody()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        feed(model, kitchenId(), json(KITCHEN_INPUTS));
        QCOMPARE(model.rowCount(), 1);
        // Attached after the feed, so it counts just the reset that setRoomNode() brings. That
        // reset empties the model even though there is nobody to ask, so the rows of the earlier
        // answer do not linger.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setRoomNode(kitchenId());
        QTRY_COMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(callsTo(*kitchen, kitchenNode, "listInputs").size(), 0);
        QCOMPARE(callsTo(*den, denNode, "listInputs").size(), 0);
    }

    void mergeFollowsAvailability()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        // No room is set, so the model takes in the inputs of all the rooms that Discovery knows,
        // here Kitchen and Den.
        model.setDiscovery(discovery);
        // Kitchen's "B" is not available: only its "A" and Den's "A".
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 2, 20000);
        QVERIFY(model.rowForInput(kitchenId(), "A") >= 0);
        QCOMPARE(model.rowForInput(kitchenId(), "B"), -1);
        QVERIFY(model.rowForInput(denId(), "A") >= 0);

        // Den's input changes: its row is replaced in place.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(den->commandDone(
            R"(inputs [{"id":"A","name":"Den aux","type":1,"gain":5,"available":true}])"));
        QVERIFY(notifyInputsChanged(*den));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 20000);
        // The two players answer independently, so Den's row may be 0 or 1. It is looked up
        // instead of assumed.
        const int denRow = model.rowForInput(denId(), "A");
        // One report covers the whole row, from column 0 to column 3, since the new answer may
        // have changed any of them.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(denRow, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(denRow, 3));
        QCOMPARE(model.data(model.index(denRow, 0)).toString(), QStringLiteral("Den aux"));
        QCOMPARE(model.data(model.index(denRow, 3)).toString(), QStringLiteral("5.0 db"));

        // Kitchen's "A" goes: its row goes. Each notification asked its own
        // player only.
        QVERIFY(kitchen->commandDone(R"(inputs [{"id":"A","available":false}])"));
        QVERIFY(notifyInputsChanged(*kitchen));
        QTRY_COMPARE_WITH_TIMEOUT(model.rowForInput(kitchenId(), "A"), -1, 20000);
        QCOMPARE(model.rowCount(), 1);
        // Two requests each: one from the first refresh and one after the player's own
        // notification. If a notification made the model ask everyone, the counts would be higher.
        QCOMPARE(callsTo(*kitchen, kitchenNode, "listInputs").size(), 2);
        QCOMPARE(callsTo(*den, denNode, "listInputs").size(), 2);
    }

    void setDataTellsThePlayer()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        model.setDiscovery(discovery);
        model.setRoomNode(kitchenId());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 20000);
        const QModelIndex name = model.index(0, 0);
        const QModelIndex gain = model.index(0, 3);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // The same name, an empty one, another column or role: nothing.
        QVERIFY(!model.setData(name, "Kitchen front"));
        QTest::ignoreMessage(QtWarningMsg, "setData new name is empty, ignoring");
        QVERIFY(!model.setData(name, ""));
        QVERIFY(!model.setData(model.index(0, 1), "Rear Line Input"));
        QVERIFY(!model.setData(name, "Aux", Qt::DisplayRole));
        QCOMPARE(callsTo(*kitchen, kitchenNode, "renameInput").size(), 0);
        QCOMPARE(changed.count(), 0);

        QVERIFY(model.setData(name, "Aux"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), name);
        QCOMPARE(model.data(name).toString(), QStringLiteral("Aux"));
        QList<QJsonObject> renames = callsTo(*kitchen, kitchenNode, "renameInput");
        QCOMPARE(renames.size(), 1);
        // The player is told the input's id and the new name, in that order. The room is not sent,
        // since the call goes to that room's own node.
        QCOMPARE(renames.at(0).value("params").toArray(), QJsonArray({"A", "Aux"}));

        QVERIFY(model.setData(gain, 2.5));
        // Still 1, from the rename: the gain edit shows in the model's data without a dataChanged
        // of its own. The wait for a count of 2 further down relies on this.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(gain).toString(), QStringLiteral("2.5 db"));
        QCOMPARE(model.data(gain, Qt::EditRole), QVariant(2.5));
        QList<QJsonObject> gains = callsTo(*kitchen, kitchenNode, "adjustInputGain");
        QCOMPARE(gains.size(), 1);
        QCOMPARE(gains.at(0).value("params").toArray(), QJsonArray({"A", 2.5}));

        // The player keeps both: asked again, it answers them.
        QVERIFY(notifyInputsChanged(*kitchen));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 20000);
        QCOMPARE(model.data(name).toString(), QStringLiteral("Aux"));
        QCOMPARE(model.data(gain).toString(), QStringLiteral("2.5 db"));
    }

    void setDataWithoutTheNodeFails()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        // The input has no gain, which reads as 0.0. The checks at the end expect that same value
        // and the old name, so a failed edit must not touch the row before the node is found.
        feed(model, GONE_ROOM, json(R"([{"id":"G","name":"Gone","type":0,"available":true}])"));
        QCOMPARE(model.rowCount(), 1);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QTest::ignoreMessage(QtWarningMsg, "unable to get Node for room");
        QVERIFY(!model.setData(model.index(0, 0), "Other"));
        QTest::ignoreMessage(QtWarningMsg, "unable to get Node for room");
        QVERIFY(!model.setData(model.index(0, 3), 1.5));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Gone"));
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("0.0 db"));
        QCOMPARE(changed.count(), 0);
    }

    // A model kept to one room once took in other players' inputs: from
    // their notifications, and from answers to requests made before the
    // room changed.
    void restrictedModelIgnoresOtherPlayers()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        model.setDiscovery(discovery);
        // Den comes first so that the model has asked it and listens to its notifications by the
        // time the room changes to Kitchen.
        model.setRoomNode(denId());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 20000);
        model.setRoomNode(kitchenId());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowForInput(kitchenId(), "A"), 0, 20000);
        QCOMPARE(model.rowCount(), 1);

        // Den, subscribed to in the earlier refresh, says its inputs changed.
        const int asked = callsTo(*den, denNode, "listInputs").size();
        QVERIFY(notifyInputsChanged(*den));
        // Two round trips are needed in a row. This one makes sure that the model has had the
        // notification; the one inside callsTo() below then makes sure that any request it sent in
        // reply would have been recorded.
        QVERIFY(roundTrip(*den, denNode));
        QCOMPARE(callsTo(*den, denNode, "listInputs").size(), asked);
        QCOMPARE(model.rowCount(), 1);
        // Kept to Den again, Den's notification is heard.
        model.setRoomNode(denId());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowForInput(denId(), "A"), 0, 20000);
    }

    void lateAnswerOfAnEarlierRoomIsDropped()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        // Holds Kitchen's answer back long enough for the room to change while the request is
        // still open. init() sets the delay back to 0 for the next test.
        QVERIFY(kitchen->commandDone("delay listInputs 1000"));
        model.setDiscovery(discovery);
        model.setRoomNode(kitchenId());
        // The room may change only after Kitchen has the request. Changed earlier, the refresh
        // would ask Den alone and there would be no late answer to drop.
        QVERIFY(!kitchen->waitFor("rpc", [](const QJsonObject& e) {
                            return e.value("method") == "listInputs";
                        }, 20000).isEmpty());
        model.setRoomNode(denId());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 20000);
        // An answer asked for after the model's comes after it.
        kitchenNode->callWithCallback("listInputs", QVariantList(), &echoes, "echoed",
                                      QStringLiteral("late"));
        // Once this second, equally delayed answer is in, the model's own has been delivered as
        // well, so the checks below are not made too soon.
        QTRY_VERIFY_WITH_TIMEOUT(echoes.received.contains("late"), 20000);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowForInput(kitchenId(), "A"), -1);
        QVERIFY(model.rowForInput(denId(), "A") == 0);
    }

    // The table of rows by room and input id follows every answer: inputs
    // added, changed, removed (in runs or scattered), and added and removed
    // again within one answer, as one input at a time would leave them.
    void lookupFollowsAnswers_data()
    {
        QTest::addColumn<QStringList>("answers"); // "room letter|JSON list"
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("absent"); // "room letter:id"
        // Builds one input as JSON. With just an id it is available and named "n", so in("A") ends
        // up as "K:A:n" in the expected rows; passing false as the third argument is how an answer
        // takes an input away.
        auto in = [](const char* id, const char* name = "n", bool available = true) {
            return QStringLiteral(R"({"id":"%1","name":"%2","type":1,"gain":0,"available":%3})")
                .arg(QLatin1String(id), QLatin1String(name),
                     available ? QStringLiteral("true") : QStringLiteral("false"));
        };
        // Joins room and inputs into one string such as "K|[{...},{...}]", which the test splits
        // again at the first bar.
        auto list = [](const char* room, const QStringList& inputs) {
            return QLatin1String(room) + QStringLiteral("|[") + inputs.join(',') + ']';
        };
        QTest::newRow("added in order")
            << QStringList {list("K", {in("A"), in("B"), in("C")})}
            << QStringList {"K:A:n", "K:B:n", "K:C:n"} << QStringList {"K:D", "D:A"};
        QTest::newRow("unavailable unknown input ignored")
            << QStringList {list("K", {in("A", "n", false), in("B")})}
            << QStringList {"K:B:n"} << QStringList {"K:A"};
        // An answer need not repeat the inputs that stay: B and C are missing from the second one
        // and keep their rows. They move from 1 and 2 to 0 and 1, and the lookup has to move with
        // them.
        QTest::newRow("first removed")
            << QStringList {list("K", {in("A"), in("B"), in("C")}), list("K", {in("A", "n", false)})}
            << QStringList {"K:B:n", "K:C:n"} << QStringList {"K:A"};
        QTest::newRow("middle removed, one added")
            << QStringList {list("K", {in("A"), in("B"), in("C")}),
                            list("K", {in("B", "n", false), in("D")})}
            << QStringList {"K:A:n", "K:C:n", "K:D:n"} << QStringList {"K:B"};
        QTest::newRow("changed in place")
            << QStringList {list("K", {in("A"), in("B")}), list("K", {in("A", "renamed")})}
            << QStringList {"K:A:renamed", "K:B:n"} << QStringList();
        QTest::newRow("added and removed in one answer")
            << QStringList {list("K", {in("A"), in("A", "n", false)})} << QStringList()
            << QStringList {"K:A"};
        // A removed input loses its place. A was row 0, and when it comes back in the same answer
        // it goes to the end, after B.
        QTest::newRow("removed and added again in one answer")
            << QStringList {list("K", {in("A"), in("B")}),
                            list("K", {in("A", "n", false), in("A", "back")})}
            << QStringList {"K:B:n", "K:A:back"} << QStringList();
        QTest::newRow("twice in one answer")
            << QStringList {list("K", {in("A"), in("A", "second")})}
            << QStringList {"K:A:second"} << QStringList();
        QTest::newRow("same id in two rooms")
            << QStringList {list("K", {in("A")}), list("D", {in("A"), in("B")}),
                            list("K", {in("A", "n", false)})}
            << QStringList {"D:A:n", "D:B:n"} << QStringList {"K:A"};
        QStringList many;
        QStringList everyOtherGone;
        QStringList evenRows;
        // Of the ids 0 to 199 the odd ones are taken away, so no two removed rows touch and each
        // is a run of its own. The 100 even ones stay in order, with 198 moving from row 198 to
        // row 99.
        for (int i = 0; i < 200; ++i) {
            const QByteArray id = QByteArray::number(i);
            many << in(id.constData());
            if (i % 2)
                everyOtherGone << in(id.constData(), "n", false);
            else
                evenRows << QStringLiteral("K:%1:n").arg(i);
        }
        QTest::newRow("scattered removals")
            << QStringList {list("K", many), list("K", everyOtherGone)} << evenRows
            << QStringList {"K:1", "K:199"};
    }

    void lookupFollowsAnswers()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, absent);
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        // The answers are fed one after the other to the same model, so each builds on the rows
        // that the one before it left.
        for (const QString& answer : answers)
            feed(model, roomOf(answer.section('|', 0, 0)), json(answer.section('|', 1)));
        bool found = false;
        QCOMPARE(listed(model, &found), rows);
        QVERIFY(found);
        for (const QString& input : absent)
            QCOMPARE(model.rowForInput(roomOf(input.section(':', 0, 0)), input.section(':', 1)), -1);
    }

    // An answer of 100,000 inputs and a thousand without a text id: all
    // taken, names cut, one warning with the count. The same answer again
    // (what each "inputSourcesChanged" brings) is one change report; then
    // all of them gone.
    void largeAnswer()
    {
        const int count = 100000;
        const int withoutId = 1000;
        QVariantList answer;
        answer.reserve(count + withoutId);
        const QString longName(DeviceText::MAX_NAME_LENGTH + 100, QLatin1Char('x'));
        for (int i = 0; i < count; ++i) {
            answer.append(QVariantMap {{"id", QString::number(i)},
                                       {"name", i == count / 2 ? longName : QStringLiteral("in")},
                                       {"type", 1}, {"gain", 0}, {"available", true}});
            // 100000 / 1000 is 100, so an extra element follows at i = 0, 100, up to 99900, which
            // makes 1000 of them. Their id is a number, not a text, and that alone gets them
            // skipped.
            if (i % (count / withoutId) == 0)
                answer.append(QVariantMap {{"id", i}, {"available", true}});
        }
        InputSourceModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^InputSourceModel::gotRoomInputs: skipping an input "
                                              "without a text id of .* \\(%1 times in this answer\\)$")
                                   .arg(withoutId)));
        feed(model, kitchenId(), answer);
        QCOMPARE(model.rowCount(), count);
        QCOMPARE(inserted.size(), 1);
        // Skipped elements take no row, so row and id number agree even though positions in the
        // answer do not: input 50000 is element 50500 of the list, after 500 skipped ones, yet
        // sits in row 50000.
        for (int i : {0, 1, count / 2, count - 1}) {
            QCOMPARE(model.rowForInput(kitchenId(), QString::number(i)), i);
            QCOMPARE(model.data(model.index(i, 0), ItemRoles::IdRole).toString(), QString::number(i));
        }
        QCOMPARE(model.data(model.index(count / 2, 0)).toString().size(), DeviceText::MAX_NAME_LENGTH);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a text id"));
        feed(model, kitchenId(), answer);
        QCOMPARE(model.rowCount(), count);
        // Known inputs are updated where they are, so no rows are inserted the second time.
        // Neighbouring changes are joined into a single report from the first row to the last
        // instead of 100000 separate ones.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(count - 1, InputSourceModel::ColumnCount - 1));

        for (QVariant& input : answer) {
            // toMap() gives a copy, so the changed map has to be stored back into the list.
            QVariantMap map = input.toMap();
            map.insert("available", false);
            input = map;
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a text id"));
        feed(model, kitchenId(), answer);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.rowForInput(kitchenId(), "0"), -1);
    }

    void malformedAnswersAreSkipped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("warnings");
        // The first three are not lists at all and are expected to give one warning each. An empty
        // list is a valid answer and gives none.
        QTest::newRow("map") << R"({"id":"A","available":true})" << QStringList() << 1;
        QTest::newRow("null") << "null" << QStringList() << 1;
        QTest::newRow("text") << R"("A")" << QStringList() << 1;
        QTest::newRow("empty list") << "[]" << QStringList() << 0;
        // Seven bad elements come before the good one: four that are not maps, and three maps
        // whose id is missing, a number or null. The good one must still be taken, and one warning
        // is expected for the whole answer.
        QTest::newRow("elements")
            << R"([5, "A", null, [], {"name":"no id","available":true}, {"id":3,"available":true},)"
               R"( {"id":null,"available":true}, {"id":"ok","available":true}])"
            << QStringList {"ok"} << 1;
    }

    void malformedAnswersAreSkipped()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        QFETCH(int, warnings);
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        // Registers as many warnings as the row expects; QtTest fails the row if one of them does
        // not come.
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^InputSourceModel::gotRoomInputs: "));
        feed(model, kitchenId(), json(answer));
        QStringList found;
        for (int row = 0; row < model.rowCount(); ++row)
            found << model.data(model.index(row, 0), ItemRoles::IdRole).toString();
        QCOMPARE(found, ids);
    }

    // The same through the wire: a player answering a map.
    void malformedAnswerFromAPlayer()
    {
        CheckedModel checked;
        InputSourceModel& model = checked.model;
        QVERIFY(kitchen->commandDone(R"(inputs {"id":"A","available":true})"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^InputSourceModel::gotRoomInputs: .* is not a list"));
        model.setDiscovery(discovery);
        model.setRoomNode(kitchenId());
        // The row count is 0 before any answer comes, so the check at the end means something only
        // once the bad answer has been handled. This waits until the player has the request, and
        // the round trip after it until its answer has been delivered.
        QVERIFY(!kitchen->waitFor("rpc", [](const QJsonObject& e) {
                            return e.value("method") == "listInputs";
                        }, 20000).isEmpty());
        QVERIFY(roundTrip(*kitchen, kitchenNode));
        QCOMPARE(model.rowCount(), 0);
    }
};

// The moc output has to be included below because EchoReceiver and this class are declared with
// Q_OBJECT in a source file rather than a header.
ORVANE_TEST_MAIN(TestInputSourceModel)
#include "tst_inputsourcemodel.moc"
