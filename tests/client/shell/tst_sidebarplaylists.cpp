#include "TestMain.h"

#include "../views/ReplicatedRoom.h"

#include "AutoScrollArea.h"
#include "DCController.h"
#include "DCViewController.h"
#include "PlaylistController.h"
#include "Room.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarLabel.h"
#include "SideBarPlaylistEntry.h"
#include "SideBarPlaylistMenu.h"
#include "Ui_DCMainWindowMessage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// The prompts seam: records every box, input and menu, and answers as the
// test says.
class PlaylistPieces : public ShellPieces
{
public:
    QStringList log;
    QString inputText;
    bool inputAccepted = true;
    QString menuChoice;
    QMessageBox::StandardButton answer = QMessageBox::Yes;

    QString textInput(QWidget*, const QString& title, const QString& label, const QString& text,
                      const QString& okText, bool* accepted) override
    {
        log << QStringLiteral("input %1|%2|%3|%4").arg(title, label, text, okText);
        *accepted = inputAccepted;
        return inputAccepted ? inputText : QString();
    }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget* parent, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) override
    {
        log << QStringLiteral("box %1|%2|%3").arg(title, text).arg(int(buttons)) + (parent ? "|parent" : "");
        return answer;
    }
    QAction* runMenu(QMenu* menu, const QPoint&) override
    {
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        log << "menu " + entries.join(',');
        for (QAction* action : menu->actions()) {
            if (action->text() == menuChoice)
                return action;
        }
        return nullptr;
    }
};

// The heading's rows in display order, by text.
QStringList shownRows(SideBarEntry* heading)
{
    QList<SideBarEntry*> rows = heading->childEntries();
    std::sort(rows.begin(), rows.end(), [](SideBarEntry* a, SideBarEntry* b) {
        return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    QStringList texts;
    for (SideBarEntry* row : rows)
        texts << row->text();
    return texts;
}

// A drag of the tracks that enters the row and drops there; whether the
// drop was accepted.
bool dropTracks(QWidget* row, const QByteArray& payload)
{
    QMimeData data;
    data.setData("application/orvane-tracklist", payload);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &drop);
    return drop.isAccepted();
}

SideBarPlaylistEntry* rowNamed(SideBarEntry* heading, const QString& text)
{
    for (SideBarEntry* row : heading->childEntries()) {
        if (row->text() == text)
            return qobject_cast<SideBarPlaylistEntry*>(row);
    }
    return nullptr;
}

}

// The playlists sections of the side bar over the real controller, room
// and replica: a master stand-in with its database on 127.0.0.1 that
// creates, renames, deletes and fills playlists, and two player stand-ins.
// Users: 1 Ann, 2 Bob, 3 Cid; the iTunes playlists "Imported" (source 1,
// Bob's) and "Hidden" (source 3, outside the users' mask).
class TestSideBarPlaylists : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ReplicatedRoom m_room;
    DCController* m_controller = nullptr;
    PlaylistPieces m_pieces;
    std::unique_ptr<AutoScrollArea> m_area;
    SideBar* m_bar = nullptr;
    SideBarPlaylistMenu* m_user = nullptr;
    SideBarPlaylistMenu* m_itunes = nullptr;

    // The statements as one revision of the master's database. A playlist
    // and its user link go in one, as the master makes them: the replica
    // tells of changed playlists, not of changed links alone.
    bool master(const QStringList& statements)
    {
        for (const QString& statement : statements) {
            if (!m_room.library.masterStandIn->commandDone("sql " + statement))
                return false;
        }
        return m_room.library.masterStandIn->commandDone("commit");
    }
    bool master(const QString& statement) { return master(QStringList {statement}); }
    // The statements that make a "user" playlist linked to the user.
    static QStringList newPlaylist(const QString& name, int user)
    {
        return {QStringLiteral("INSERT INTO playlist (name, type, source) VALUES ('%1', 'user', 0)")
                    .arg(name),
                QStringLiteral("INSERT INTO user_playlists (user, playlist) VALUES (%1, (SELECT "
                               "max(id) FROM playlist))")
                    .arg(user)};
    }
    // The row of the "user" section named so, once the master made the
    // user's playlist unless the row was there; null when none came.
    SideBarPlaylistEntry* playlistRow(const QString& name, int user)
    {
        if (!rowNamed(m_user, name)) {
            if (!master(newPlaylist(name, user)))
                return nullptr;
            QTest::qWaitFor([&] { return rowNamed(m_user, name) != nullptr; }, 30000);
        }
        return rowNamed(m_user, name);
    }
    QStringList masterCalls(const QString& method, int from)
    {
        return ReplicatedRoom::calls(*m_room.library.masterStandIn, {method}, from);
    }
    int masterEvents() { return m_room.library.masterStandIn->events().size(); }
    bool masterSettled()
    {
        return settledStandIn(*m_room.library.masterStandIn, m_room.library.master);
    }
    int shownPlaylist() const
    {
        auto* shown = qobject_cast<PlaylistController*>(m_controller->currentViewController());
        return shown ? shown->playlistId() : -1;
    }
    int idOf(const QString& text) { return rowNamed(m_user, text) ? rowNamed(m_user, text)->playlistId() : -1; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void orderFollowsTheReplica();
    void itunesSection();
    void create_data();
    void create();
    void refusals_data();
    void refusals();
    void contextMenu_data();
    void contextMenu();
    void drops();
    void dropKeepsShownPlaylist();
    void doubleClickPlays();
    void closedReplicaKeepsRows();
    void emptySectionAsksForPlaylist();
    void messagePageStays();
};

void TestSideBarPlaylists::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateLibrarySettings(m_dir.path());
    QVERIFY(m_room.start(
        m_dir.path(),
        {"--tracks", "40", "--albums", "10", "--artists", "5", "--genres", "2", "--sources", "2",
         "--high-source", "0", "--users", "3", "--streamed", "0", "--playlists", "0"},
        "import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "for i, n in ((1, 'Ann'), (2, 'Bob'), (3, 'Cid')):\n"
        "    c.execute('UPDATE user SET name=? WHERE id=?', (n, i))\n"
        "c.execute(\"INSERT INTO playlist (name, type, source) \"\n"
        "          \"VALUES ('Imported', 'itunes', 1)\")\n"
        "c.execute('INSERT INTO user_playlists (user, playlist) VALUES (2, last_insert_rowid())')\n"
        "c.execute(\"INSERT INTO playlist (name, type, source) VALUES ('Hidden', 'itunes', 3)\")\n"
        "c.commit()\n"));
    ShellPieces::setInstance(&m_pieces);
    m_controller = m_room.controller.get();
    m_controller->switchUser(1);

    m_area = std::make_unique<AutoScrollArea>();
    m_bar = new SideBar(m_area.get());
    m_area->setWidget(m_bar);
    m_user = new SideBarPlaylistMenu(m_bar, m_area.get(), m_controller);
    m_user->setPlaylistType("user");
    m_user->showAddItem();
    m_bar->addMenu(m_user);
    m_itunes = new SideBarPlaylistMenu(m_bar, m_area.get(), m_controller);
    m_itunes->setText("iTunes Playlists");
    m_itunes->setPlaylistType("itunes");
    m_bar->addMenu(m_itunes);
    // Opened, as the main window does: drags reach shown rows only.
    m_user->setIsOpen(1);
    m_itunes->setIsOpen(1);
    m_area->resize(300, 600);
    m_area->show();
}

void TestSideBarPlaylists::cleanupTestCase()
{
    ShellPieces::setInstance(nullptr);
    m_area.reset();
    m_room.stop();
}

void TestSideBarPlaylists::init()
{
    m_pieces = PlaylistPieces();
    m_controller->switchUser(1);
}

// Sorted case-insensitively, equal names in the database's order; a
// rename moves the row, keeping its object name; a delete removes it.
void TestSideBarPlaylists::orderFollowsTheReplica()
{
    for (const char* name : {"beta", "Alpha", "alpha", "Gamma"}) {
        QVERIFY(master(newPlaylist(name, 1)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_user).mid(0, 5),
                              QStringList({"Add playlist", "Alpha", "alpha", "beta", "Gamma"}), 30000);
    const int beta = idOf("beta");
    QVERIFY(master(QStringLiteral("UPDATE playlist SET name='zulu' WHERE id=%1").arg(beta)));
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_user).mid(0, 5),
                              QStringList({"Add playlist", "Alpha", "alpha", "Gamma", "zulu"}), 30000);
    QCOMPARE(rowNamed(m_user, "zulu")->playlistId(), beta);
    QCOMPARE(rowNamed(m_user, "zulu")->objectName(), QString("beta"));
    QVERIFY(master(QStringLiteral("DELETE FROM playlist WHERE id=%1").arg(idOf("Gamma"))));
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_user).mid(0, 5),
                              QStringList({"Add playlist", "Alpha", "alpha", "zulu"}), 30000);
}

// By source mask (6: sources 1 and 2) whatever the user; no add row, never
// selected by itself.
void TestSideBarPlaylists::itunesSection()
{
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_itunes), QStringList({"Imported"}), 30000);
    m_controller->switchUser(0);
    QTRY_VERIFY(m_controller->allUsersSelected());
    QCOMPARE(shownRows(m_itunes), QStringList({"Imported"}));
    QVERIFY(!rowNamed(m_itunes, "Imported")->isSelected());
    // Not the owner (Bob is): the iTunes warning on a drop.
    m_controller->switchUser(1);
    SideBarPlaylistEntry* row = rowNamed(m_itunes, "Imported");
    QVERIFY(!dropTracks(row, "internal:1"));
    QCOMPARE(m_pieces.log,
             QStringList({"box Cannot Change Playlist!|You cannot modify this playlist.\niTunes playlists cannot be "
                          "modified from the Desktop Controller|1024"}));
    // No menu on an iTunes row.
    m_pieces.log.clear();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(row, &menu);
    QVERIFY(m_pieces.log.isEmpty());
    QVERIFY(!row->isSelected());

    // The mask decides: source 3 alone, none, then sources 1 and 2 again.
    for (const auto& [mask, rows] :
         {std::make_pair(8, QStringList {"Hidden"}), std::make_pair(0, QStringList()),
          std::make_pair(6, QStringList {"Imported"})}) {
        QVERIFY(m_room.library.masterStandIn->commandDone(
            QStringLiteral("answer sourceMaskForUser %1").arg(mask)));
        QVERIFY(m_room.library.masterStandIn->commandDone("notify sourcesChanged []"));
        QTRY_COMPARE_WITH_TIMEOUT(m_room.library.db->sourceMask(), qint64(mask), 30000);
        QCOMPARE(shownRows(m_itunes), rows);
    }
}

void TestSideBarPlaylists::create_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("sent");
    // How the master answers: "" creates, "mute" never answers, "fail"
    // answers with an error.
    QTest::addColumn<QString>("masterAnswer");

    QTest::newRow("all users") << 0 << "Mix" << true << false << "";
    QTest::newRow("cancelled") << 2 << "Mix" << false << false << "";
    QTest::newRow("empty") << 2 << "" << true << false << "";
    QTest::newRow("named") << 2 << "Mix" << true << true << "";
    QTest::newRow("silent master") << 2 << "Lost" << true << true << "mute";
    QTest::newRow("error answer") << 2 << "Lost" << true << true << "fail";
}

void TestSideBarPlaylists::create()
{
    QFETCH(int, user);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(bool, sent);
    QFETCH(QString, masterAnswer);
    m_controller->switchUser(user);
    if (!masterAnswer.isEmpty()) {
        // A row shown before, so that a refresh has another row than the
        // one that comes later to select.
        QVERIFY(playlistRow("Before", 2));
        QVERIFY(m_room.library.masterStandIn->commandDone(masterAnswer + " createPlaylist"));
        // The synchronous call waits no longer than needed here.
        Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 1000);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                "^SideBarPlaylistMenu: the master did not create the playlist \"Lost\""));
    }
    m_pieces.inputText = text;
    m_pieces.inputAccepted = accepted;
    const int from = masterEvents();
    m_user->createPlaylist();
    if (!masterAnswer.isEmpty()) {
        Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 10000);
        QVERIFY(m_room.library.masterStandIn->commandDone("answer createPlaylist"));
    }
    if (user == 0) {
        QCOMPARE(m_pieces.log, QStringList({"box |To create a playlist please select a Orvane User|1024"}));
    } else {
        QCOMPARE(m_pieces.log,
                 QStringList({"input New Playlist|Please give your playlist a name:||Create"}));
    }
    QVERIFY(masterSettled());
    if (!sent) {
        QVERIFY(masterCalls("createPlaylist", from).isEmpty());
        return;
    }
    QCOMPARE(masterCalls("createPlaylist", from),
             QStringList({QStringLiteral("createPlaylist [2,\"%1\"]").arg(text)}));
    if (!masterAnswer.isEmpty()) {
        // No id to wait for: a playlist that turns up later is not selected.
        QVERIFY(master(newPlaylist("Late", 2)));
        QTRY_VERIFY_WITH_TIMEOUT(rowNamed(m_user, "Late"), 30000);
        QVERIFY(!rowNamed(m_user, "Lost"));
        QVERIFY(!rowNamed(m_user, "Late")->isSelected());
        QVERIFY(shownPlaylist() != idOf("Late"));
        QVERIFY(master("DELETE FROM playlist WHERE name='Late'"));
        QTRY_VERIFY_WITH_TIMEOUT(!rowNamed(m_user, "Late"), 30000);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(m_user, "Mix") && rowNamed(m_user, "Mix")->isSelected(), 30000);
    const int mix = rowNamed(m_user, "Mix")->playlistId();
    QCOMPARE(shownPlaylist(), mix);
    // The next change of the replica keeps it shown.
    QVERIFY(master(newPlaylist("Other", 2)));
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(m_user, "Other"), 30000);
    QCOMPARE(shownPlaylist(), mix);
    QVERIFY(rowNamed(m_user, "Mix")->isSelected());
}

void TestSideBarPlaylists::refusals_data()
{
    QTest::addColumn<QList<int>>("owners");
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("several");

    QTest::newRow("Ann and Bob") << QList<int> {1, 2} << "Ann,Bob" << true;
    QTest::newRow("Ann") << QList<int> {1} << "Ann" << false;
}

// Cid owns none of them: each trigger shows its refusal, naming the owners,
// and sends nothing.
void TestSideBarPlaylists::refusals()
{
    QFETCH(QList<int>, owners);
    QFETCH(QString, names);
    QFETCH(bool, several);
    const QString name = QStringLiteral("Owned %1").arg(QTest::currentDataTag());
    QStringList statements {
        QStringLiteral("INSERT INTO playlist (name, type, source) VALUES ('%1', 'user', 0)").arg(name)};
    for (int owner : owners) {
        statements << QStringLiteral("INSERT INTO user_playlists (user, playlist) VALUES "
                                     "(%1, (SELECT max(id) FROM playlist WHERE name='%2'))")
                          .arg(owner)
                          .arg(name);
    }
    QVERIFY(master(statements));
    m_controller->switchUser(0);
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(m_user, name), 30000);
    // Cid's section lists none of them: his own row for the playlist.
    const int id = rowNamed(m_user, name)->playlistId();
    // The owners may reach the replica after the playlist itself, and a
    // playlist without owners is anyone's to change.
    QTRY_COMPARE_WITH_TIMEOUT(m_room.library.db->usersAssociatedWithPlaylist(id).size(), owners.size(), 30000);
    m_controller->switchUser(3);
    SideBarPlaylistEntry cidsRow(m_bar, m_area.get(), id, m_controller, name, "user");
    SideBarPlaylistEntry* row = &cidsRow;
    const int from = masterEvents();
    const QString change = several ? "change to one of the following users:\n" + names
                                   : "first choose user '" + names + "'.";
    const struct
    {
        const char* title;
        const char* verb;
        std::function<void()> trigger;
    } triggers[] = {
        {"Cannot Change Playlist!", "modify",
         [&] { QVERIFY(!dropTracks(row, "internal:1")); }},
        {"Cannot Delete Playlist!", "delete", [&] { row->deleteMe(); }},
        {"Cannot Rename Playlist!", "rename", [&] { row->showRenameLineEdit(); }},
    };
    for (const auto& t : triggers) {
        m_pieces.log.clear();
        t.trigger();
        const QString verb = QString::fromLatin1(t.verb);
        QCOMPARE(m_pieces.log,
                 QStringList({QStringLiteral("box %1|You cannot %2 this playlist.\nTo %2 this playlist you must %3|1024")
                                  .arg(QString::fromLatin1(t.title), verb, change)}));
    }
    QVERIFY(masterSettled());
    QVERIFY(masterCalls("addTrackToPlaylist", from).isEmpty());
    QVERIFY(masterCalls("deletePlaylist", from).isEmpty());
    QVERIFY(masterCalls("renamePlaylist", from).isEmpty());
}

void TestSideBarPlaylists::contextMenu_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("call");

    const QString menu = "menu &Rename...,&Delete";
    QTest::newRow("all users") << 0 << "&Rename..." << int(QMessageBox::Yes) << QStringList() << "";
    QTest::newRow("rename") << 1 << "&Rename..." << int(QMessageBox::Yes)
                            << QStringList({menu, "input Rename playlist|New name:|Menu|"})
                            << "renamePlaylist [%1,\"New\"]";
    QTest::newRow("delete yes") << 1 << "&Delete" << int(QMessageBox::Yes)
                                << QStringList({menu, "box Delete playlist?|Are you sure you wish to delete the "
                                                      "playlist\n'Menu'?|81920"})
                                << "deletePlaylist [%1]";
    QTest::newRow("delete no") << 1 << "&Delete" << int(QMessageBox::No)
                               << QStringList({menu, "box Delete playlist?|Are you sure you wish to delete the "
                                                     "playlist\n'Menu'?|81920"})
                               << "";
}

void TestSideBarPlaylists::contextMenu()
{
    QFETCH(int, user);
    QFETCH(QString, choice);
    QFETCH(int, answer);
    QFETCH(QStringList, log);
    QFETCH(QString, call);
    SideBarPlaylistEntry* row = playlistRow("Menu", 1);
    QVERIFY(row);
    m_controller->switchUser(user);
    m_bar->unselectAll(true);
    m_pieces.menuChoice = choice;
    m_pieces.answer = QMessageBox::StandardButton(answer);
    m_pieces.inputText = "New";
    const int from = masterEvents();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(row, &event);
    QCOMPARE(m_pieces.log, log);
    QCOMPARE(row->isSelected(), user != 0);
    QVERIFY(masterSettled());
    QStringList sent = masterCalls("renamePlaylist", from) + masterCalls("deletePlaylist", from);
    QCOMPARE(sent, call.isEmpty() ? QStringList() : QStringList({call.arg(row->playlistId())}));
}

// Track ids up to the first zero byte, empty parts skipped; "drophover"
// while an owner's drag hovers; the scroll area hears of enter, move,
// leave and drop.
void TestSideBarPlaylists::drops()
{
    SideBarPlaylistEntry* row = playlistRow("Drops", 1);
    QVERIFY(row);
    QMimeData data;
    data.setData("application/orvane-tracklist", QByteArray("internal:1,,internal:2\0internal:9", 33));

    m_controller->switchUser(0);
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &refused);
    QVERIFY(!row->label()->property("drophover").toBool());

    // The area scrolls by itself while the drag is in its top or bottom
    // margin: the row tells it where the drag is, in the area's terms.
    m_controller->switchUser(1);
    const auto at
        = [&](int y) { return row->mapFromGlobal(m_area->viewport()->mapToGlobal(QPoint(5, y))); };
    const int height = m_area->viewport()->height();
    QDragEnterEvent enter(at(10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(row->label()->property("drophover"), QVariant(true));
    QVERIFY(m_area->isScrolling());
    QDragMoveEvent middle(at(height / 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &middle);
    QVERIFY(!m_area->isScrolling());
    QDragMoveEvent bottom(at(height - 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &bottom);
    QVERIFY(m_area->isScrolling());
    QDragLeaveEvent leave;
    QApplication::sendEvent(row, &leave);
    QCOMPARE(row->label()->property("drophover"), QVariant(false));
    QVERIFY(!m_area->isScrolling());
    QApplication::sendEvent(row, &enter);
    QCOMPARE(row->label()->property("drophover"), QVariant(true));
    QVERIFY(m_area->isScrolling());

    const int from = masterEvents();
    QDropEvent drop(at(10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(row->label()->property("drophover"), QVariant(false));
    QVERIFY(!m_area->isScrolling());
    QVERIFY(masterSettled());
    QCOMPARE(masterCalls("addTrackToPlaylist", from),
             QStringList({QStringLiteral("addTrackToPlaylist [\"internal:1\",%1]").arg(row->playlistId()),
                          QStringLiteral("addTrackToPlaylist [\"internal:2\",%1]").arg(row->playlistId())}));
    QVERIFY(m_pieces.log.isEmpty());
}

// Showing playlist B, tracks dropped on A (the replica changes): B stays.
void TestSideBarPlaylists::dropKeepsShownPlaylist()
{
    for (const char* name : {"Keep A", "Keep B"}) {
        QVERIFY(master(newPlaylist(name, 1)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(m_user, "Keep A") && rowNamed(m_user, "Keep B"), 30000);
    SideBarPlaylistEntry* b = rowNamed(m_user, "Keep B");
    m_bar->select(b);
    QCOMPARE(shownPlaylist(), b->playlistId());
    QSignalSpy changed(m_room.library.db.get(), &ClientDb::playlistsChanged);
    const int from = masterEvents();
    QVERIFY(dropTracks(rowNamed(m_user, "Keep A"), "internal:3"));
    QVERIFY(!m_room.library.masterStandIn->waitFor("edited", {}, 30000, from).isEmpty());
    // Another user's playlist changes the replica's playlists as well.
    QVERIFY(master(newPlaylist("Bobs", 2)));
    QVERIFY(changed.wait(30000));
    QCOMPARE(shownPlaylist(), b->playlistId());
    QVERIFY(b->isSelected());
}

void TestSideBarPlaylists::doubleClickPlays()
{
    SideBarPlaylistEntry* row = playlistRow("Played", 1);
    QVERIFY(row);
    const int first = m_room.first->events().size();
    const int second = m_room.second->events().size();
    emit row->doubleClicked();
    // "play" leaves once the room's burst of play and pause is over.
    for (auto [standIn, from] :
         {std::make_pair(m_room.first.get(), first), std::make_pair(m_room.second.get(), second)})
        QVERIFY(!standIn
                     ->waitFor(
                         "rpc", [](const QJsonObject& e) { return e.value("method") == "play"; },
                         10000, from)
                     .isEmpty());
    QVERIFY(m_room.bothPlayersGot(
        {"loadPlaylist", "play"},
        {QStringLiteral("loadPlaylist [%1]").arg(row->playlistId()), "play []"}, first, second));
}

// A clone closes the replica until the new file is in place: whatever
// asks for a refresh meanwhile, the rows stay and the library area keeps
// the playlist it shows (no hint to create one).
void TestSideBarPlaylists::closedReplicaKeepsRows()
{
    SideBarPlaylistEntry* kept = playlistRow("Kept", 1);
    QVERIFY(kept);
    m_bar->select(kept);
    DCViewController* shown = m_controller->currentViewController();
    QCOMPARE(shownPlaylist(), kept->playlistId());
    const QStringList userRows = shownRows(m_user);
    const QStringList itunesRows = shownRows(m_itunes);

    ClientDb* db = m_room.library.db.get();
    QVERIFY(db->shutdown());
    QVERIFY(!db->inited());
    emit db->playlistsChanged();
    emit m_controller->sourceMaskChanged();
    m_controller->switchUser(2);
    m_controller->switchUser(1);
    QCOMPARE(shownRows(m_user), userRows);
    QCOMPARE(shownRows(m_itunes), itunesRows);
    QCOMPARE(m_controller->currentViewController(), shown);
    QVERIFY(kept->isSelected());

    // Open again (the user selection picks its remembered user then):
    // the same rows for the same user.
    QVERIFY(db->init());
    m_controller->switchUser(1);
    QCOMPARE(shownRows(m_user), userRows);
    QCOMPARE(shownRows(m_itunes), itunesRows);
}

void TestSideBarPlaylists::emptySectionAsksForPlaylist()
{
    SideBarPlaylistMenu empty(m_bar, m_area.get(), m_controller);
    empty.setPlaylistType("none of them");
    QVERIFY(empty.childEntries().isEmpty());
    empty.setSelected(0);
    auto* page = m_controller->widget()->currentWidget();
    QVERIFY(page);
    QLabel* message = page->findChild<QLabel*>("message");
    QVERIFY(message);
    QCOMPARE(message->text(), QString("Create a playlist and start dragging music into it."));
}

// A message the library area shows without a view controller (here the
// sync notice's kind of page) stays through a refresh; the section's own
// "create a playlist" message gives way to a playlist.
void TestSideBarPlaylists::messagePageStays()
{
    QVERIFY(playlistRow("Shown", 1));
    m_controller->showDCMainWindowMessage(QStringLiteral("Your music library is not available."));
    QVERIFY(!m_controller->currentViewController());
    QWidget* message = m_controller->widget()->currentWidget();
    QSignalSpy changed(m_room.library.db.get(), &ClientDb::playlistsChanged);
    QVERIFY(master(newPlaylist("Refreshing", 1)));
    QVERIFY(changed.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(m_user, "Refreshing"), 30000);
    m_controller->switchUser(2);
    m_controller->switchUser(1);
    QCOMPARE(m_controller->widget()->currentWidget(), message);
    QVERIFY(!m_controller->currentViewController());

    // A section's own message: its first playlist takes its place.
    SideBarPlaylistMenu fresh(m_bar, m_area.get(), m_controller);
    fresh.setPlaylistType("fresh");
    fresh.setSelected(0);
    QVERIFY(m_controller->widget()->currentWidget() != message);
    QVERIFY(!m_controller->currentViewController());
    QVERIFY(master({QStringLiteral("INSERT INTO playlist (name, type, source) VALUES ('Fresh One', 'fresh', 0)"),
                    QStringLiteral("INSERT INTO user_playlists (user, playlist) VALUES (1, (SELECT max(id) FROM "
                                   "playlist))")}));
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(&fresh, "Fresh One"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(shownPlaylist(), rowNamed(&fresh, "Fresh One")->playlistId(), 30000);
}

ORVANE_GUI_TEST_MAIN(TestSideBarPlaylists)
#include "tst_sidebarplaylists.moc"
