#include "TestMain.h"

#include "../views/ReplicatedRoom.h"

#include "AlbumsController.h"
#include "DCController.h"
#include "DCViewController.h"
#include "GridView.h"
#include "GridViewItem.h"
#include "ItemRoles.h"
#include "ListImageViewDelegate.h"
#include "ListView.h"
#include "PlaylistController.h"
#include "QueuePopUp.h"
#include "Room.h"
#include "ShellPieces.h"
#include "TracksListProxyController.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <memory>

namespace {

// Twelve rows in three album groups of four: column 0 shows the item id
// (100 + row), role 54 "Title r", role 56 "Album r", the queue entry of a
// row is 2 × row + 1.
QStandardItemModel* menuTestRows(QObject* parent)
{
    // The parent owns the model, so a recorder's rows die with the recorder. A test that replaces
    // the view controller thereby also invalidates the indexes the library controller was given.
    auto* model = new QStandardItemModel(12, 4, parent);
    for (int row = 0; row < 12; ++row) {
        model->setData(model->index(row, 0), 100 + row);
        for (int column = 1; column < 4; ++column)
            model->setData(model->index(row, column), QStringLiteral("r%1c%2").arg(row).arg(column));
        // The roles go on all four columns because clicks arrive on column 1 by default while
        // selections are read from column 0; both must yield the same id and group.
        for (int column = 0; column < 4; ++column) {
            const QModelIndex index = model->index(row, column);
            model->setData(index, 100 + row, ItemRoles::IdRole);
            model->setData(index, QStringLiteral("group %1").arg(row / 4), ItemRoles::GroupRole);
            model->setData(index, QStringLiteral("Title %1").arg(row), ItemRoles::FirstLineRole);
            model->setData(index, QStringLiteral("Album %1").arg(row), ItemRoles::FourthColumnRole);
            // Differs from the row number for every row (row 4 gives 9, row 7 gives 15), so code
            // that passed the row instead of the queue entry would show up in the expected
            // commands.
            model->setData(index, 2 * row + 1, ItemRoles::QueueIndexRole);
        }
    }
    return model;
}

// A view controller over its own rows whose answers and kind the test
// sets, recording in the test's log what the library controller and the
// pop-up ask of it.
template <class Base>
class MenuRecorder : public Base
{
public:
    // Forwards what follows the log to the base constructor. The base is built first, so by the
    // time the rows are made this object can already serve as their parent.
    template <typename... Args>
    MenuRecorder(QStringList* log, Args&&... args)
        : Base(std::forward<Args>(args)...)
        , m_log(log)
        , m_rows(menuTestRows(this))
    {
    }

    // Empty means the base's own viewStateId() is reported; a test sets it to pass as another kind
    // of view controller without building one.
    QString id;
    // INT_MIN stands for "not set", since 0 is a real view (the list) and could not mark the
    // absence of a choice. Unset, the base's default view applies.
    int view = INT_MIN;
    bool queue = true;
    bool remove = false;
    bool editQueue = false;
    bool confirm = true;

    QAbstractItemModel* model() const override { return m_rows; }
    int defaultView() const override { return view == INT_MIN ? Base::defaultView() : view; }
    QString viewStateId() const override { return id.isEmpty() ? Base::viewStateId() : id; }
    // The three answers ignore the index, so they hold for the whole selection alike; a mixed
    // selection cannot be set up with this recorder.
    bool canQueue(const QModelIndex&) const override { return queue; }
    bool canDeleteIndex(const QModelIndex&) const override { return remove; }
    bool canEditQueue(const QModelIndex&) const override { return editQueue; }
    void onPlay(const QModelIndex& index) override { record("onPlay", index); }
    void onDoubleClicked(const QModelIndex& index) override { record("onDoubleClicked", index); }
    void onPlayNow(const QModelIndex& index) override { record("onPlayNow", index); }
    void onPlayNext(const QModelIndex& index) override { record("onPlayNext", index); }
    void onPlayLater(const QModelIndex& index) override { record("onPlayLater", index); }
    // An id that does not arrive as an int is logged with a leading "?", so 102 passed as text
    // reads "?102" and fails the comparison even though the digits agree.
    void onPlaySelection(const QVariantList& ids, int position) override
    {
        QStringList texts;
        for (const QVariant& id : ids)
            texts << (id.userType() == QMetaType::Int ? id.toString() : "?" + id.toString());
        *m_log << QStringLiteral("onPlaySelection [%1] %2").arg(texts.join(',')).arg(position);
    }
    // Logs the rows in the order received, unsorted, so the expected "1,4,7" also checks the order
    // in which the controller collects them.
    bool confirmDelete(const QModelIndexList& indexes) override
    {
        QStringList rows;
        for (const QModelIndex& index : indexes)
            rows << QString::number(index.row());
        *m_log << "confirmDelete " + rows.join(',');
        return confirm;
    }
    // Only logs; the row stays in the model. The row numbers of later calls therefore remain those
    // of the untouched model.
    void deleteIndex(const QModelIndex& index) override { record("deleteIndex", index); }

protected:
    void record(const char* what, const QModelIndex& index)
    {
        *m_log << QStringLiteral("%1 %2").arg(what).arg(index.row());
    }
    QStringList* m_log;
    QStandardItemModel* m_rows;
};

// Separate from MenuRecorder because override compiles only where the base declares a virtual
// onPlayAll(), as the two track list bases used below do. The log needs this-> since names from a
// base that depends on a template parameter are not found otherwise.
template <class Base>
class TrackListRecorder : public MenuRecorder<Base>
{
public:
    using MenuRecorder<Base>::MenuRecorder;
    void onPlayAll(const QModelIndex& index, int position) override
    {
        *this->m_log << QStringLiteral("onPlayAll %1 %2").arg(index.row()).arg(position);
    }
};

using PlainRecorder = MenuRecorder<DCViewController>;
using TracksRecorder = TrackListRecorder<TracksListProxyController>;
using PlaylistRecorder = TrackListRecorder<PlaylistController>;

// The menu seam: records each menu's entries and picks the entry named, or
// none; something may run while the menu is "open".
class MenuPieces : public ShellPieces
{
public:
    // Stands in for showing the menu, so nothing blocks and no user is needed. The first action
    // whose text equals the choice is returned; null means nothing was chosen, as when a menu is
    // dismissed.
    QAction* runMenu(QMenu* menu, const QPoint&) override
    {
        ++runs;
        entries.clear();
        for (QAction* action : menu->actions())
            entries << action->text();
        // Runs after the entries are copied but before the choice is looked up, which is the
        // moment at which a change behind an open menu has to be survived.
        if (whileOpen)
            whileOpen();
        for (QAction* action : menu->actions()) {
            if (action->text() == choice)
                return action;
        }
        return nullptr;
    }

    int runs = 0;
    QStringList entries;
    QString choice;
    std::function<void()> whileOpen;
};

// Visibility is the test for "open": a pop-up that has been closed but not yet deleted is still
// among the top level widgets and must not be counted.
QList<QueuePopUp*> openPopUps()
{
    QList<QueuePopUp*> popUps;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* popUp = qobject_cast<QueuePopUp*>(widget); popUp && popUp->isVisible())
            popUps << popUp;
    }
    return popUps;
}

// Searches nested children too and needs the exact button text. Returns null when no button
// matches, so a caller that cannot be sure should check before clicking.
QPushButton* popUpButton(QWidget* popUp, const QString& text)
{
    for (QPushButton* button : popUp->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// QItemSelectionModel::selectedRows() reports only rows selected across all columns, which is why
// the tests select with the Rows flag. The result is sorted because the selection model gives no
// row order: selecting 7 and then 1 still compares as {1, 7}.
QList<int> selectedRows(QAbstractItemView* view)
{
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0))
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

}

// The library controller's context menu, queue pop-ups and small play
// operations, through the real controller: recording view controllers, the
// real room on two player stand-ins, a master stand-in with a generated
// library replicated into the client's replica, all on 127.0.0.1.
class TestLibraryContextMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the temporary directory it is started in, and so destroyed before it. It is
    // started once and shared by the tests, so a test that changes it has to put it back.
    ReplicatedRoom m_room;
    // The shell holds a pointer to this member from initTestCase() to cleanupTestCase(); init()
    // therefore assigns new contents to it and never replaces the object.
    MenuPieces m_pieces;
    QStringList m_log;
    // The length last confirmed by the room, which saves a round trip when it is unchanged. No
    // real length is -1, so the first report is always sent.
    int m_queueLength = -1;

    // The first player reports the queue length; the room has heard it.
    bool reportQueue(int length)
    {
        if (length == m_queueLength)
            return true;
        Room* room = m_room.controller->room();
        // Two steps: the first gives the player its new playback state, the second sends the
        // notification that makes the room take it up. Without the second the wait below would
        // have nothing to wait for.
        if (!m_room.first->commandDone(QStringLiteral("playback {\"queue-count\":%1}").arg(length))
            || !m_room.first->commandDone("notify playbackStateChanged []"))
            return false;
        if (!QTest::qWaitFor([&] { return room->queueCount() == length; }, 10000))
            return false;
        // Stored only once the room shows the length. After a failure or a timeout the old value
        // stays, so the next call tries again.
        m_queueLength = length;
        return true;
    }

    // Hands the new recorder to the library controller, which frees it when another controller or
    // null is set. Passing the same pointer to setController() again is allowed, and the tests do
    // so to have a changed view read.
    template <class Recorder, typename... Args>
    Recorder* use(Args&&... args)
    {
        auto* recorder = new Recorder(&m_log, m_room.controller.get(), std::forward<Args>(args)...);
        m_room.controller->setController(recorder);
        return recorder;
    }

    // Looks in the current view controller's model, so one must be set, and an index taken before
    // a replacement belongs to the old rows. Column 1 is the default for clicks; selections pass
    // 0.
    QModelIndex row(int r, int column = 1) const
    {
        return m_room.controller->currentViewController()->model()->index(r, column);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void selections_data();
    void selections();
    void queueActions_data();
    void queueActions();
    void deletes_data();
    void deletes();
    void removeFromQueue();
    void triggers_data();
    void triggers();
    void doubleClickOnePopUp();
    void controllerChangedWhileOpen_data();
    void controllerChangedWhileOpen();
    void addTracksToPlayList();
    void playIPodInput();
    void selectById_data();
    void selectById();
    void albumFromGridEndToEnd();
};

void TestLibraryContextMenu::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Done before the room starts, so that nothing started later reads or writes the user's own
    // settings.
    isolateLibrarySettings(m_dir.path());
    QVERIFY(m_room.start(m_dir.path(),
                         {"--tracks", "200", "--albums", "50", "--artists", "20", "--genres", "2",
                          "--sources", "2", "--high-source", "0", "--users", "2", "--streamed", "0",
                          "--playlists", "0"},
                         "import sys\n"));
    ShellPieces::setInstance(&m_pieces);
}

void TestLibraryContextMenu::cleanupTestCase()
{
    // Takes back the pointer to m_pieces, which would otherwise outlive this object.
    ShellPieces::setInstance(nullptr);
    m_room.stop();
}

void TestLibraryContextMenu::init()
{
    m_log.clear();
    m_pieces = MenuPieces();
    // Two queued entries is the shortest queue at which all four queue actions appear, so later
    // tests can choose any of them. Only entries() sets other lengths.
    QVERIFY(reportQueue(2));
}

void TestLibraryContextMenu::cleanup()
{
    // The function may hold references to locals of the test that has just ended, so it must go
    // before anything could open a menu again.
    m_pieces.whileOpen = nullptr;
    // A pop-up left open would be counted by openPopUps() in the next test.
    for (QueuePopUp* popUp : openPopUps())
        popUp->close();
    m_room.controller->setController(nullptr);
    // Objects released with deleteLater() wait for an event loop; delivering their deletion here
    // keeps one test's leftovers out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The entries, in menu order, for each queue length and each set of
// answers; no answer true: no menu at all.
void TestLibraryContextMenu::entries_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("queue");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("editQueue");
    QTest::addColumn<QStringList>("expected");
    for (int queued : {0, 1, 2}) {
        for (int answers = 0; answers < 8; ++answers) {
            // The three bits of the counter give the eight combinations. For example 5 is binary
            // 101: queue and editQueue true, remove false, which at queue length 1 expects Play
            // Now, Play Next and Remove from Queue.
            const bool queue = answers & 1, remove = answers & 2, editQueue = answers & 4;
            QStringList expected;
            if (queue) {
                expected << "Play Now";
                if (queued > 0)
                    expected << "Play Next";
                if (queued > 1)
                    expected << "Add to Queue" << "Replace Queue";
            }
            if (remove)
                expected << "Delete";
            if (editQueue)
                expected << "Remove from Queue";
            QTest::addRow("queue length %d, answers %d%d%d", queued, queue, remove, editQueue)
                << queued << queue << remove << editQueue << expected;
        }
    }
}

void TestLibraryContextMenu::entries()
{
    QFETCH(int, queued);
    QFETCH(bool, queue);
    QFETCH(bool, remove);
    QFETCH(bool, editQueue);
    QFETCH(QStringList, expected);
    QVERIFY(reportQueue(queued));
    auto* recorder = use<PlainRecorder>();
    recorder->queue = queue;
    recorder->remove = remove;
    recorder->editQueue = editQueue;
    recorder->view = DCController::ListMode;
    // Set a second time so that the list view chosen just above is read.
    m_room.controller->setController(recorder);
    m_room.controller->onViewContextMenu(QPoint(10, 10), row(3));
    // With no entry to offer the menu must not be run at all, rather than run empty; for answers
    // 000 both the count and the entries stay at their reset state.
    QCOMPARE(m_pieces.runs, expected.isEmpty() ? 0 : 1);
    QCOMPARE(m_pieces.entries, expected);
    QCOMPARE(m_log, QStringList());
}

// Which rows a choice acts on: the selection plus the clicked row in a
// list; the clicked cover alone in the grid; the clicked album group (or,
// in a playlist, every row) added by the grouped list's cover area; a
// track row's right click replaces the selection. All end up selected.
void TestLibraryContextMenu::selections_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("coverArea");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("selected");
    // Row 9 is clicked throughout, with rows 2 and 5 selected beforehand in the list views. The
    // ids are 100 + row, so 2, 5 and 9 give 102, 105 and 109.
    QTest::newRow("list") << "plain" << 0 << false << "onPlaySelection [102,105,109] 0" << QList<int> {2, 5, 9};
    // The selected rows are left empty because the grid has no list whose selection the test could
    // read.
    QTest::newRow("grid") << "plain" << 3 << false << "onPlaySelection [109] 0" << QList<int> {};
    // Row 9 is in group 9 / 4 = 2, that is rows 8 to 11, which join the rows 2 and 5 already
    // selected.
    QTest::newRow("grouped list, album group")
        << "tracks" << 2 << true << "onPlaySelection [102,105,108,109,110,111] 0" << QList<int> {2, 5, 8, 9, 10, 11};
    QTest::newRow("image column, every row")
        << "tracks" << 1 << true << "onPlaySelection [100,101,102,103,104,105,106,107,108,109,110,111] 0"
        << QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    QTest::newRow("track row, whole group in a list")
        << "tracks" << 0 << true << "onPlaySelection [109] 0" << QList<int> {9};
    // A plain view controller has its group selected all the same, but nothing is played: the
    // choice from the cover area only reaches track lists.
    QTest::newRow("whole group, no track list") << "plain" << 2 << true << "" << QList<int> {2, 5, 8, 9, 10, 11};
}

void TestLibraryContextMenu::selections()
{
    QFETCH(QString, kind);
    QFETCH(int, view);
    QFETCH(bool, coverArea);
    QFETCH(QString, expected);
    QFETCH(QList<int>, selected);
    if (kind == "plain")
        use<PlainRecorder>()->view = view;
    else
        use<TracksRecorder>()->view = view;
    // The view comes from the default view read on setting the controller.
    m_room.controller->setController(m_room.controller->currentViewController());
    QCOMPARE(m_room.controller->viewMode(), view);
    // Indexed by the view number: 0 list, 1 image column, 2 grouped list. The grid is 3 and has no
    // entry, so each use is guarded by view < 3.
    ListView* const views[] = {m_room.controller->listView(), m_room.controller->imageColumnView(),
                               m_room.controller->imageListView()};
    if (view < 3) {
        for (int r : {2, 5})
            views[view]->selectionModel()->select(row(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_pieces.choice = "Play Now";
    if (coverArea)
        m_room.controller->onViewContextMenuListViewImage(QPoint(5, 5), row(9));
    else
        m_room.controller->onViewContextMenu(QPoint(5, 5), row(9));
    QCOMPARE(m_pieces.runs, 1);
    QCOMPARE(m_log, expected.isEmpty() ? QStringList() : QStringList {expected});
    if (view < 3)
        QCOMPARE(selectedRows(views[view]), selected);
}

// Each queue entry hands the selected ids to the view controller with its
// position.
void TestLibraryContextMenu::queueActions_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("position");
    // The positions are the values the view controller receives; the albums test at the end sees
    // the 1 of Play Next arrive in the players' command.
    QTest::newRow("Play Now") << "Play Now" << 0;
    QTest::newRow("Play Next") << "Play Next" << 1;
    QTest::newRow("Add to Queue") << "Add to Queue" << 2;
    QTest::newRow("Replace Queue") << "Replace Queue" << 3;
}

void TestLibraryContextMenu::queueActions()
{
    QFETCH(QString, entry);
    QFETCH(int, position);
    use<PlainRecorder>()->view = DCController::ListMode;
    m_room.controller->setController(m_room.controller->currentViewController());
    // Row 7 is selected first and row 3 clicked after, yet the expected ids are 103,107: they are
    // passed in row order, not in the order of selection.
    m_room.controller->listView()->selectionModel()->select(
        row(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_pieces.choice = entry;
    m_room.controller->onViewContextMenu(QPoint(), row(3));
    QCOMPARE(m_log, QStringList {QStringLiteral("onPlaySelection [103,107] %1").arg(position)});
}

// Delete asks once for all rows, then deletes the highest row first;
// refused, nothing is deleted.
void TestLibraryContextMenu::deletes_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("expected");
    // Going from the highest row down matters because a removal shifts the rows below it: were row
    // 1 removed first, the former row 4 would be row 3 and the next call would hit the wrong item.
    QTest::newRow("confirmed") << true
                               << QStringList {"confirmDelete 1,4,7", "deleteIndex 7", "deleteIndex 4", "deleteIndex 1"};
    QTest::newRow("refused") << false << QStringList {"confirmDelete 1,4,7"};
}

void TestLibraryContextMenu::deletes()
{
    QFETCH(bool, confirm);
    QFETCH(QStringList, expected);
    auto* recorder = use<PlainRecorder>();
    recorder->view = DCController::ListMode;
    // Turns off the queue entries so that Delete is the only one, as the check of the entries
    // expects.
    recorder->queue = false;
    recorder->remove = true;
    recorder->confirm = confirm;
    m_room.controller->setController(recorder);
    for (int r : {7, 1})
        m_room.controller->listView()->selectionModel()->select(
            row(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_pieces.choice = "Delete";
    m_room.controller->onViewContextMenu(QPoint(), row(4));
    QCOMPARE(m_pieces.entries, QStringList {"Delete"});
    QCOMPARE(m_log, expected);
}

// Remove from Queue asks both players to remove each row's queue entry,
// the highest row first.
void TestLibraryContextMenu::removeFromQueue()
{
    auto* recorder = use<PlainRecorder>();
    recorder->view = DCController::ListMode;
    recorder->queue = false;
    recorder->editQueue = true;
    m_room.controller->setController(recorder);
    for (int r : {1, 7})
        m_room.controller->listView()->selectionModel()->select(
            row(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The event counts before the action limit the later comparison to commands sent from here on;
    // the players keep the events of earlier tests.
    const int fromFirst = m_room.first->events().size(),
              fromSecond = m_room.second->events().size();
    m_pieces.choice = "Remove from Queue";
    m_room.controller->onViewContextMenu(QPoint(), row(4));
    QCOMPARE(m_pieces.entries, QStringList {"Remove from Queue"});
    // Rows 7, 4 and 1 have the queue entries 15, 9 and 3. Removing 15 first leaves the places of 9
    // and 3 unchanged, so the three numbers stay valid as they are sent one by one.
    QVERIFY(m_room.bothPlayersGot(
        {"removeFromTrackList"},
        {"removeFromTrackList [15]", "removeFromTrackList [9]", "removeFromTrackList [3]"},
        fromFirst, fromSecond));
}

// Each trigger with each kind of view controller: a pop-up (its title, and
// whether it plays one item or the group, shown by its "Play Now"), the
// menu, a play of the view controller, or nothing.
void TestLibraryContextMenu::triggers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("expected");
    // The title tells which text the pop-up took: "Title 3" from the first line role, "Album 3"
    // from the fourth column role. The logged call tells whether one item or the whole group is
    // played; the last 0 is the position.
    const QString itemPopUp = "pop-up Title 3: onPlayNow 3";
    const QString groupPopUp = "pop-up Album 3: onPlayAll 3 0";
    const QString playlistPopUp = "pop-up Road trip: onPlayAll 3 0";
    const struct
    {
        const char* kind;
        const char* trigger;
        QString expected;
    } rows[] = {
        {"AlbumsController", "cover", itemPopUp},
        {"ArtistsController", "cover", itemPopUp},
        {"RadioStationsController", "cover", "onPlay 3"},
        {"TracksController", "cover", "onPlay 3"},
        {"none", "cover", "nothing"},
        {"TracksController", "combo", groupPopUp},
        {"AlbumTracksController", "combo", groupPopUp},
        {"PlaylistController", "combo", groupPopUp},
        {"AlbumsController", "combo", "nothing"},
        {"none", "combo", "nothing"},
        {"TracksController", "activated", itemPopUp},
        {"AlbumTracksController", "activated", itemPopUp},
        {"ArtistTracksController", "activated", itemPopUp},
        {"PlaylistController", "activated", itemPopUp},
        {"AlbumsController", "activated", "onDoubleClicked 3"},
        {"QueueController", "activated", "onDoubleClicked 3"},
        {"none", "activated", "nothing"},
        {"TracksController", "track left", itemPopUp},
        {"TracksController", "track right", "menu"},
        {"PlaylistController", "track right", "menu"},
        {"QueueController", "track right", "onDoubleClicked 3"},
        {"PlaylistController", "playlist cover left", playlistPopUp},
        {"PlaylistController", "playlist cover right", "menu"},
        {"TracksController", "playlist cover left", "nothing"},
        {"AlbumsController", "playlist cover right", "nothing"},
        {"none", "playlist cover left", "nothing"},
    };
    for (const auto& r : rows)
        QTest::addRow("%s, %s", r.kind, r.trigger) << QString(r.kind) << QString(r.trigger) << r.expected;
}

void TestLibraryContextMenu::triggers()
{
    QFETCH(QString, kind);
    QFETCH(QString, trigger);
    QFETCH(QString, expected);
    // The kind decides the recorder class, since a group can only be played by one that has
    // onPlayAll(). The playlist recorder gets no id, so the check below also proves that its base
    // reports "PlaylistController" itself.
    if (kind == "PlaylistController") {
        use<PlaylistRecorder>(501, QString("Road trip"));
    } else if (kind.endsWith("TracksController")) {
        use<TracksRecorder>()->id = kind;
    } else if (kind != "none") {
        use<PlainRecorder>()->id = kind;
    }
    if (m_room.controller->currentViewController()) {
        QCOMPARE(m_room.controller->currentViewController()->viewStateId(), kind);
    }
    // Without a view controller row() would have no model to ask, so a separate model supplies a
    // valid index. The "nothing" results then come from the missing controller and not from an
    // invalid index.
    const QModelIndex index = kind == "none" ? menuTestRows(this)->index(3, 1) : row(3);
    // The signals are emitted on the views themselves, so the controller's connections are tested
    // along with its handlers. "playlist cover" does not begin with "track" and so reaches the
    // last branch.
    if (trigger == "cover")
        emit m_room.controller->gridView()->play(index);
    else if (trigger == "combo")
        emit m_room.controller->imageListDelegate()->coverDetails(index);
    else if (trigger == "activated")
        emit m_room.controller->listView()->activated(index);
    else if (trigger.startsWith("track"))
        m_room.controller->viewSingleTrackMenu(
            index, trigger.endsWith("right") ? Qt::RightButton : Qt::LeftButton, QPoint(5, 5));
    else
        emit m_room.controller->imageColumnView()->coverPlay(
            index, trigger.endsWith("right") ? Qt::RightButton : Qt::LeftButton, QPoint(5, 5));

    QString outcome;
    const QList<QueuePopUp*> popUps = openPopUps();
    // A pop-up is looked for first, then a menu, then a direct call. The log is joined into the
    // outcome, so an extra call beside the pop-up's own would also break the comparison.
    if (!popUps.isEmpty()) {
        QCOMPARE(popUps.size(), 1);
        QCOMPARE(m_room.controller->popUpIndex(), index);
        auto* title = popUps.first()->findChild<QLabel*>("queueObjectName");
        QVERIFY(title);
        QPushButton* now = popUpButton(popUps.first(), "Play Now");
        QVERIFY(now);
        // Pressing the button makes the pop-up show what it stands for: it logs "onPlayNow 3" for
        // an item or "onPlayAll 3 0" for a group.
        now->click();
        outcome = "pop-up " + title->text() + ": " + m_log.join("; ");
    } else if (m_pieces.runs > 0) {
        QCOMPARE(m_pieces.runs, 1);
        outcome = "menu";
    } else {
        outcome = m_log.isEmpty() ? "nothing" : m_log.join("; ");
    }
    QCOMPARE(outcome, expected);
}

// The cover emits its play twice on a double click of its play icon (once
// on each release): one pop-up opens.
void TestLibraryContextMenu::doubleClickOnePopUp()
{
    use<PlainRecorder>()->id = "AlbumsController";
    const QModelIndex index = row(3);
    // The second signal comes while the first pop-up is still visible, which is the case that must
    // not open another.
    emit m_room.controller->gridView()->play(index);
    emit m_room.controller->gridView()->play(index);
    QCOMPARE(openPopUps().size(), 1);
    popUpButton(openPopUps().first(), "Cancel")->click();
    QCOMPARE(openPopUps().size(), 0);
    // Once closed, the next press opens a new one.
    emit m_room.controller->gridView()->play(row(4));
    QCOMPARE(openPopUps().size(), 1);
    QCOMPARE(m_room.controller->popUpIndex(), row(4));
}

// The view controller is replaced (its rows freed with it) while the menu
// is open, or its rows go: the choice does nothing.
void TestLibraryContextMenu::controllerChangedWhileOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another controller") << "controller";
    QTest::newRow("no controller") << "none";
    QTest::newRow("master lost") << "master";
    QTest::newRow("clicked row removed") << "row";
}

void TestLibraryContextMenu::controllerChangedWhileOpen()
{
    QFETCH(QString, change);
    use<PlainRecorder>()->view = DCController::ListMode;
    m_room.controller->setController(m_room.controller->currentViewController());
    m_room.controller->listView()->selectionModel()->select(
        row(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A QPointer turns null when its object is deleted, which lets the test see that the replaced
    // view controller is really gone and not merely unused.
    QPointer<DCViewController> first = m_room.controller->currentViewController();
    QStringList otherLog;
    m_pieces.choice = "Play Now";
    m_pieces.whileOpen = [&] {
        if (change == "controller") {
            // The replacement writes to its own log, so a choice wrongly carried over to the new
            // view controller would be seen there.
            auto* other = new PlainRecorder(&otherLog, m_room.controller.get());
            other->view = DCController::ListMode;
            m_room.controller->setController(other);
        } else if (change == "none") {
            m_room.controller->setController(nullptr);
        } else if (change == "master") {
            m_room.controller->setMaster(QSharedPointer<Node>());
        } else {
            // Row 7 stays selected, as row 6 after the removal. The empty log shows that losing
            // the clicked row drops the whole choice instead of playing what is left.
            m_room.controller->currentViewController()->model()->removeRow(3);
        }
    };
    m_room.controller->onViewContextMenu(QPoint(), row(3));
    QCOMPARE(m_pieces.runs, 1);
    // Removing a row leaves the view controller in place; the other three changes must free it.
    if (change != "row")
        QVERIFY(!first);
    QCOMPARE(m_log, QStringList());
    QCOMPARE(otherLog, QStringList());
    // The room is shared, so the master goes back for the tests that follow. Setting it leaves no
    // current user (-1), hence the explicit switch to user 0.
    if (change == "master") {
        m_room.controller->setMaster(m_room.library.master);
        QCOMPARE(m_room.controller->currentUser(), -1);
        m_room.controller->switchUser(0);
    }
}

// One request per track, in order, to the master; none without tracks or
// without a master.
void TestLibraryContextMenu::addTracksToPlayList()
{
    LocalPellor& master = *m_room.library.masterStandIn;
    int from = master.events().size();
    m_room.controller->addTracksToPlayList(7, {"internal:1", "internal:2"});
    m_room.controller->addTracksToPlayList(8, {});
    QVERIFY(settledStandIn(master, m_room.library.master));
    QCOMPARE(ReplicatedRoom::calls(master, {"addTrackToPlaylist"}, from),
             QStringList({"addTrackToPlaylist [\"internal:1\",7]",
                          "addTrackToPlaylist [\"internal:2\",7]"}));

    DCController alone;
    from = master.events().size();
    // Has to come before the call that prints the message. It is a check as well: Qt Test fails
    // the test if the message never appears.
    QTest::ignoreMessage(QtDebugMsg, "DCController:addTracksToPlayList: not connected");
    alone.addTracksToPlayList(7, {"internal:1"});
    QVERIFY(settledStandIn(master, m_room.library.master));
    QCOMPARE(ReplicatedRoom::calls(master, {"addTrackToPlaylist"}, from), QStringList());
}

// Input 1 of the room's first player, asked of every player; a room
// without players asks nothing.
void TestLibraryContextMenu::playIPodInput()
{
    // Taken before both calls, so the controller without a room is covered by the same comparison
    // as the real one.
    const int fromFirst = m_room.first->events().size(),
              fromSecond = m_room.second->events().size();
    DCController alone;
    alone.playIPodInput();
    m_room.controller->playIPodInput();
    // Both players are expected to get the first player's id, the second one too: the input is
    // named by its owner, not by the receiver.
    const QString expected
        = QStringLiteral("playInput [\"%1\",1]").arg(m_room.firstNode->id().toString());
    QVERIFY(m_room.bothPlayersGot({"playInput"}, {expected}, fromFirst, fromSecond));
}

// Rows of a model mixing numbers and texts: a library track's number or its
// text form matches; another protocol's text only; nothing else.
void TestLibraryContextMenu::selectById_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<int>>("selected");
    // The number 5 matches the two numeric rows only, and "internal:5" adds the text row 1.
    // "we7:5" must not match the plain 5s, nor "TuneIn:s123" the bare "s123" in row 6.
    QTest::newRow("int 5") << "5" << QList<int> {0, 5};
    QTest::newRow("internal:5") << "internal:5" << QList<int> {0, 1, 5};
    QTest::newRow("TuneIn:s123") << "TuneIn:s123" << QList<int> {2};
    QTest::newRow("we7:5") << "we7:5" << QList<int> {4};
    QTest::newRow("internal:77") << "internal:77" << QList<int> {};
    QTest::newRow("invalid") << "" << QList<int> {};
}

void TestLibraryContextMenu::selectById()
{
    QFETCH(QString, id);
    QFETCH(QList<int>, selected);
    auto* recorder = use<PlainRecorder>();
    recorder->view = DCController::ListMode;
    m_room.controller->setController(recorder);
    QAbstractItemModel* model = recorder->model();
    const QVariantList ids {5, "internal:5", "TuneIn:s123", 7, "we7:5", 5, "s123", "internal:6"};
    // Overwrites the ids of rows 0 to 7 in column 0, the column looked at here. Rows 8 to 11 keep
    // 108 to 111, which none of the cases asks for.
    for (int r = 0; r < ids.size(); ++r)
        model->setData(model->index(r, 0), ids.at(r), ItemRoles::IdRole);
    ListView* list = m_room.controller->listView();
    // Rows selected before are let go.
    list->selectionModel()->select(model->index(11, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The number goes in as an int and the others as a TrackId, so both ways of calling are
    // covered; the empty text stands for a default constructed id.
    if (id == "5")
        m_room.controller->selectById(5);
    else
        m_room.controller->selectById(id.isEmpty() ? TrackId() : TrackId(id));
    QCOMPARE(selectedRows(list), selected);
    // The first match also becomes the current row. With no match only the empty selection is
    // checked, not the current index.
    if (!selected.isEmpty())
        QCOMPARE(list->selectionModel()->currentIndex().row(), selected.first());
}

// The road of one request: the albums grid's play control on album 42,
// the pop-up's "Play Next", and both players load the album next.
void TestLibraryContextMenu::albumFromGridEndToEnd()
{
    // Uses the real albums controller in place of a recorder, so the result is read from the
    // players and the log plays no part.
    m_room.controller->showAlbums();
    QVERIFY(qobject_cast<AlbumsController*>(m_room.controller->currentViewController()));
    QCOMPARE(m_room.controller->viewMode(), int(DCController::GridMode));
    GridView* grid = m_room.controller->gridView();
    GridViewItem* cover = nullptr;
    // The grid fills from the replicated library after showAlbums() returns, so the cover is
    // awaited for up to ten seconds. It is found by its id, as its place in the grid depends on
    // the sort order.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (GridViewItem* item : grid->items()) {
                if (item->modelIndex().data(ItemRoles::IdRole).toInt() == 42)
                    cover = item;
            }
            return cover != nullptr;
        },
        10000));
    const int fromFirst = m_room.first->events().size(),
              fromSecond = m_room.second->events().size();
    // Emitted on the cover, not on the grid as in triggers(), so the step from item to grid is
    // included.
    emit cover->play(cover->modelIndex());
    QCOMPARE(openPopUps().size(), 1);
    QueuePopUp* popUp = openPopUps().first();
    QCOMPARE(popUp->findChild<QLabel*>("queueObjectName")->text(),
             cover->modelIndex().data(ItemRoles::FirstLineRole).toString());
    // Offered because init() reports a queue that is not empty; its position 1 is the second
    // number in the expected command.
    popUpButton(popUp, "Play Next")->click();
    QVERIFY(m_room.bothPlayersGot({"loadAlbumToPos"}, {"loadAlbumToPos [42,1]"}, fromFirst,
                                  fromSecond));
}

// The include after it is needed because the Q_OBJECT class is defined in a source file, not a
// header: its generated meta-object code has to be compiled here, where the class is visible.
ORVANE_GUI_TEST_MAIN(TestLibraryContextMenu)
#include "tst_librarycontextmenu.moc"
