#include "TestMain.h"
#include "TestNetwork.h"

#include "../model/StandInNode.h"

#include "Action.h"
#include "ActionManager.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DCViewController.h"
#include "Discovery.h"
#include "DocumentOpener.h"
#include "MainWindowTestSupport.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Platform.h"
#include "Room.h"
#include "RoomSelectionManager.h"
#include "Settings.h"
#include "ToplevelDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>

using OrvaneTest::TestNetwork;
using namespace Settings;

namespace {

// Records the dialogs and checks the menus open; the framed dialogs also
// run the stand-ins' frames when asked to.
class MenuPieces : public MainWindowTest::RecordingPieces
{
public:
    // Off, the dialog overrides just note their call and return at once. On, they go on to the
    // ShellPieces implementation, named explicitly so that RecordingPieces is bypassed.
    // triggerFramed() turns it on for a single trigger, because a framed dialog needs someone to
    // close it.
    bool runFrames = false;

    void runManageUserDialog(DCController*) override { calls << QStringLiteral("manageUser"); }
    void runShareMusicDialog(Discovery* discovery, DCController* controller) override
    {
        calls << QStringLiteral("shareMusic");
        if (runFrames)
            ShellPieces::runShareMusicDialog(discovery, controller);
    }
    void runManageRoomsDialog(Discovery* discovery) override
    {
        calls << QStringLiteral("manageRooms");
        if (runFrames)
            ShellPieces::runManageRoomsDialog(discovery);
    }
    void runSelectMasterDialog(Discovery* discovery) override
    {
        calls << QStringLiteral("selectMaster");
        if (runFrames)
            ShellPieces::runSelectMasterDialog(discovery);
    }
    void runAboutBox(QWidget* parent) override
    {
        // The question mark stands for a box with another parent than the main window. The
        // handlers() row expects exactly "about", so a wrong parent fails there as a differing
        // call.
        calls << (parent == DCMainWindow::existingInstance() ? QStringLiteral("about") : QStringLiteral("about?"));
    }
    void runNetworkConfigDialog() override { calls << QStringLiteral("networkConfig"); }
    void runAdminDialog(Discovery*) override { calls << QStringLiteral("admin"); }
    void showPreferencesDialog(DCMainWindow*) override { calls << QStringLiteral("preferences"); }
    void showUpdateProgressDialog(Discovery*) override { calls << QStringLiteral("updateProgress"); }
    void checkForUpdates() override { calls << QStringLiteral("checkForUpdates"); }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString&, const QString& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override
    {
        // The text goes into the same list as the dialogs, with "box:" in front, so one comparison
        // covers both. The answer is the caller's own default button, as if the user had just
        // accepted the box.
        calls << QStringLiteral("box:") + text;
        return defaultButton;
    }
};

// Installed through setDocumentOpener(), it keeps the addresses that would otherwise open outside
// the program. It reports success, so callers take their normal path.
class RecordingOpener : public DocumentOpener
{
public:
    QStringList opened;
    bool open(const QString& path) override
    {
        opened << path;
        return true;
    }
};

// What a framed stand-in showed: its page's name and the frame's limits.
struct ShownFrame
{
    // Without a dialog the name stays empty and both sizes stay invalid, so the comparisons in
    // handlers() fail rather than pass by accident.
    QString page;
    QSize minimum;
    QSize maximum;
};

// The action belongs to the manager, not to the caller. actionTable() checks the result for null;
// the other tests use it directly and so count on the name being registered.
QAction* action(const QString& name)
{
    return ActionManager::instance()->get(name);
}

// Compact output has no line breaks, so the value can follow a command word in a single string,
// such as: playback {"queue-count":3,"state":2}.
QString json(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

}

// The main window's actions and menus, with player stand-ins on 127.0.0.1 of
// the test network as the room's two players and, later, a master.
class TestMainWindowActions : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    // Holds the settings and the master's database. Members are destroyed in reverse order, so
    // m_master, declared later, goes before the folder its database lies in.
    QTemporaryDir m_dir;
    // This and m_opener are installed as plain pointers to members. cleanupTestCase() has to take
    // them out again, or the pointers would outlive the test object.
    MenuPieces m_pieces;
    RecordingOpener m_opener;
    // m_nodes[i] is the client's view of m_players[i]. Player 0 is the one that sends the playback
    // reports; player 1 shows whether requests go to the whole room.
    std::unique_ptr<LocalPellor> m_players[2];
    QSharedPointer<Node> m_nodes[2];
    std::unique_ptr<LocalPellor> m_master;
    // Null until useMaster() has succeeded, and its own sign that the work is done, so later calls
    // return at once.
    QSharedPointer<Node> m_masterNode;
    // Counts on across all tests and data rows. Starting again at 1 would let a count left in the
    // room from an earlier test end the wait in report() too soon.
    int m_reportSerial = 0;

    // The first call, in initTestCase(), is meant to build the window, so nothing may use this
    // helper before the settings and the recording pieces are in place.
    DCMainWindow* window() { return DCMainWindow::instance(); }
    DCMainWindow::DCMainWindowPrivate* d() { return window()->privatePart(); }
    Room* room() { return window()->controller()->room(); }

    QMenu* menu(const QString& objectName)
    {
        return window()->findChild<QMenuBar*>(QStringLiteral("menubar"))->findChild<QMenu*>(objectName);
    }

    // Everything sent to the players before this has arrived.
    bool settled()
    {
        // The second player is not asked when the first fails. Use it before concluding from
        // events() that a request was not sent: until then the request may still be on its way.
        return settledStandIn(*m_players[0], m_nodes[0]) && settledStandIn(*m_players[1], m_nodes[1]);
    }

    // The requests of a method each player had received since the event
    // counts in from.
    QList<QJsonArray> sent(int player, const QString& method, int from)
    {
        // The starting point is an index into the event list, so it has to be taken before the
        // step under test. The results keep the order of arrival, which makes last() the newest
        // request; each is the parameter array alone, such as [true] for "mute".
        QList<QJsonArray> params;
        const QList<QJsonObject> events = m_players[player]->events();
        for (int i = from; i < events.size(); ++i) {
            const QJsonObject& e = events.at(i);
            if (e.value("event") == "rpc" && e.value("method") == method)
                params << e.value("params").toArray();
        }
        return params;
    }

    // The first player reports this; the room asks for it and the window
    // copies it. Each report carries a queue count of its own, so that an
    // earlier report arriving late is not taken for it.
    bool report(QVariantMap playback)
    {
        const int serial = ++m_reportSerial;
        // Replaces any queue count the caller put in the map. It also gives an otherwise empty
        // report, like the "nothing" row of copying_data(), something to be recognised by.
        playback.insert(QStringLiteral("queue-count"), serial);
        // The state is set before the notice goes out, because the notice makes the room ask at
        // once and it must find the new state. If either command fails there is nothing to wait
        // for.
        if (!m_players[0]->commandDone(QStringLiteral("playback ") + json(playback))
            || !m_players[0]->commandDone(QStringLiteral("notify playbackStateChanged []")))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Waits for this exact count. With count 5 just sent, a late answer carrying 4 keeps the
        // loop going. qWait() runs the event loop, without which the answer could not be
        // processed; after 10 s the report counts as lost.
        while (room()->queueCount() != serial && clock.elapsed() < 10000)
            QTest::qWait(10);
        return room()->queueCount() == serial;
    }

    // Waits until a skip requested once the play limiter's quiet time has
    // passed reaches both players: a play or pause asked for before would
    // have gone out first. Then every player has all.
    bool playLimiterPassed()
    {
        // Taken before the skip is scheduled, so a "nextN" from an earlier call of this method
        // cannot be mistaken for the new one.
        const int from[2] = {m_players[0]->events().size(), m_players[1]->events().size()};
        // The room is the timer's context object, so the call is dropped if the room goes away
        // first. The skip is a marker at the end of the line: whatever was held back before it has
        // to show up ahead of it.
        QTimer::singleShot(250, room(), &Room::next);
        for (int i = 0; i < 2; ++i) {
            if (m_players[i]->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "nextN"; },
                    10000, from[i]).isEmpty())
                return false;
        }
        return settled();
    }

    // Runs the trigger with a framed stand-in up; notes the frame and closes
    // it with its button.
    ShownFrame triggerFramed(QAction* trigger)
    {
        // The timer callback fills this local while trigger() is still running inside the dialog's
        // event loop. Nothing processes events after trigger() returns, so a dialog that did not
        // block would leave the result empty.
        ShownFrame shown;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ToplevelDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                // Stopped before the click, since closing may run more events and a second tick
                // would handle the same dialog again. Hidden dialogs and other windows do not get
                // this far; they leave the timer running for another try 20 ms later.
                poll.stop();
                // Searches all levels below the frame. The frame is generic, so the page inside it
                // is told by an object name ending in "Dialog"; if several match, the last one
                // found is kept.
                for (QWidget* page : dialog->findChildren<QWidget*>()) {
                    if (page->objectName().endsWith(QLatin1String("Dialog")))
                        shown.page = page->objectName();
                }
                // The limits are read while the dialog is still up, because after the click it may
                // no longer exist.
                shown.minimum = dialog->minimumSize();
                shown.maximum = dialog->maximumSize();
                if (auto* close = dialog->findChild<QAbstractButton*>())
                    close->click();
                return;
            }
        });
        poll.start();
        // The timer has to be running before this point: trigger() returns only when the dialog
        // has been closed, and the callback is what closes it.
        m_pieces.runFrames = true;
        trigger->trigger();
        m_pieces.runFrames = false;
        return shown;
    }

    // The QVERIFYs in here leave just this helper, not the test that called it. Callers therefore
    // have to look at QTest::currentTestFailed() afterwards, as handlers() does.
    void useMaster()
    {
        if (m_masterNode)
            return;
        const QString database = m_dir.filePath(QStringLiteral("master.db"));
        m_master.reset(new LocalPellor({"--master", "--name", "Kitchen", "--database", database}));
        QVERIFY(m_master->isReady());
        // QSignalSpy::wait() succeeds for a signal that arrives while it waits. This relies on the
        // window announcing the master later, from the event loop, and not from within
        // receivedNode().
        QSignalSpy got(window(), &DCMainWindow::gotMaster);
        // The announcement is handed straight to the node factory, so the master appears at this
        // moment and not whenever the network would bring it. The tests above can thus run without
        // one.
        NodeFactory::instance()->receivedNode(m_master->announcement({"source", "master"}));
        QVERIFY(got.wait(20000));
        m_masterNode = window()->master();
        QVERIFY(m_masterNode);
        // The pages of the library area need the replica.
        QTRY_VERIFY_WITH_TIMEOUT(d()->cloneDone, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window()->controller()->haveValidDb(), 30000);
    }

private slots:
    // Settings, recording pieces and opener are put in place before the window is first asked for,
    // so that it starts with the test's settings and cannot reach a real dialog or browser. A skip
    // here also skips the test functions, while cleanupTestCase() still runs.
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        MainWindowTest::initSettings(m_dir.path());
        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, false);
        ShellPieces::setInstance(&m_pieces);
        setDocumentOpener(&m_opener);
        for (int i = 0; i < 2; ++i) {
            m_nodes[i] = connectToStandIn(m_players[i], {"--notify-playback", "--name", QStringLiteral("Room %1").arg(i)});
            QVERIFY(m_nodes[i]);
        }
        window();
    }

    // Runs before every data row as well as every test. The recorded lists are compared whole, so
    // leftovers from the previous row would fail the next one; the room gets both players back in
    // case a test changed it.
    void init()
    {
        m_pieces.reset();
        m_opener.opened.clear();
        room()->setNodes({m_nodes[0], m_nodes[1]});
    }

    // The window goes first, while the pieces and the opener it may call are still installed, and
    // the nodes are released after it. When initTestCase() skipped, there may be no window, and
    // deleting a null pointer does nothing.
    void cleanupTestCase()
    {
        delete DCMainWindow::existingInstance();
        for (QSharedPointer<Node>& node : m_nodes)
            node.reset();
        setDocumentOpener(nullptr);
        ShellPieces::setInstance(nullptr);
    }

    // Every action: its text, shortcut, kind, whether it starts enabled and
    // where the menus place it.
    void actionTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<bool>("enabled");
        // Empty for an action in no menu, "window" for one added to the window itself so that its
        // shortcut works without a menu entry, otherwise the object name of the menu that holds
        // it.
        QTest::addColumn<QString>("menuName");
        // The index among all entries of the menu, separators included, or -1 where no position is
        // checked. "Mute" is at 9, for instance, because separators take up 4 and 8 in the
        // Playback menu.
        QTest::addColumn<int>("place");

        const QKeySequence none;
        const int ctrl = Qt::CTRL;
        const int shift = Qt::SHIFT;
        auto row = [](const QString& name, const char* text, const QKeySequence& shortcut, bool checkable,
                       bool grouped, bool enabled, const char* menu, int place) {
            QTest::newRow(qPrintable(name)) << name << QString::fromUtf8(text) << shortcut << checkable << grouped
                                            << enabled << QString::fromLatin1(menu) << place;
        };
        row(Action::PLAY, "Play", none, true, false, true, "playbackMenu", 0);
        row(Action::NEXTTRACK, "Next", QKeySequence(ctrl | Qt::Key_Right), false, false, true, "playbackMenu", 1);
        row(Action::PREVIOUSTRACK, "Previous", QKeySequence(ctrl | Qt::Key_Left), false, false, true, "playbackMenu", 2);
        row(Action::MUTE, "Mute", none, true, false, true, "playbackMenu", 9);
        row(Action::SHUFFLE, "Shuffle", none, true, false, true, "playbackMenu", 3);
        // The three repeat modes are the grouped rows. They share an exclusive group, so checking
        // one unchecks the others, which copying() relies on when it expects a single checked
        // mode.
        row(Action::CANCELREPEAT, "No Repeat", none, true, true, true, "playbackMenu", 5);
        row(Action::REPEAT, "Repeat All", none, true, true, true, "playbackMenu", 6);
        row(Action::REPEATONCE, "Repeat Track", none, true, true, true, "playbackMenu", 7);
        // All users are selected until a user is chosen.
        row(Action::NEWPLAYLIST, "New Playlist", QKeySequence(ctrl | Qt::Key_N), false, false, false, "systemMenu", 0);
        // The user selection's text stays.
        row(Action::MANAGEUSER, "Manage User...", none, false, false, true, "systemMenu", 1);
        row(Action::SHAREMUSIC, "Music Libraries...", QKeySequence(ctrl | Qt::Key_M), false, false, true, "systemMenu", 2);
        row(Action::TRACKS, "Music", none, false, false, true, "", -1);
        row(Action::ALBUMS, "Albums", none, false, false, true, "", -1);
        row(Action::ARTISTS, "Artists", none, false, false, true, "", -1);
        row(Action::COMPOSERS, "Composers", none, false, false, true, "", -1);
        row(Action::CONDUCTORS, "Conductors", none, false, false, true, "", -1);
        row(Action::RADIO, "Radio", none, false, false, true, "", -1);
        row(Action::ADDFAVSTATION, "Browse", none, false, false, true, "", -1);
        row(Action::FAVSTATION, "Favourites", none, false, false, true, "", -1);
        row(Action::WE7, "we7", none, false, false, true, "", -1);
        row(Action::DEEZER, "deezer", none, false, false, true, "", -1);
        row(Action::QUEUE, "Queue", none, false, false, true, "", -1);
        row(Action::EDITPREFS, "Preferences...", none, false, false, true, "systemMenu", 5);
        row(Action::MANAGEROOMS, "Pellor Setup...", none, false, false, true, "systemMenu", 3);
        row(Action::SELECTMASTER, "Choose Master...", none, false, false, true, "systemMenu", 4);
        row(Action::ABOUT, "About Orvane", none, false, false, true, "helpMenu", 5);
        row(Action::NETWORKCONFIG, "Configure networking", QKeySequence(ctrl | shift | Qt::Key_N), false, false,
            true, "window", -1);
        row(Action::ADMIN, "Administrative tools", QKeySequence(ctrl | shift | Qt::Key_A), false, false, true,
            "window", -1);
        row(Action::HELP, "User Guide (online)", QKeySequence(Qt::Key_F1), false, false, true, "window", -1);
        row(Action::HELP_FAQ, "Orvane Support Centre", none, false, false, true, "helpMenu", 0);
        row(Action::CHECKSOFTWAREUPDATES, "Check for Desktop Updates", none, false, false, true, "helpMenu", 2);
        row(Action::CHECKUPDATES, "Check for Pellor Updates", none, false, false, true, "helpMenu", 3);
        row(Action::CHECKBETASOFTWAREUPDATES, "Check for Desktop Early Access Updates", none, false, false, true,
            "", -1);
        row(Action::CHECKBETAUPDATES, "Check for Pellor Early Access Updates", none, false, false, true, "", -1);
    }

    void actionTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, checkable);
        QFETCH(bool, grouped);
        QFETCH(bool, enabled);
        QFETCH(QString, menuName);
        QFETCH(int, place);

        QAction* a = action(name);
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), shortcut);
        QCOMPARE(a->isCheckable(), checkable);
        // Checks both directions: the repeat modes are in the group, and no other action of the
        // table has slipped into it, where it would be unchecked along with them.
        QCOMPARE(a->actionGroup() == d()->repeatGroup, grouped);
        if (grouped)
            QVERIFY(d()->repeatGroup->isExclusive());
        QCOMPARE(a->isEnabled(), enabled);

        // The menu bar's menus and the window; the user selection's own menu
        // also offers "Manage User...".
        QList<QWidget*> holders;
        // An action lists every widget it was added to, which may include other controls. Only
        // menus and the main window matter here, so the rest is left out.
        for (QWidget* w : a->associatedWidgets()) {
            if ((qobject_cast<QMenu*>(w) && w->objectName() != QLatin1String("usermenu")) || w == window())
                holders << w;
        }
        if (menuName.isEmpty()) {
            QVERIFY(holders.isEmpty());
        } else if (menuName == QLatin1String("window")) {
            QCOMPARE(holders, QList<QWidget*>{window()});
        } else {
            QMenu* m = menu(menuName);
            QVERIFY(m);
            // The whole list is compared, so an action that also turned up in a second menu or on
            // the window would fail, not just one missing from its own menu.
            QCOMPARE(holders, QList<QWidget*>{m});
            QCOMPARE(m->actions().indexOf(a), place);
        }
    }

    // The bar's menus in order; the separators and the entry made on the
    // Help menu itself.
    void menuBar()
    {
        auto* bar = window()->findChild<QMenuBar*>(QStringLiteral("menubar"));
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), static_cast<QWidget*>(window()));
        QStringList titles;
        for (QAction* a : bar->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"System", "Playback", "Rooms", "Help"}));
        // The Rooms menu is not filled by the window's actions. It has to be the very menu object
        // of the room selection, since a look-alike would not follow the rooms.
        QCOMPARE(bar->actions().at(2)->menu(), d()->roomSelection->roomMenu());

        const QList<QAction*> playback = menu("playbackMenu")->actions();
        // The eight Playback rows of actionTable_data() and two separators. The separators have no
        // row there, so they are checked here by position.
        QCOMPARE(playback.size(), 10);
        QVERIFY(playback.at(4)->isSeparator());
        QCOMPARE(playback.at(4)->text(), QStringLiteral("repeat"));
        QVERIFY(playback.at(8)->isSeparator());

        const QList<QAction*> help = menu("helpMenu")->actions();
        // Index 0 is the support centre, 2 and 3 the update checks, 5 the about box and 7 the
        // uninstall entry, with separators between them. The last has no row in
        // actionTable_data(), and otherHandlers() finds it by being last.
        QCOMPARE(help.size(), 8);
        for (int i : {1, 4, 6})
            QVERIFY(help.at(i)->isSeparator());
        QCOMPARE(help.last()->text(), QStringLiteral("Uninstall Orvane"));
        QVERIFY(help.last()->shortcut().isEmpty());
        QCOMPARE(menu("systemMenu")->actions().size(), 6);
    }

    // Without a master: "Manage User..." only warns, "Music Libraries..."
    // does nothing; "New Playlist" stays off while all users are selected.
    void withoutMaster()
    {
        // Holds only while no earlier test has called useMaster(). Test functions run in the order
        // they are declared, so this one has to stay above handlers().
        QVERIFY(!window()->master());
        // Has to be set up before the trigger. It also makes the warning compulsory: the test
        // fails if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, "onManageUser: not connected");
        action(Action::MANAGEUSER)->trigger();
        action(Action::SHAREMUSIC)->trigger();
        QVERIFY(m_pieces.calls.isEmpty());

        QVERIFY(window()->controller()->allUsersSelected());
        // User 0 stands for all users. Choosing it again must not turn "New Playlist" on, either
        // through the action or as the first entry of the System menu.
        window()->controller()->switchUser(0);
        QVERIFY(!action(Action::NEWPLAYLIST)->isEnabled());
        QVERIFY(!menu("systemMenu")->actions().first()->isEnabled());
    }

    // The shortcuts by key presses on the window, the two in no menu too.
    void shortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("name");
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << Action::PREVIOUSTRACK;
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << Action::NEXTTRACK;
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << Action::NEWPLAYLIST;
        QTest::newRow("Ctrl+M") << int(Qt::Key_M) << int(Qt::ControlModifier) << Action::SHAREMUSIC;
        QTest::newRow("Ctrl+Shift+N") << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << Action::NETWORKCONFIG;
        QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << Action::ADMIN;
        QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << Action::HELP;
    }

    void shortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, name);
        // Window shortcuts are matched in the active window only, so the key press would go
        // nowhere if the window were hidden or inactive.
        window()->show();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // Enabled for the shortcut's sake: with all users selected the
        // playlists section asks for a user, and previous and next follow
        // the rooms' playback, whenever its report comes in.
        QAction* pressed = action(name);
        // Put back right after the key press and before the check, because a failing QVERIFY2
        // returns from the function and would leave the action changed for later tests.
        const bool wasEnabled = pressed->isEnabled();
        pressed->setEnabled(true);
        QSignalSpy triggered(pressed, &QAction::triggered);
        QTest::keyClick(window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        pressed->setEnabled(wasEnabled);
        // Named in the failure message because a focused widget can claim a key before the
        // shortcut sees it, as a text field may do with Ctrl+Left. Two actions with the same
        // shortcut would also give zero triggers, since Qt then treats the key as ambiguous.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(triggered.count() == 1,
                 qPrintable(QStringLiteral("%1 triggers, focus on %2 %3")
                                .arg(triggered.count())
                                .arg(focus ? focus->metaObject()->className() : "nothing",
                                     focus ? focus->objectName() : QString())));
    }

    // Each report turns into checked and enabled states; nothing comes back
    // but shuffle and repeat as reported, and those only for a track that
    // can shuffle or repeat. Every row starts from a playing, muted library
    // track with shuffle and repeat all on.
    void copying_data()
    {
        QTest::addColumn<QVariantMap>("playback");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("canShuffle");
        QTest::addColumn<bool>("canRepeat");
        QTest::addColumn<QString>("repeatChecked");
        // Method and compact parameters of each expected request, in order of arrival, such as
        // "setShuffle [false]". Both players have to receive exactly this list.
        QTest::addColumn<QStringList>("requests");

        const QVariantMap track {{"track", "internal:7"}};
        // Works on its own copy of the map, so the shared track stays as it is for the next row; a
        // key present in both takes its value from the second map.
        auto with = [](QVariantMap map, const QVariantMap& more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                map.insert(it.key(), it.value());
            return map;
        };
        QTest::newRow("as before") << with(track, {{"state", 3}, {"muted", true}, {"shuffle", true}, {"repeat", 1},
                                                      {"can-next", true}, {"can-previous", true}})
                                   << true << true << true << true << true << true << Action::REPEAT
                                   << QStringList();
        // A key left out counts as off: "muted" and "can-previous" are missing here, so mute is
        // unchecked and previous disabled. The change from playing to paused must not be sent back
        // as a request.
        QTest::newRow("paused, unmuted, no previous")
            << with(track, {{"state", 2}, {"shuffle", true}, {"repeat", 1}, {"can-next", true}}) << false << false
            << true << false << true << true << Action::REPEAT << QStringList();
        // Differs from the starting state twice: repeat goes from 1 to 2 and shuffle, left out,
        // from on to off. Hence two requests, the one for repeat first.
        QTest::newRow("repeat track, no shuffle")
            << with(track, {{"state", 3}, {"muted", true}, {"repeat", 2}}) << true << true << false << false << true
            << true << Action::REPEATONCE << QStringList{"setRepeatOnce []", "setShuffle [false]"};
        QTest::newRow("no repeat")
            << with(track, {{"state", 3}, {"muted", true}, {"shuffle", true}, {"repeat", 0}}) << true << true
            << false << false << true << true << Action::CANCELREPEAT << QStringList{"cancelRepeat []"};
        // State 4 is not playing, so "Play" is unchecked although the player is about to play. No
        // "pause" may follow from that, as it would stop the player.
        QTest::newRow("buffering")
            << with(track, {{"state", 4}, {"muted", true}, {"shuffle", true}, {"repeat", 1}}) << false << true
            << false << false << true << true << Action::REPEAT << QStringList();
        // A radio stream can neither: shown off in the client only.
        QTest::newRow("stream") << QVariantMap{{"track", "TuneIn:s24939"}, {"state", 3}, {"muted", true},
                                       {"shuffle", true}, {"repeat", 1}}
                                << true << true << false << false << false << false << Action::CANCELREPEAT
                                << QStringList();
        // Shuffle is reported as on, but this track cannot shuffle, so it is shown unchecked and
        // disabled and no "setShuffle" goes out. Repeat does apply and differs from the starting
        // mode, which gives the one request.
        QTest::newRow("we7 track repeats only")
            << QVariantMap{{"track", "we7:123"}, {"state", 3}, {"muted", true}, {"shuffle", true}, {"repeat", 2}}
            << true << true << false << false << false << true << Action::REPEATONCE
            << QStringList{"setRepeatOnce []"};
        QTest::newRow("nothing") << QVariantMap{} << false << false << false << false << false << false
                                 << Action::CANCELREPEAT << QStringList();
    }

    void copying()
    {
        QFETCH(QVariantMap, playback);
        QFETCH(bool, playing);
        QFETCH(bool, muted);
        QFETCH(bool, next);
        QFETCH(bool, previous);
        QFETCH(bool, canShuffle);
        QFETCH(bool, canRepeat);
        QFETCH(QString, repeatChecked);
        QFETCH(QStringList, requests);

        // Brings every row to the same starting point whatever the row before left behind. The
        // limiter is then allowed to pass, so that requests caused by this report land before the
        // counts taken below.
        QVERIFY(report({{"track", "internal:7"}, {"state", 3}, {"muted", true}, {"shuffle", true}, {"repeat", 1},
            {"can-next", true}, {"can-previous", true}}));
        QVERIFY(playLimiterPassed());
        QVERIFY(action(Action::SHUFFLE)->isChecked());
        QVERIFY(action(Action::REPEAT)->isChecked());
        const int from[2] = {m_players[0]->events().size(), m_players[1]->events().size()};

        QVERIFY(report(playback));
        QCOMPARE(action(Action::PLAY)->isChecked(), playing);
        QCOMPARE(action(Action::MUTE)->isChecked(), muted);
        QCOMPARE(action(Action::NEXTTRACK)->isEnabled(), next);
        QCOMPARE(action(Action::PREVIOUSTRACK)->isEnabled(), previous);
        QCOMPARE(action(Action::SHUFFLE)->isEnabled(), canShuffle);
        // For a stream with "shuffle" true, canShuffle is false, so the action has to be unchecked
        // even though the player reports it as on.
        QCOMPARE(action(Action::SHUFFLE)->isChecked(), canShuffle && playback.value("shuffle").toBool());
        for (const QString& name : {Action::CANCELREPEAT, Action::REPEAT, Action::REPEATONCE}) {
            QCOMPARE(action(name)->isEnabled(), canRepeat);
            QCOMPARE(action(name)->isChecked(), name == repeatChecked);
        }

        // The rows mostly show that something was not sent, which means nothing until delayed
        // requests have had their chance to go out and arrive.
        QVERIFY(playLimiterPassed());
        for (int i = 0; i < 2; ++i) {
            QStringList got;
            for (const QJsonObject& e : m_players[i]->events().mid(from[i])) {
                const QString method = e.value("method").toString();
                // Keeps to requests that change playback. The skip sent by playLimiterPassed() and
                // the room's own queries are in the same event list and would otherwise count as
                // answers to the report.
                static const QStringList playbackRequests {"play", "pause", "mute", "setShuffle", "setRepeat",
                    "setRepeatOnce", "cancelRepeat"};
                if (e.value("event") != "rpc" || !playbackRequests.contains(method))
                    continue;
                got << method + ' ' + QJsonDocument(e.value("params").toArray()).toJson(QJsonDocument::Compact);
            }
            QVERIFY2(got == requests, qPrintable(got.join(QLatin1String(", "))));
        }
    }

    // A player whose shuffle flips with every report, and that notifies
    // after each request: one request per flip, and quiet once it stops.
    void flippingShuffleNoStorm()
    {
        const int rounds = 8;
        const int from[2] = {m_players[0]->events().size(), m_players[1]->events().size()};
        for (int i = 0; i < rounds; ++i) {
            // Even rounds report shuffle on and odd ones off, so of the eight rounds the last,
            // number 7, leaves it off. Each report is waited for, so no flip is merged with the
            // next.
            QVERIFY(report({{"track", "internal:7"}, {"state", 3}, {"shuffle", i % 2 == 0}}));
            QCOMPARE(action(Action::SHUFFLE)->isChecked(), i % 2 == 0);
        }
        // The same report once more, then all has arrived.
        QVERIFY(report({{"track", "internal:7"}, {"state", 3}, {"shuffle", (rounds - 1) % 2 == 0}}));
        QVERIFY(playLimiterPassed());
        for (int p = 0; p < 2; ++p) {
            // At most one request per flip, so eight, and the last has to be [false] to match the
            // final report. The queries of the first player are bounded too, at 4 * 8 + 4 = 36; a
            // loop between notice and request would soon pass that.
            const QList<QJsonArray> shuffles = sent(p, "setShuffle", from[p]);
            QVERIFY2(shuffles.size() <= rounds, qPrintable(QString::number(shuffles.size())));
            QVERIFY(!shuffles.isEmpty());
            QCOMPARE(shuffles.last(), QJsonArray{(rounds - 1) % 2 == 0});
            // Each player's notice after a request asks for one report.
            QVERIFY(sent(0, "playbackInfo", from[0]).size() <= 4 * rounds + 4);
        }
        // A report that changes nothing must add no request. An equal count afterwards shows that
        // the exchange has really come to rest and was not just slow.
        const int settledCount = sent(0, "setShuffle", from[0]).size();
        QVERIFY(report({{"track", "internal:7"}, {"state", 3}, {"shuffle", (rounds - 1) % 2 == 0}}));
        QVERIFY(playLimiterPassed());
        QCOMPARE(sent(0, "setShuffle", from[0]).size(), settledCount);
    }

    // Play and mute chosen by the user go to every player.
    void userChoices()
    {
        // Paused and, with "muted" left out, unmuted, so the two triggers can only mean play and
        // mute on. From a playing or muted state the same triggers would ask for the opposite.
        QVERIFY(report({{"track", "internal:7"}, {"state", 2}, {"shuffle", false}, {"repeat", 0}}));
        QVERIFY(playLimiterPassed());
        const int from[2] = {m_players[0]->events().size(), m_players[1]->events().size()};
        action(Action::PLAY)->trigger();
        action(Action::MUTE)->trigger();
        for (int p = 0; p < 2; ++p) {
            QVERIFY(!m_players[p]->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "play"; },
                10000, from[p]).isEmpty());
            QVERIFY(!m_players[p]->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "mute"; },
                10000, from[p]).isEmpty());
            QCOMPARE(sent(p, "mute", from[p]).first(), QJsonArray{true});
        }
    }

    // Each action with its handler's effect: the players' request, the
    // library area's page, the dialog (its frame when it has one), the web
    // page opened or the updates check.
    void handlers_data()
    {
        QTest::addColumn<QString>("name");
        // An empty request or page is simply not checked in handlers(). An empty dialog or address
        // is checked, and means that none may have appeared.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QSize>("frame");
        // True when the frame's largest size equals its smallest, so it cannot be resized. The
        // music libraries dialog starts at 600 by 450 and may grow.
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("url");
        auto row = [](const QString& name, const char* request, const char* page, const char* dialog,
                       QSize frame = QSize(), bool fixed = false, const char* url = "") {
            QTest::newRow(qPrintable(name)) << name << QString(request) << QString(page) << QString(dialog)
                                            << frame << fixed << QString(url);
        };
        row(Action::PLAY, "play", "", "");
        row(Action::NEXTTRACK, "nextN", "", "");
        row(Action::PREVIOUSTRACK, "previousN", "", "");
        row(Action::MUTE, "mute", "", "");
        row(Action::SHUFFLE, "setShuffle", "", "");
        row(Action::REPEAT, "setRepeat", "", "");
        row(Action::REPEATONCE, "setRepeatOnce", "", "");
        row(Action::CANCELREPEAT, "cancelRepeat", "", "");
        row(Action::MANAGEUSER, "", "", "manageUser");
        row(Action::SHAREMUSIC, "", "", "shareMusic", QSize(600, 450), false);
        row(Action::MANAGEROOMS, "", "", "manageRooms", QSize(500, 450), true);
        row(Action::SELECTMASTER, "", "", "selectMaster", QSize(500, 450), true);
        row(Action::ABOUT, "", "", "about");
        row(Action::NETWORKCONFIG, "", "", "networkConfig");
        row(Action::ADMIN, "", "", "admin");
        row(Action::EDITPREFS, "", "", "preferences");
        // Both update checks for the players end in the same recorded call, so these rows do not
        // tell the normal check from the early access one.
        row(Action::CHECKUPDATES, "", "", "checkForUpdates");
        row(Action::CHECKBETAUPDATES, "", "", "checkForUpdates");
        row(Action::HELP, "", "", "", QSize(), false, "https://www.orvane.invalid/guide");
        row(Action::HELP_FAQ, "", "", "", QSize(), false, "https://support.orvane.invalid/");
        row(Action::CHECKSOFTWAREUPDATES, "", "", "", QSize(), false, "https://www.orvane.invalid/desktop");
        row(Action::CHECKBETASOFTWAREUPDATES, "", "", "", QSize(), false, "https://www.orvane.invalid/early-access");
        row(Action::TRACKS, "", "TracksController", "");
        row(Action::ALBUMS, "", "AlbumsController", "");
        row(Action::ARTISTS, "", "ArtistsController", "");
        // Artists, composers and conductors share one controller class. The class name is all that
        // is compared, so these rows show that the page opens, not which of the three lists it
        // holds.
        row(Action::COMPOSERS, "", "ArtistsController", "");
        row(Action::CONDUCTORS, "", "ArtistsController", "");
        row(Action::QUEUE, "", "QueueController", "");
        row(Action::FAVSTATION, "", "RadioStationsController", "");
        row(Action::RADIO, "", "AddRadioStationController", "");
        row(Action::ADDFAVSTATION, "", "AddRadioStationController", "");
        row(Action::WE7, "", "We7ViewController", "");
        row(Action::DEEZER, "", "DeezerViewController", "");
    }

    void handlers()
    {
        QFETCH(QString, name);
        QFETCH(QString, request);
        QFETCH(QString, page);
        QFETCH(QString, dialog);
        QFETCH(QSize, frame);
        QFETCH(bool, fixed);
        QFETCH(QString, url);
        useMaster();
        if (QTest::currentTestFailed())
            return;
        // A state every toggle changes: paused, unmuted, not shuffled, and
        // a repeat mode other than the one the row chooses.
        QVERIFY(report({{"track", "internal:7"}, {"state", 2}, {"repeat", name == Action::CANCELREPEAT ? 1 : 0}}));
        QVERIFY(playLimiterPassed());
        const int from[2] = {m_players[0]->events().size(), m_players[1]->events().size()};
        // Setting up the master and the playback state may have recorded calls of its own; the
        // comparison below is for those of the trigger alone.
        m_pieces.calls.clear();

        // A default QSize is -1 by -1 and so invalid, which marks the rows without a frame. Those
        // with one need triggerFramed(), since a plain trigger would just record the call and show
        // nothing to measure.
        if (frame.isValid()) {
            const ShownFrame shown = triggerFramed(action(name));
            QCOMPARE(shown.page, name == Action::SHAREMUSIC ? QStringLiteral("ShareMusicDialog")
                                  : name == Action::MANAGEROOMS ? QStringLiteral("ManageRoomsDialog")
                                                                : QStringLiteral("SelectMasterDialog"));
            QCOMPARE(shown.minimum, frame);
            if (fixed)
                QCOMPARE(shown.maximum, frame);
            else
                QVERIFY(shown.maximum.width() > frame.width());
        } else {
            action(name)->trigger();
        }

        if (!request.isEmpty()) {
            for (int p = 0; p < 2; ++p) {
                QVERIFY(!m_players[p]->waitFor("rpc", [&](const QJsonObject& e) { return e.value("method") == request; },
                    10000, from[p]).isEmpty());
            }
        }
        QCOMPARE(m_pieces.calls, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        QCOMPARE(m_opener.opened, url.isEmpty() ? QStringList() : QStringList{url});
        if (!page.isEmpty()) {
            // Read straight after the trigger with no waiting, so the page has to change within
            // the action's handler.
            DCViewController* shown = window()->controller()->currentViewController();
            QVERIFY(shown);
            QCOMPARE(QString::fromLatin1(shown->metaObject()->className()), page);
        }
    }

    // "Uninstall Orvane" starts the uninstall (here it finds no desktop
    // source beside the test program); the firmware update's progress, the
    // radio context menu and "New Playlist" with all users selected.
    void otherHandlers()
    {
        QTest::ignoreMessage(QtWarningMsg, "user uninstall request triggered");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^OrvaneSource binary not found at"));
        menu("helpMenu")->actions().last()->trigger();

        // Called directly on the window's private part, as the table of handlers has no action for
        // it.
        d()->showUpdateProgress();
        QCOMPARE(m_pieces.calls, QStringList{"updateProgress"});

        QMenu radio;
        // With all users selected the menu has to stay empty, which also lets the same menu be
        // used again for user 1. There the single entry is triggered to show that it leads to the
        // page for adding stations.
        window()->controller()->switchUser(0);
        d()->onRadioContextMenu(&radio);
        QVERIFY(radio.actions().isEmpty());
        window()->controller()->switchUser(1);
        d()->onRadioContextMenu(&radio);
        QCOMPARE(radio.actions().size(), 1);
        QCOMPARE(radio.actions().first()->text(), QStringLiteral("&Add radio stations"));
        radio.actions().first()->trigger();
        QCOMPARE(QString::fromLatin1(window()->controller()->currentViewController()->metaObject()->className()),
                 QStringLiteral("AddRadioStationController"));
        // Back to all users, the state in which "New Playlist" asks for a user instead of making a
        // playlist.
        window()->controller()->switchUser(0);

        // The action is off while all users are selected, so it is turned on by hand to reach its
        // handler. The text of the box is compared whole.
        action(Action::NEWPLAYLIST)->setEnabled(true);
        m_pieces.calls.clear();
        action(Action::NEWPLAYLIST)->trigger();
        QCOMPARE(m_pieces.calls, QStringList {"box:To create a playlist please select a Orvane User"});
    }
};

ORVANE_GUI_TEST_MAIN(TestMainWindowActions)
#include "tst_mainwindowactions_netns.moc"
