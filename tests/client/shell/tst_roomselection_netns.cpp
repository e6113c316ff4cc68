#include "TestMain.h"
#include "TestNetwork.h"

#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"
#include "Discovery.h"
#include "MainWindowTestSupport.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Room.h"
#include "RoomSelectionManager.h"
#include "ScreenProvider.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QSignalSpy>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using namespace Settings;

namespace {

// player() puts these after the name and before a test's own options.
const QStringList QUICK {"--interval", "1000", "--quiet"};

// Leaves the local desktop source alone and answers every question No.
class QuietPieces : public ShellPieces
{
public:
    bool isLocalSourceRunning() override { return false; }
    // Reports success without starting anything.
    bool startLocalSource() override { return true; }
    bool stopLocalSource() override { return false; }
    // Answers without opening a box: a modal one would wait for a user and hold up the test.
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::No;
    }
};

// Texts in the menu's own order, so a comparison checks sorting and completeness at once. A
// separator would show up as an additional entry.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

QStringList comboTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The match covers the whole text and respects case; the result is -1 when there is no such row.
int comboRow(QComboBox* combo, const QString& text)
{
    return combo->findText(text, Qt::MatchExactly);
}

}

// The main window's room selection on h1; player stand-ins on h2 to h5.
class TestRoomSelection : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    // Registered by address in initTestCase, so it has to live until cleanupTestCase takes it out
    // again.
    QuietPieces m_pieces;

    // Goes through instance(), as do the helpers below that build on it, so any of them may be the
    // call that creates the window.
    DCMainWindow::DCMainWindowPrivate* d() { return DCMainWindow::instance()->privatePart(); }
    RoomSelectionManager* manager() { return d()->roomSelection; }
    QMenu* menu() { return manager()->roomMenu(); }
    QComboBox* combo() { return manager()->roomComboBox(); }

    static StandIn* player(const TestNetwork& net, const QString& host, const QString& name,
                           const QStringList& more = {})
    {
        return new StandIn(net, host, QStringList {"--name", name} + QUICK + more);
    }

private slots:
    void initTestCase()
    {
        // A skip here skips all tests of the class.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        MainWindowTest::initSettings(m_dir.path());
        ShellPieces::setInstance(&m_pieces);
    }

    // Settings outlast a single test: partyMode and silentPlayer, for example, change values that
    // the next test would otherwise inherit.
    void init()
    {
        setValue<QString>(SECTION_DESKTOP + LAST_SELECTED_ROOM, QString());
        setValue<bool>(SECTION_DESKTOP + ENABLE_PARTY_MODE, false);
        setValueForKey(SECTION_NETWORK + RPC_TIMEOUT, RPC_TIMEOUT.defaultValue());
    }

    void cleanup()
    {
        delete DCMainWindow::existingInstance();
    }

    void cleanupTestCase()
    {
        ShellPieces::setInstance(nullptr);
    }

    // The menu sorts ignoring case, the combo box with it; nothing listed
    // means both are disabled.
    void sortedEntries()
    {
        QVERIFY(!menu()->isEnabled());
        QVERIFY(!combo()->isEnabled());
        QCOMPARE(menu()->objectName(), QStringLiteral("roommenu"));
        QCOMPARE(combo()->objectName(), QStringLiteral("roomChooser"));
        // Has to come before the call that warns. It is also a check, since the test fails if the
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, "selectDefaultRoom no suitable room found, selecting nothing");
        d()->onNoLastRoomNode();
        QVERIFY(!DCMainWindow::instance()->controller()->room()->node());
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> bathroom(player(m_net, "h3", "bathroom"));
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 2, 15000);
        QCOMPARE(menuTexts(menu()), (QStringList {"bathroom", "Kitchen"}));
        // Here the order is that of the character codes: "K" (75) comes before "b" (98), while the
        // menu has them the other way round. A row in one control is therefore not the row in the
        // other, and entries are looked up by text.
        QCOMPARE(comboTexts(combo()), (QStringList {"Kitchen", "bathroom"}));
        QVERIFY(menu()->isEnabled());
        QVERIFY(combo()->isEnabled());
        QVERIFY(!manager()->haveRoomsToSetup());
        // Without a last room nothing was proposed.
        QVERIFY(!DCMainWindow::instance()->controller()->room()->node());
    }

    // A player not set up waits for its notification; a second one adds
    // nothing.
    void setupLater()
    {
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> cellar(player(m_net, "h3", "Cellar", {"--setup", "false"}));
        const QUuid cellarId(cellar->uuid());
        // Waiting for this first makes sure the unlisted player has been noticed; a count of 1
        // alone could just mean that it has not been found yet.
        QTRY_VERIFY_WITH_TIMEOUT(manager()->haveRoomsToSetup(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 1, 15000);
        QCOMPARE(comboTexts(combo()), QStringList {"Kitchen"});
        QVERIFY(d()->discovery->rooms().contains(cellarId));

        cellar->command("setup-complete");
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 2, 15000);
        QCOMPARE(comboTexts(combo()), (QStringList {"Cellar", "Kitchen"}));
        QCOMPARE(menuTexts(menu()), (QStringList {"Cellar", "Kitchen"}));
        QVERIFY(!manager()->haveRoomsToSetup());

        // The first command has already left its events in the list. Searching from this index
        // makes waitFor pass over them and wait for the second "done".
        const int from = cellar->events().size();
        cellar->command("setup-complete");
        cellar->waitFor("done", {}, 10000, from);
        // What the notification reaches arrives before an answer sent after it.
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(cellarId);
        QVERIFY(node);
        node->synchronousCall("echo", {});
        QCoreApplication::processEvents();
        QCOMPARE(combo()->count(), 2);
        // The manager's actions are counted too, because a duplicate could sit there without
        // showing in the combo box.
        QCOMPARE(manager()->roomSelectionActions().size(), 2);
    }

    // A player that never answers holds nobody up: the others are listed at
    // once while the window's event loop keeps running; it counts as not set
    // up after the RPC time-out.
    void silentPlayer()
    {
        // Long enough for the other players to be listed well before the time-out, and set before
        // the window is created.
        setValue<int>(SECTION_NETWORK + RPC_TIMEOUT, 8000);
        DCMainWindow::instance();
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // Each tick measures the time since the one before, so the maximum is the longest stretch
        // in which the event loop stood still. The locals captured by reference are declared
        // before the ticker and so outlive it.
        connect(&ticker, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, sinceTick.restart());
        });

        QScopedPointer<StandIn> silent(player(m_net, "h5", "Attic", {"--setup", "never"}));
        const QUuid silentId(silent->uuid());
        QTRY_VERIFY_WITH_TIMEOUT(d()->discovery->rooms().contains(silentId), 15000);
        const QJsonObject asked = silent->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "hasBeenSetup"; });
        QVERIFY(!asked.isEmpty());
        // Timed from the moment the player read the question (its own stamp),
        // not from when this process got to hear of it, which under load can
        // come a good while later.
        const qint64 askedAt = silent->eventTimes().at(silent->events().indexOf(asked));
        const auto sinceAsked = [&] { return silent->elapsed() - askedAt; };
        // restart() needs a timer that is already running, so this one is started before the
        // ticker.
        sinceTick.start();
        ticker.start();

        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> hall(player(m_net, "h3", "Hall"));
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 2, 15000);
        const qint64 listedAfter = sinceAsked();
        ticker.stop();
        // Blocking until the time-out would show as a gap of about 8000 ms, twice this limit.
        // Ordinary delays on a busy machine stay below it.
        QVERIFY2(longestGap < 4000, qPrintable(QString::number(longestGap)));
        // On a slow run the time-out may already be due, and the silent player may then rightly
        // count as not set up. Listed after 3000 ms, about 5000 ms remain and the check is
        // certain; from 7000 ms on it is left out.
        if (listedAfter < 7000)
            QVERIFY(!manager()->haveRoomsToSetup());

        QTRY_VERIFY_WITH_TIMEOUT(manager()->haveRoomsToSetup(), 20000);
        // The question was sent a little before the player read it: the
        // margin covers that, far above the default time-out of 2 s.
        QVERIFY2(sinceAsked() >= 7000, qPrintable(QString::number(sinceAsked())));
        QCOMPARE(comboTexts(combo()), (QStringList {"Hall", "Kitchen"}));
    }

    // The room selected last time is proposed as soon as it is listed.
    void lastSelectedRoom()
    {
        // Chosen in advance, so that the setting can name the player before it exists.
        const QUuid hallId = QUuid::createUuid();
        setValue<QString>(SECTION_DESKTOP + LAST_SELECTED_ROOM, hallId.toString());
        // The spy is in place before a player starts, so no proposal is missed. The count of 1
        // below also shows that listing Kitchen proposed nothing.
        QSignalSpy proposed(manager(), &RoomSelectionManager::roomSelected);
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> hall(
            player(m_net, "h3", "Hall", {"--uuid", hallId.toString(QUuid::WithoutBraces)}));
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 2, 15000);
        QCOMPARE(proposed.count(), 1);
        QCOMPARE(proposed.at(0).at(0).value<QUuid>(), hallId);
        Room* room = DCMainWindow::instance()->controller()->room();
        QVERIFY(room->node());
        QCOMPARE(room->node()->id(), hallId);
        QCOMPARE(combo()->currentText(), QStringLiteral("Hall"));
        // If "Hall" is missing, indexOf gives -1 and value() a null pointer, which the next line
        // reports as a failure instead of crashing.
        QAction* checked = menu()->actions().value(menuTexts(menu()).indexOf("Hall"));
        QVERIFY(checked && checked->isChecked());
    }

    // The checked room going away proposes another; the last one going
    // disables both and proposes nothing.
    void roomsGoing()
    {
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> hall(player(m_net, "h3", "Hall"));
        const QUuid hallId(hall->uuid());
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 2, 15000);
        // Qt emits activated only for a choice by the user, so the test emits it itself. No
        // waiting follows: the room must have changed by the time the emit returns.
        emit combo()->activated(comboRow(combo(), "Kitchen"));
        Room* room = DCMainWindow::instance()->controller()->room();
        QVERIFY(room->node());
        QCOMPARE(room->node()->id(), QUuid(kitchen->uuid()));

        QSignalSpy proposed(manager(), &RoomSelectionManager::roomSelected);
        kitchen.reset();
        QTRY_COMPARE_WITH_TIMEOUT(proposed.count(), 1, 30000);
        QCOMPARE(proposed.at(0).at(0).value<QUuid>(), hallId);
        QCOMPARE(room->node()->id(), hallId);
        QCOMPARE(comboTexts(combo()), QStringList {"Hall"});
        QCOMPARE(menuTexts(menu()), QStringList {"Hall"});
        QVERIFY(menu()->actions().first()->isChecked());

        hall.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!combo()->isEnabled(), 30000);
        QVERIFY(!menu()->isEnabled());
        QCOMPARE(combo()->count(), 0);
        QVERIFY(menu()->actions().isEmpty());
        QCOMPARE(proposed.count(), 1);
    }

    // Party mode adds "all", which proposes every discovered player, also one
    // not set up; selectDefaultRoom passes over it to a room.
    void partyMode()
    {
        setValue<bool>(SECTION_DESKTOP + ENABLE_PARTY_MODE, true);
        QCOMPARE(comboTexts(combo()), QStringList {"all"});
        QCOMPARE(menuTexts(menu()), QStringList {"all"});
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> bathroom(player(m_net, "h3", "bathroom"));
        QScopedPointer<StandIn> cellar(player(m_net, "h4", "Cellar", {"--setup", "false"}));
        // The three rows are "all", Kitchen and bathroom. Cellar gets no row, so its arrival can
        // only be seen through haveRoomsToSetup().
        QTRY_VERIFY_WITH_TIMEOUT(combo()->count() == 3 && manager()->haveRoomsToSetup(), 15000);
        // By character code "K" (75) precedes "a" (97) and "b" (98), so "all" is not first here,
        // though it is in the menu.
        QCOMPARE(comboTexts(combo()), (QStringList {"Kitchen", "all", "bathroom"}));
        QCOMPARE(menuTexts(menu()), (QStringList {"all", "bathroom", "Kitchen"}));
        QCOMPARE(manager()->roomSelectionActions().first()->data().toString(), QStringLiteral("all"));

        d()->selectDefaultRoom();
        Room* room = DCMainWindow::instance()->controller()->room();
        QVERIFY(room->node());
        const QUuid chosen = room->node()->id();
        QVERIFY(chosen == QUuid(kitchen->uuid()) || chosen == QUuid(bathroom->uuid()));

        const QList<QUuid> everyone {QUuid(kitchen->uuid()), QUuid(bathroom->uuid()),
                                     QUuid(cellar->uuid())};
        QSignalSpy all(manager(), &RoomSelectionManager::roomsSelected);
        emit combo()->activated(comboRow(combo(), "all"));
        QAction* allAction = menu()->actions().at(0);
        // Triggering a checkable action flips its mark. It is cleared first, so that the trigger
        // sets it whatever the combo box choice left behind.
        allAction->setChecked(false);
        allAction->trigger();
        QCOMPARE(all.count(), 2);
        for (const QList<QVariant>& arguments : all) {
            QList<QUuid> ids = arguments.at(0).value<IdList>();
            // Equal size plus each of three different ids being present means the same set, with
            // nothing extra or repeated. The order is left open.
            QCOMPARE(ids.size(), everyone.size());
            for (const QUuid& id : everyone)
                QVERIFY(ids.contains(id));
        }

        // Switched while the window is open: both lists must drop "all" at once, without a turn of
        // the event loop.
        setValue<bool>(SECTION_DESKTOP + ENABLE_PARTY_MODE, false);
        QCOMPARE(comboTexts(combo()), (QStringList {"Kitchen", "bathroom"}));
        QCOMPARE(menuTexts(menu()), (QStringList {"bathroom", "Kitchen"}));
        QCOMPARE(manager()->roomSelectionActions().size(), 2);
    }

    // Several rooms chosen in either control show in both, as one room does:
    // "all" from the menu moves the chooser to it, "all" from the chooser
    // checks it in the menu.
    void partyChoiceShownInBoth()
    {
        setValue<bool>(SECTION_DESKTOP + ENABLE_PARTY_MODE, true);
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> living(player(m_net, "h3", "Living Room"));
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 3, 15000);
        Room* room = DCMainWindow::instance()->controller()->room();
        // Collects all checked entries, so a mark left on the previous choice makes the comparison
        // fail.
        const auto checkedInMenu = [this] {
            QStringList checked;
            for (QAction* action : menu()->actions()) {
                if (action->isChecked())
                    checked << action->text();
            }
            return checked;
        };
        // Looks the action up anew on each call, so no pointer is kept across changes to the menu.
        const auto menuAction = [this](const QString& text) {
            return menu()->actions().value(menuTexts(menu()).indexOf(text));
        };
        // As the user picks in the chooser: it shows the row, then says so.
        const auto chooseInCombo = [this](const QString& text) {
            const int row = comboRow(combo(), text);
            // Setting the index from code does not emit activated, hence the explicit emit after
            // it.
            combo()->setCurrentIndex(row);
            emit combo()->activated(row);
        };
        const auto bothRooms = [&] {
            const QString title = DCMainWindow::instance()->windowTitle();
            return title.contains("Kitchen") && title.contains("Living Room");
        };

        chooseInCombo("Kitchen");
        QCOMPARE(checkedInMenu(), QStringList {"Kitchen"});
        QCOMPARE(room->node()->id(), QUuid(kitchen->uuid()));

        menuAction("all")->trigger();
        QVERIFY2(bothRooms(), qPrintable(DCMainWindow::instance()->windowTitle()));
        QCOMPARE(combo()->currentText(), QStringLiteral("all"));
        QCOMPARE(checkedInMenu(), QStringList {"all"});

        menuAction("Living Room")->trigger();
        QCOMPARE(room->node()->id(), QUuid(living->uuid()));
        QCOMPARE(combo()->currentText(), QStringLiteral("Living Room"));
        QCOMPARE(checkedInMenu(), QStringList {"Living Room"});

        chooseInCombo("all");
        QVERIFY2(bothRooms(), qPrintable(DCMainWindow::instance()->windowTitle()));
        QCOMPARE(checkedInMenu(), QStringList {"all"});
        QCOMPARE(combo()->currentText(), QStringLiteral("all"));
    }

    // A rename re-sorts both lists; an unknown room leaves the combo box.
    void renameAndUnknownRoom()
    {
        QScopedPointer<StandIn> kitchen(player(m_net, "h2", "Kitchen"));
        QScopedPointer<StandIn> bathroom(player(m_net, "h3", "bathroom"));
        QTRY_COMPARE_WITH_TIMEOUT(combo()->count(), 2, 15000);
        emit combo()->activated(comboRow(combo(), "bathroom"));
        QCOMPARE(combo()->currentText(), QStringLiteral("bathroom"));

        kitchen->command("name attic");
        // The combo box keeps its order, as "K" and "a" both come before "b". In the menu the
        // renamed room moves from second place to first.
        QTRY_COMPARE_WITH_TIMEOUT(comboTexts(combo()), (QStringList {"attic", "bathroom"}), 15000);
        QCOMPARE(menuTexts(menu()), (QStringList {"attic", "bathroom"}));
        QCOMPARE(combo()->currentText(), QStringLiteral("bathroom"));

        // A fresh id belongs to no listed room, so the row must stay. The call with a known id
        // afterwards shows that the slot does move the box when it finds the room.
        manager()->onRoomChanged(QUuid::createUuid());
        QCOMPARE(combo()->currentText(), QStringLiteral("bathroom"));
        manager()->onRoomChanged(QUuid(kitchen->uuid()));
        QCOMPARE(combo()->currentText(), QStringLiteral("attic"));
    }
};

ORVANE_GUI_TEST_MAIN(TestRoomSelection)
#include "tst_roomselection_netns.moc"
