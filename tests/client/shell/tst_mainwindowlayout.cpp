/*
 * Drives one shared main window by menu choices, key presses and emitted signals, then compares
 * the page opened, the navigation mark, the search text and the side bar's width. The fixture
 * first sets up settings, fake pieces and recording nodes, builds the window, and waits for a
 * master and a valid replica; before a test the room goes back to the Kitchen node and the call
 * log is emptied. Many tests put a probe page in place first, so that a page left alone can be
 * told from one newly opened. The window's state carries over between tests, so their order
 * matters: the check of the start state comes before the tests that move the side bar, and the one
 * that rebuilds the window is last.
 */
#include "TestMain.h"

#include "LogCapture.h"
#include "MainWindowTestSupport.h"
#include "RecordingNode.h"

#include "Action.h"
#include "ActionManager.h"
#include "AlbumTracksController.h"
#include "ArtistsController.h"
#include "AutoScrollArea.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DCViewController.h"
#include "Discovery.h"
#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"
#include "ElidedTextLabel.h"
#include "ListViewComboBox.h"
#include "NodeFactory.h"
#include "PlaybackControls.h"
#include "PlaybackStatus.h"
#include "Room.h"
#include "RoomSelectionManager.h"
#include "SearchBarLineEdit.h"
#include "Settings.h"
#include "SideBar.h"
#include "SideBarPlaylistMenu.h"
#include "UserSelectionManager.h"
#include "services/ServiceSettings.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTcpServer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Settings;

namespace {

// A view controller with a footer and a search widget of its own, which
// records the searches it is given.
class LayoutProbeController : public DCViewController
{
    Q_OBJECT
public:
    // The two flags are fixed here and decide whether the create functions below hand out a label
    // or null. A page with neither is what footerAndSearchWidgetSwap uses to see the old widgets
    // removed without successors.
    LayoutProbeController(DCController* controller, bool footer, bool searchWidget)
        : DCViewController(controller)
        , m_footer(footer)
        , m_searchWidget(searchWidget)
    {
    }
    QAbstractItemModel* model() const override { return nullptr; }
    int defaultView() const override { return 0; }
    // Makes a new label without a parent on each call, so it belongs to whoever asked for it. The
    // tests find it by its object name, as they hold no pointer to it.
    QWidget* createFooterWidget() const override
    {
        if (!m_footer)
            return nullptr;
        auto* footer = new QLabel(QStringLiteral("footer"));
        footer->setObjectName(QStringLiteral("probeFooter"));
        return footer;
    }
    QWidget* createSearchWidget() const override
    {
        if (!m_searchWidget)
            return nullptr;
        auto* widget = new QLabel(QStringLiteral("kind"));
        widget->setObjectName(QStringLiteral("probeSearchWidget"));
        return widget;
    }
    // Texts are appended in the order they arrive, so searchTyping can check both how many
    // searches ran and what the latest one was.
    void onSearch(const QString& text) override { searches << text; }

    QStringList searches;

private:
    bool m_footer;
    bool m_searchWidget;
};

// A node with its HTTP port on a listener of the test's that never answers:
// the replica's clone waits there instead of reaching anything.
class LayoutTestNode : public RecordingNode
{
public:
    // The log and clock stay the fixture's and are passed on as plain pointers. The port is copied
    // now, so the listener has to be listening before a node is made: until then QTcpServer
    // reports port 0.
    LayoutTestNode(const QString& name, QList<Call>* log, const QElapsedTimer* clock, quint16 port)
        : RecordingNode(name, log, clock)
        , m_port(port)
    {
    }
    quint16 httpPort() const override { return m_port; }

private:
    quint16 m_port;
};

// deleteLater() only posts an event, which normally waits for the event loop. Sending those events
// here, for every receiver, lets a test check right afterwards that a replaced widget is really
// gone.
void flushLayoutDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}

// The main window built offscreen on a discovery without a network: a
// master and two rooms of recording nodes in the test's process.
class TestMainWindowLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Installed as the ShellPieces instance before the window is built and taken out again in
    // cleanupTestCase, so that no pointer to this member outlives the fixture. It is reset before
    // each test.
    MainWindowTest::RecordingPieces m_pieces;
    QTcpServer m_silentHttp;
    // One log for all the nodes, which is why digitalOutChecks has to filter by room. It and the
    // clock are declared before the nodes, so the fixture lets go of its nodes before these two
    // are destroyed.
    QList<RecordingNode::Call> m_calls;
    QElapsedTimer m_clock;
    QSharedPointer<RecordingNode> m_master;
    // Index 0 is Kitchen, the node init() gives the room; index 1 is Hall, used where a test needs
    // a different room.
    QSharedPointer<RecordingNode> m_rooms[2];

    // instance() builds the window when there is none, so the first call has to come after the
    // settings are written. The pointer is asked for anew each time because we7HeadOnlyWhenEnabled
    // deletes the window and gets another.
    DCMainWindow* window() { return DCMainWindow::instance(); }
    DCMainWindow::DCMainWindowPrivate* d() { return window()->privatePart(); }
    DCController* controller() { return window()->controller(); }
    Room* room() { return controller()->room(); }
    // Entry 1 of the splitter is the side bar's scroll area, entry 0 the library area. A width of
    // 0 means collapsed, and value() also gives 0 should there be no second entry.
    int sideBarSize() { return d()->splitter->sizes().value(1); }

    // Type and flags are filled in before the node is handed to the factory, since the "master"
    // and "source" flags are what the tests rely on to have it found in that part.
    QSharedPointer<RecordingNode> makeNode(const QString& name, const QString& type, const QStringList& flags)
    {
        QSharedPointer<RecordingNode> node(new LayoutTestNode(name, &m_calls, &m_clock, m_silentHttp.serverPort()));
        node->nodeType = type;
        node->flags = flags;
        return node;
    }

    // Showing takes effect within the call, so the width is checked without waiting. A failed
    // QVERIFY leaves this helper only; the calling test runs on, though it is marked as failed.
    void showSideBar()
    {
        d()->toggleSidebarVisibility(true);
        QVERIFY(sideBarSize() > 0);
    }

    // Collapsing is done by a timer, so the width has to be polled while events are processed.
    // Tests that need a closed side bar call this first, to let a collapse started by the test
    // before run out.
    void waitSideBarCollapsed() { QTRY_COMPARE(sideBarSize(), 0); }

    // The side bar stays as it is: no collapse is pending.
    void verifySideBarShown()
    {
        // The width alone would not tell: with a collapse pending the side bar is still wide until
        // the timer fires. An inactive timer together with a width above 0 means it stays open.
        QVERIFY(!d()->sideBarHideTimer.isActive());
        QVERIFY(sideBarSize() > 0);
    }

    // Puts a fresh probe in the library area, replacing the current page. The returned pointer is
    // for use only until the next page is set, as a replaced controller gets deleted.
    LayoutProbeController* useProbe(bool footer = false, bool searchWidget = false)
    {
        auto* probe = new LayoutProbeController(controller(), footer, searchWidget);
        controller()->setController(probe);
        return probe;
    }

    // The checks of the room's digital output since the calls were cleared.
    int digitalOutChecks()
    {
        // The room is looked up at the time of counting, so after selectRoom() the checks of the
        // new room count and those of the former one do not. The ids are compared as QUuid, so the
        // letter case of their text makes no difference.
        int count = 0;
        for (const RecordingNode::Call& call : qAsConst(m_calls)) {
            if (call.method == QLatin1String("isDigitalOutEnabled")
                && QUuid(call.userData.toString()) == room()->node()->id())
                ++count;
        }
        return count;
    }

    // As a click on the navigation bar: the scene marks the entry, then
    // reports it.
    void choose(const QString& button)
    {
        // Both steps are needed, since processMenu() by itself leaves the mark alone for ordinary
        // entries: with "Queue" marked, processMenu("Tracks") opens the tracks page and "Queue"
        // stays marked. What happens on a later room change depends on the mark.
        d()->navigationScene->setSelected(button);
        d()->processMenu(button);
    }

    // The texts of the library area's message pages, as each was shown:
    // the side bar's playlists may put their own in its place later.
    QStringList m_messages;
    // Called once, after the window is up; a second call would record each message twice. The text
    // is read at the moment a page becomes current, so a text set on it afterwards is not seen.
    void recordMessages()
    {
        QStackedWidget* stack = controller()->widget();
        connect(stack, &QStackedWidget::currentChanged, this, [this, stack] {
            QWidget* page = stack->currentWidget();
            // The current widget is null when the stack has run empty, and pages without a label
            // named "message" are ordinary pages; both add nothing.
            if (auto* label = page ? page->findChild<QLabel*>(QStringLiteral("message")) : nullptr)
                m_messages << label->text();
        });
    }

    // Gives the class of the actual object, not of the base pointer, which works because the page
    // classes have Q_OBJECT. An empty string means that no controller is set, as the "Playlists"
    // row of dispatch_data expects.
    QString currentViewClass()
    {
        DCViewController* current = controller()->currentViewController();
        return current ? QString::fromLatin1(current->metaObject()->className()) : QString();
    }

    // Rows of the replica that the window opened, written beside it.
    void writeReplica(const QString& sql)
    {
        {
            // A connection name of its own leaves the window's connection untouched. The inner
            // block ends the life of the database handle and the queries before removeDatabase(),
            // which otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("layoutwriter"));
            db.setDatabaseName(dbFilePath());
            QVERIFY(db.open());
            // A plain split, so no statement may hold a semicolon inside a quoted text. Empty
            // parts are skipped, which allows a semicolon at the end.
            for (const QString& statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                QSqlQuery query(db);
                QVERIFY2(query.exec(statement), qPrintable(statement));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("layoutwriter"));
    }

    // The room's player reports this; the room copies it.
    void report(const QVariantMap& playback)
    {
        // The answer has to be in place before the node is set again, as that is what makes the
        // room ask for it.
        m_rooms[0]->answer(QStringLiteral("playbackInfo"), playback);
        QSignalSpy changed(room(), &Room::playbackChanged);
        room()->setNode(m_rooms[0]);
        // The change may already have been signalled during setNode(), and wait() only notices
        // signals that come later. So the count is looked at first, and the wait of up to 5
        // seconds is entered only if it is still 0.
        QVERIFY(changed.count() > 0 || changed.wait(5000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_silentHttp.listen(QHostAddress::LocalHost, 0));
        m_clock.start();
        // Settings, pieces and the networkless switch all come before the first call of window(),
        // because the window and its discovery are built by that call and take up what they find
        // then.
        MainWindowTest::initSettings(m_dir.path());
        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, false);
        // Nothing here reaches the streaming services.
        for (const Key& host : {TUNEIN_HOST, TUNEIN_SECURE_HOST, WE7_HOST, WE7_SECURE_HOST, DEEZER_HOST,
                                DEEZER_SIGNIN_HOST})
            setValue<QString>(SECTION_SERVICES + host, "127.0.0.1:1");
        setValue<QString>(SECTION_SERVICES + INTERNET_CHECK_URL, "http://127.0.0.1:1/");
        ShellPieces::setInstance(&m_pieces);
        Discovery::setNetworkless(true);

        window()->resize(1200, 800);
        m_rooms[0] = makeNode(QStringLiteral("Kitchen"), QStringLiteral("pellor"), {});
        m_rooms[1] = makeNode(QStringLiteral("Hall"), QStringLiteral("pellor"), {});
        m_master = makeNode(QStringLiteral("Master"), QStringLiteral("pellor"), {QStringLiteral("master")});
        // The spy is set up before the nodes are added, since the master may be reported from
        // within addNode(). In that case the count is already 1 and no wait is needed.
        QSignalSpy got(window(), &DCMainWindow::gotMaster);
        NodeFactory* factory = NodeFactory::instance();
        for (const auto& node : m_rooms)
            factory->addNode(node);
        factory->addNode(m_master);
        QVERIFY(got.count() == 1 || got.wait(5000));
        // The master being known does not yet mean that the replica is open, so this is polled.
        // Later tests depend on it, among them artworkClick, which writes rows into the same file.
        QTRY_VERIFY(controller()->haveValidDb());
        recordMessages();
    }

    // The log is emptied last, because giving the room its node back can itself cause calls to
    // that node, and these would be counted in the test.
    void init()
    {
        m_pieces.reset();
        room()->setNode(m_rooms[0]);
        m_calls.clear();
    }

    // The window goes first, while the pieces and the networkless discovery it was built on are
    // still in place. existingInstance() is used because instance() would build a window just to
    // have it deleted; deleting null does nothing.
    void cleanupTestCase()
    {
        delete DCMainWindow::existingInstance();
        ShellPieces::setInstance(nullptr);
        Discovery::setNetworkless(false);
    }

    // The casts to Node are there because QCOMPARE wants the same type on both sides. The part
    // with the source ends with it removed again, so later tests find no local source.
    void discoveryWithoutNetworkFindsMasterAndRooms()
    {
        Discovery* discovery = window()->discovery();
        QCOMPARE(discovery->master(), m_master.staticCast<Node>());
        QVERIFY(discovery->rooms().contains(m_rooms[0]->id()));
        QVERIFY(discovery->rooms().contains(m_rooms[1]->id()));
        QVERIFY(!discovery->localSource());

        auto source = makeNode(QStringLiteral("This computer"), QStringLiteral("computerSource"),
                               {QStringLiteral("source")});
        NodeFactory::instance()->addNode(source);
        QCOMPARE(window()->localSourceNode(), source.staticCast<Node>());
        QSignalSpy changed(discovery, &Discovery::sourcesChanged);
        // Emitted by hand to play the loss of the node. The test's own pointer keeps the object
        // alive, so its id can still be asked for after the factory has dropped it.
        emit source->disconnected();
        QCOMPARE(changed.count(), 1);
        QVERIFY(!window()->localSourceNode());
        QVERIFY(!NodeFactory::instance()->haveNode(source->id()));
    }

    // Checks the tree by position, so an added or moved layout item fails here. A layout item that
    // is no widget gives a null pointer, which qobject_cast passes on and the QVERIFY after it
    // catches before it is used.
    void widgetTree()
    {
        QCOMPARE(d()->objectName(), QStringLiteral("central-widget"));
        QCOMPARE(d()->minimumSize(), QSize(1015, 0));
        QCOMPARE(window()->layout()->menuBar(), window()->findChild<QMenuBar*>(QStringLiteral("menubar")));

        auto* layout = qobject_cast<QVBoxLayout*>(d()->layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 3);
        auto* top = qobject_cast<QFrame*>(layout->itemAt(0)->widget());
        QVERIFY(top);
        QCOMPARE(top->objectName(), QStringLiteral("topwidget"));
        QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("gradientspacer"));
        QCOMPARE(layout->itemAt(2)->widget(), d()->splitter);
        QCOMPARE(layout->stretch(2), 1);

        QLayout* topLayout = top->layout();
        QCOMPARE(topLayout->spacing(), 30);
        QVERIFY(qobject_cast<PlaybackControls*>(topLayout->itemAt(0)->widget()));
        QVERIFY(qobject_cast<PlaybackStatus*>(topLayout->itemAt(1)->widget()));
        QWidget* choosers = topLayout->itemAt(2)->widget();
        QCOMPARE(choosers->objectName(), QStringLiteral("comboBoxContainer"));
        QCOMPARE(choosers->layout()->spacing(), 12);
        QVERIFY(choosers->layout()->itemAt(0)->spacerItem());
        QCOMPARE(choosers->layout()->itemAt(1)->widget(),
                 static_cast<QWidget*>(controller()->userSelectionManager()->comboBox()));
        QCOMPARE(choosers->layout()->itemAt(2)->widget(),
                 static_cast<QWidget*>(window()->findChild<RoomSelectionManager*>()->roomComboBox()));

        auto* search = d()->gradientSpacer->findChild<SearchBarLineEdit*>(QStringLiteral("searchInput"));
        QCOMPARE(search, d()->searchInput);

        QSplitter* splitter = d()->splitter;
        QCOMPARE(splitter->objectName(), QStringLiteral("splitter"));
        QCOMPARE(splitter->count(), 2);
        QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("containerwidget"));
        QWidget* wrapper = splitter->widget(0)->findChild<QWidget*>(QStringLiteral("controllerWrapper"));
        QVERIFY(wrapper);
        QCOMPARE(wrapper->layout()->itemAt(0)->widget(), static_cast<QWidget*>(controller()->widget()));
        auto* area = qobject_cast<AutoScrollArea*>(splitter->widget(1));
        QVERIFY(area);
        QCOMPARE(area->objectName(), QStringLiteral("sidebar-scroll"));
        QCOMPARE(area->widget(), static_cast<QWidget*>(d()->sideBar));

        // Counting all menus of this class in the side bar makes sure that the two checked below
        // are the only ones, besides their order.
        const QList<SideBarPlaylistMenu*> menus = d()->sideBar->findChildren<SideBarPlaylistMenu*>();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(d()->userPlaylistsMenu->text(), QStringLiteral("Playlists"));
        QCOMPARE(d()->itunesPlaylistsMenu->text(), QStringLiteral("iTunes Playlists"));
        QCOMPARE(d()->sideBar->indexOfEntry(d()->userPlaylistsMenu), 0);
        QCOMPARE(d()->sideBar->indexOfEntry(d()->itunesPlaylistsMenu), 1);
    }

    void startsCollapsedOnAlbums()
    {
        // The state the window was built in: nothing of the tests before
        // touched the side bar or the navigation bar.
        QCOMPARE(sideBarSize(), 0);
        QCOMPARE(d()->navigationScene->getSelected(), QStringLiteral("Albums"));
        QCOMPARE(d()->navigationScene->getHeads(),
                 QStringList({"Music Library", "TuneIn", "Deezer", "Input Sources"}));
        // The item lists run parallel to the heads: list 0 belongs to "Music Library" and list 1
        // to "TuneIn". There is no "we7" among the heads because its setting is off at this point;
        // the last test turns it on.
        QCOMPARE(d()->navigationScene->getItemLists().value(0),
                 QStringList({"Artists", "Albums", "Tracks", "Composers", "Playlists", "Queue"}));
        QCOMPARE(d()->navigationScene->getItemLists().value(1), QStringList({"Browse", "Favourites"}));
    }

    void navigationBarFollowsTheStrip()
    {
        // The view is a child of the window, while the strip's position is relative to the central
        // widget, so the two offsets are added. With the central widget at (0, 20) and the strip
        // at (0, 90), for example, the view belongs at (0, 110).
        DropDownMenuView* view = d()->navigationView;
        QCOMPARE(view->parentWidget(), static_cast<QWidget*>(window()));
        QCOMPARE(view->size(), QSize(1000, 500));
        QCOMPARE(view->scene(), static_cast<QGraphicsScene*>(d()->navigationScene));
        for (const QSize& size : {QSize(1200, 800), QSize(1500, 900), QSize(1100, 600)}) {
            window()->resize(size);
            // Polled, since the layout may settle only when events are processed. The check of y
            // after it rules out a match of positions from a strip that was never laid out.
            QTRY_COMPARE(view->pos(), d()->pos() + d()->gradientSpacer->pos());
            QVERIFY(d()->gradientSpacer->y() > 0);
        }
    }

    // The test starts with "Queue" marked, the probe as page, "abba" in the search field and the
    // side bar open. So "Queue", "LayoutProbeController", false and "shown" in a row mean that the
    // choice left that part as it was.
    void dispatch_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");     // the view controller's class afterwards
        QTest::addColumn<QString>("selected"); // the navigation scene's mark afterwards
        QTest::addColumn<bool>("searchReset");
        QTest::addColumn<QString>("sideBar"); // "hidden", "shown"

        // A head stands for one of its entries: "Music Library" opens the albums and marks
        // "Albums", "TuneIn" marks "Favourites". The plain entries further down keep the mark on
        // "Queue", because marking them is the scene's part, as in choose().
        QTest::newRow("Music Library") << "Music Library" << "AlbumsController" << "Albums" << true << "hidden";
        QTest::newRow("TuneIn") << "TuneIn" << "RadioStationsController" << "Favourites" << true << "hidden";
        QTest::newRow("Music Services") << "Music Services" << "LayoutProbeController" << "Queue" << false
                                        << "shown";
        QTest::newRow("Input Sources") << "Input Sources" << "InputSourcesController" << "Input Sources"
                                       << false << "hidden";
        // With no playlist yet the library area asks for one to be made.
        QTest::newRow("Playlists") << "Playlists" << "" << "Queue" << false << "shown";
        QTest::newRow("iTunes Playlists") << "iTunes Playlists" << "LayoutProbeController" << "Queue" << false
                                          << "shown";
        QTest::newRow("Add playlist") << "Add playlist" << "LayoutProbeController" << "Queue" << false << "shown";
        QTest::newRow("Tracks") << "Tracks" << "TracksController" << "Queue" << true << "hidden";
        QTest::newRow("Albums") << "Albums" << "AlbumsController" << "Queue" << true << "hidden";
        QTest::newRow("Artists") << "Artists" << "ArtistsController" << "Queue" << true << "hidden";
        QTest::newRow("Composers") << "Composers" << "ArtistsController" << "Queue" << true << "hidden";
        QTest::newRow("Queue") << "Queue" << "QueueController" << "Queue" << true << "hidden";
        QTest::newRow("Browse") << "Browse" << "AddRadioStationController" << "Queue" << true << "hidden";
        QTest::newRow("Favourites") << "Favourites" << "RadioStationsController" << "Queue" << true << "hidden";
        QTest::newRow("we7") << "we7" << "We7ViewController" << "Queue" << true << "hidden";
        QTest::newRow("Deezer") << "Deezer" << "DeezerViewController" << "Queue" << true << "hidden";
        // A name that matches no entry. No page of its own opens here, so the probe stays, but the
        // search is still reset and the side bar still collapses.
        QTest::newRow("a media server") << "Shelf" << "LayoutProbeController" << "Queue" << true << "hidden";
    }

    void dispatch()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        QFETCH(QString, selected);
        QFETCH(bool, searchReset);
        QFETCH(QString, sideBar);

        // With the digital output off, the "Input Sources" row gets its page; with it on, a
        // message would be shown in its place.
        m_rooms[0]->answer(QStringLiteral("isDigitalOutEnabled"), false);
        useProbe();
        d()->navigationScene->setSelected(QStringLiteral("Queue"));
        SearchBarLineEdit* search = d()->searchInput;
        // The hint flag is cleared along with setting the text, so that "abba" counts as typed by
        // the user and a reset can be seen in both the text and the flag.
        search->showsHint = false;
        search->setText(QStringLiteral("abba"));
        showSideBar();

        d()->processMenu(button);
        // Polled because a page can depend on an answer from a node, as "Input Sources" does. Once
        // the page is there, the mark and the search text are compared without waiting.
        QTRY_COMPARE(currentViewClass(), page);
        QCOMPARE(d()->navigationScene->getSelected(), selected);
        QCOMPARE(search->text(), searchReset ? QStringLiteral("Search") : QStringLiteral("abba"));
        QCOMPARE(search->showsHint, searchReset);
        if (sideBar == QLatin1String("hidden")) {
            waitSideBarCollapsed();
        } else {
            verifySideBarShown();
        }
        // "Artists" and "Composers" open the same class, so the page column cannot tell them
        // apart; the role does.
        if (auto* artists = qobject_cast<ArtistsController*>(controller()->currentViewController()))
            QCOMPARE(artists->artistRole(), button == QLatin1String("Composers") ? Composer : Performer);
    }

    void searchTyping()
    {
        LayoutProbeController* probe = useProbe();
        SearchBarLineEdit* search = d()->searchInput;
        search->showsHint = false;
        search->clear();

        // One character: searched once the field has been quiet for 500 ms.
        QElapsedTimer typed;
        // Started before the key press, so the measured time cannot come out shorter than the
        // delay itself.
        typed.start();
        QTest::keyClick(search, Qt::Key_A);
        QVERIFY(probe->searches.isEmpty());
        QTRY_COMPARE(probe->searches, QStringList({"a"}));
        // 450 instead of 500, because Qt's coarse timers may fire up to 5 percent early, here
        // after about 475 ms.
        QVERIFY2(typed.elapsed() >= 450, qPrintable(QString::number(typed.elapsed())));

        // A second one more than 100 ms after the first unsearched one: at
        // once, with the whole text.
        probe->searches.clear();
        QTest::keyClick(search, Qt::Key_B);
        QElapsedTimer gap;
        gap.start();
        // Used as a pause that keeps the event loop running. 150 ms is past the 100 ms limit but
        // well short of the 500 ms of quiet, so the third key finds the second still unsearched.
        QTRY_VERIFY(gap.elapsed() > 150);
        QTest::keyClick(search, Qt::Key_C);
        // Only the last search is compared, so an earlier one does not matter. With no search at
        // all the index is -1, for which value() gives an empty string and the comparison fails
        // without a crash.
        QCOMPARE(probe->searches.value(probe->searches.size() - 1), QStringLiteral("abc"));

        // Return: at once.
        probe->searches.clear();
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(probe->searches, QStringList({"abc"}));
    }

    void idleText()
    {
        SearchBarLineEdit* search = d()->searchInput;
        search->reset();
        QCOMPARE(search->text(), QStringLiteral("Search"));
        QVERIFY(search->showsHint);

        // The focus signal is emitted by hand, so the test does not depend on the window having
        // the real keyboard focus. The flag is checked beside the text because the word "Search"
        // could also have been typed.
        emit search->searchHasFocus(true);
        QCOMPARE(search->text(), QString());
        QVERIFY(!search->showsHint);
        emit search->searchHasFocus(false);
        QCOMPARE(search->text(), QStringLiteral("Search"));
        QVERIFY(search->showsHint);

        // Typed text stays when the field is left, and is not cleared when
        // it is entered again.
        emit search->searchHasFocus(true);
        // Entering the field has cleared the flag, so this text counts as typed; that is what
        // keeps it from being replaced by the hint on leaving.
        search->setText(QStringLiteral("abba"));
        emit search->searchHasFocus(false);
        emit search->searchHasFocus(true);
        QCOMPARE(search->text(), QStringLiteral("abba"));
        QVERIFY(!search->showsHint);
    }

    void playlistsNeedAMaster()
    {
        waitSideBarCollapsed();
        // Without a master the choice has to be turned down with a warning and leave the side bar
        // closed. The inactive timer shows that no change is on its way either.
        controller()->setMaster(QSharedPointer<Node>());
        {
            LogCapture log;
            d()->processMenu(QStringLiteral("Playlists"));
            QVERIFY(log.warnings().contains(QStringLiteral("No master found")));
        }
        QVERIFY(!d()->sideBarHideTimer.isActive());
        QCOMPARE(sideBarSize(), 0);

        // The master is put back for this second half and for the tests that follow, since the
        // window is shared.
        controller()->setMaster(m_master);
        d()->processMenu(QStringLiteral("Playlists"));
        verifySideBarShown();
        d()->toggleSidebarVisibility(false);
        waitSideBarCollapsed();
    }

    void coverDragOpensTheSideBarForOneUser()
    {
        waitSideBarCollapsed();
        // User 0 stands for all users together, user 3 for a single one. A drag for all users
        // gives the tooltip and no side bar; for one user the side bar opens while the drag lasts
        // and collapses after it.
        controller()->switchUser(0);
        QVERIFY(controller()->allUsersSelected());
        emit controller()->draggingCover(true);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Select a user to add tracks to a playlist"));
        QCOMPARE(sideBarSize(), 0);
        QVERIFY(!d()->sideBarHideTimer.isActive());
        // Removed so that the tooltip does not linger into the steps after it.
        QToolTip::hideText();

        controller()->switchUser(3);
        QVERIFY(!controller()->allUsersSelected());
        emit controller()->draggingCover(true);
        verifySideBarShown();
        emit controller()->draggingCover(false);
        waitSideBarCollapsed();
        controller()->switchUser(0);
    }

    void playlistsContextMenu()
    {
        QMenu menu;
        controller()->switchUser(0);
        // The menu is the test's own and is filled during the signal, so it can be looked at right
        // after the emit. For all users nothing is added; for a single user it gets the one
        // action.
        emit d()->userPlaylistsMenu->willShowContextMenu(&menu);
        QVERIFY(menu.actions().isEmpty());
        controller()->switchUser(3);
        emit d()->userPlaylistsMenu->willShowContextMenu(&menu);
        QCOMPARE(menu.actions().size(), 1);
        // The same action object that the ActionManager holds, not a copy. QMenu does not own
        // actions added this way, so it survives the local menu.
        QCOMPARE(menu.actions().at(0), ActionManager::instance()->get(Action::NEWPLAYLIST));
        controller()->switchUser(0);
    }

    void footerAndSearchWidgetSwap()
    {
        QWidget* wrapper = d()->controllerWrapper;
        QHBoxLayout* bar = d()->searchBarLayout;
        useProbe(true, true);
        // A QPointer turns null when its widget is deleted, which is how the test sees below that
        // the old footer was destroyed and not merely hidden.
        QPointer<QWidget> footer = wrapper->findChild<QWidget*>(QStringLiteral("probeFooter"));
        QVERIFY(footer);
        QCOMPARE(wrapper->layout()->count(), 2);
        QCOMPARE(wrapper->layout()->itemAt(1)->widget(), footer.data());
        QPointer<QWidget> kind = d()->gradientSpacer->findChild<QWidget*>(QStringLiteral("probeSearchWidget"));
        QVERIFY(kind);
        // The page's search widget sits directly before the search field in the bar.
        QCOMPARE(bar->indexOf(kind), bar->indexOf(d()->searchInput) - 1);

        // A view with both again: the old ones go, the new ones take their
        // places.
        useProbe(true, true);
        flushLayoutDeletes();
        QVERIFY(!footer);
        QVERIFY(!kind);
        QCOMPARE(wrapper->layout()->count(), 2);
        // The pointer now follows the second footer, so that the last part of the test can see
        // that one go too.
        footer = wrapper->layout()->itemAt(1)->widget();
        QCOMPARE(footer->objectName(), QStringLiteral("probeFooter"));
        QCOMPARE(d()->gradientSpacer->findChildren<QWidget*>(QStringLiteral("probeSearchWidget")).size(), 1);

        // A view with neither: nothing stays below the library area.
        useProbe(false, false);
        flushLayoutDeletes();
        QVERIFY(!footer);
        QCOMPARE(wrapper->layout()->count(), 1);
        QVERIFY(d()->gradientSpacer->findChildren<QWidget*>(QStringLiteral("probeSearchWidget")).isEmpty());
        QCOMPARE(bar->itemAt(bar->count() - 1)->widget(), static_cast<QWidget*>(d()->searchInput));
    }

    void inputSources_data()
    {
        QTest::addColumn<bool>("digitalOut");
        QTest::newRow("analogue") << false;
        QTest::newRow("digital") << true;
    }

    void inputSources()
    {
        QFETCH(bool, digitalOut);
        useProbe();
        m_rooms[0]->answer(QStringLiteral("isDigitalOutEnabled"), digitalOut);
        // Cleared after the probe is set, so that what is counted below comes from the menu choice
        // alone.
        m_calls.clear();
        m_messages.clear();
        d()->processMenu(QStringLiteral("Input Sources"));
        // Compared at once: the question goes out during processMenu(), and exactly one time. It
        // also makes sure that the log is not empty when last() is called on it.
        QCOMPARE(digitalOutChecks(), 1);
        QCOMPARE(m_calls.last().node, QStringLiteral("Kitchen"));
        if (!digitalOut) {
            QTRY_COMPARE(currentViewClass(), QStringLiteral("InputSourcesController"));
            return;
        }
        // The first message since the clearing is the one that matters. While none has come,
        // value(0) is an empty string, so polling is harmless.
        QTRY_COMPARE(m_messages.value(0),
                 QStringLiteral("The Pellor 'Kitchen' has its Digital output enabled\nInput sources will be "
                                "unavailable until Analogue output is selected.\n\nGo to System, Pellor Setup "
                                "to change output type."));
    }

    // Each room change while "Input Sources" is chosen asks the new room.
    void inputSourcesFollowTheRoom()
    {
        m_rooms[0]->answer(QStringLiteral("isDigitalOutEnabled"), false);
        m_rooms[1]->answer(QStringLiteral("isDigitalOutEnabled"), true);
        // Needs choose() and not just processMenu(), to do what a real click does; the page is
        // then awaited so that Kitchen's answer is dealt with before the log is cleared.
        choose(QStringLiteral("Input Sources"));
        QTRY_COMPARE(currentViewClass(), QStringLiteral("InputSourcesController"));
        m_calls.clear();
        m_messages.clear();
        d()->selectRoom(m_rooms[1]->id());
        // Two checks for Hall: one for the "Input Sources" page and one by the transport strip.
        // With "Albums" chosen, the second half below counts 2 - 1 = 1, the strip's alone.
        QCOMPARE(digitalOutChecks(), 2);
        QTRY_VERIFY(m_messages.value(0).startsWith(QStringLiteral("The Pellor 'Hall'")));
        choose(QStringLiteral("Albums"));
        m_calls.clear();
        d()->selectRoom(m_rooms[0]->id());
        // The transport strip asks a new room too, for its own ends: only
        // that once.
        QCOMPARE(digitalOutChecks(), 1);
    }

    // An answer that comes late: for the room asked and while "Input
    // Sources" stays chosen only.
    void lateDigitalOutAnswer_data()
    {
        // The columns say whether the answer carries the other room's id, whether the mark has
        // moved to "Tracks" by then, and whether the page should open. It opens only when neither
        // has happened.
        QTest::addColumn<bool>("otherNode");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<bool>("shown");
        QTest::newRow("in time") << false << false << true;
        QTest::newRow("another room's") << true << false << false;
        QTest::newRow("after leaving") << false << true << false;
    }

    void lateDigitalOutAnswer()
    {
        QFETCH(bool, otherNode);
        QFETCH(bool, leave);
        QFETCH(bool, shown);
        // Muted so that the test can hand in the answer itself, at the moment it chooses.
        // processMenu() already marks "Input Sources", so the row "in time" needs no further step.
        m_rooms[0]->mute(QStringLiteral("isDigitalOutEnabled"));
        d()->processMenu(QStringLiteral("Input Sources"));
        LayoutProbeController* probe = useProbe();
        if (leave)
            d()->navigationScene->setSelected(QStringLiteral("Tracks"));
        const QUuid asked = otherNode ? m_rooms[1]->id() : m_rooms[0]->id();
        // Called by name through the meta object, with the node's id and false for a digital
        // output that is off. The result is checked because a name or argument mismatch only
        // returns false. The call is direct within one thread, so its effect can be compared at
        // once.
        QVERIFY(QMetaObject::invokeMethod(d(), "onInputSourceAvailable", Q_ARG(QVariant, asked.toString()),
                                          Q_ARG(QVariant, false)));
        if (shown)
            QCOMPARE(currentViewClass(), QStringLiteral("InputSourcesController"));
        else
            QCOMPARE(controller()->currentViewController(), static_cast<DCViewController*>(probe));
    }

    // "Music Library" collapses the side bar 200 ms later; "Playlists"
    // before that keeps it open.
    void showingCancelsAPendingCollapse()
    {
        showSideBar();
        d()->processMenu(QStringLiteral("Music Library"));
        // Shows that a collapse really is pending; otherwise the rest of the test would pass
        // without having cancelled anything.
        QVERIFY(d()->sideBarHideTimer.isActive());
        d()->processMenu(QStringLiteral("Playlists"));
        verifySideBarShown();
        QElapsedTimer waited;
        waited.start();
        // 300 ms is longer than the 200 ms of the collapse, so a timer that had not been stopped
        // would have fired by now.
        QTRY_VERIFY(waited.elapsed() > 300);
        QVERIFY(sideBarSize() > 0);
    }

    void artworkClick_data()
    {
        QTest::addColumn<QVariantMap>("playback");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("selected");

        // A plain number is a track of the library; otherwise the part before the colon picks the
        // page. The mark goes to the head of that service, but with we7 switched off there is no
        // such head and "Queue" stays marked.
        QTest::newRow("library track") << QVariantMap {{"track", "7001"}, {"state", 3}} << "AlbumTracksController"
                                       << "Music Library";
        QTest::newRow("we7, head hidden") << QVariantMap {{"track", "we7:123"}, {"state", 3}} << "We7ViewController"
                                          << "Queue";
        QTest::newRow("deezer") << QVariantMap {{"track", "deezer:77"}, {"state", 3}} << "DeezerViewController"
                                << "Deezer";
        QTest::newRow("TuneIn") << QVariantMap {{"track", "TuneIn:s1234"}, {"state", 3}}
                                << "RadioStationsController" << "TuneIn";
        QTest::newRow("line input") << QVariantMap {{"is-input", true}, {"input", "1"}, {"state", 3}}
                                    << "InputSourcesController" << "Queue";
        // With an unknown prefix the page and the mark stay and a line is logged, yet the search
        // is reset as in the other rows.
        QTest::newRow("unknown") << QVariantMap {{"track", "elsewhere:1"}, {"state", 3}} << "LayoutProbeController"
                                 << "Queue";
    }

    void artworkClick()
    {
        QFETCH(QVariantMap, playback);
        QFETCH(QString, page);
        QFETCH(QString, selected);
        if (playback.contains("is-input"))
            playback.insert("input-node", m_rooms[0]->id().toString());
        // Run again for each row of data, so the rows are replaced and not just inserted, which
        // would fail on the second run. They link track 7001 to album 501: the click on "7001" has
        // to end on the page of album 501.
        writeReplica(QStringLiteral(
            "INSERT OR REPLACE INTO album (id, title) VALUES (501, 'Arrival');"
            "INSERT OR REPLACE INTO track (id, title, duration, streamed, album) VALUES (7001, 'Knowing', 240, 0, 501)"));
        // The room has to know the playback before the click, as the click signal itself carries
        // no track.
        report(playback);
        useProbe();
        d()->navigationScene->setSelected(QStringLiteral("Queue"));
        d()->searchInput->showsHint = false;
        d()->searchInput->setText(QStringLiteral("abba"));

        LogCapture log;
        emit d()->playbackStatus->artworkClicked();
        QTRY_COMPARE(currentViewClass(), page);
        QCOMPARE(d()->navigationScene->getSelected(), selected);
        QCOMPARE(d()->searchInput->text(), QStringLiteral("Search"));
        if (page == QLatin1String("AlbumTracksController"))
            QCOMPARE(qobject_cast<AlbumTracksController*>(controller()->currentViewController())->albumId(), 501);
        if (QTest::currentDataTag() == QLatin1String("unknown"))
            QVERIFY(log.text().contains(QStringLiteral("artwork click: don't know how to handle")));
    }

    void userChangeReopensTheRadioBrowser()
    {
        d()->processMenu(QStringLiteral("Browse"));
        QTRY_COMPARE(currentViewClass(), QStringLiteral("AddRadioStationController"));
        // processMenu("Browse") opens the page without marking the entry, so the mark is set by
        // hand; the user change below goes by it.
        d()->navigationScene->setSelected(QStringLiteral("Browse"));
        QCOMPARE(d()->navigationScene->getSelected(), QStringLiteral("Browse"));
        // The class name is the same before and after the change, so only the deletion of the old
        // object proves that the page was opened anew.
        QPointer<DCViewController> before = controller()->currentViewController();
        controller()->switchUser(3);
        QTRY_VERIFY(!before);
        QCOMPARE(currentViewClass(), QStringLiteral("AddRadioStationController"));

        // The counterpart: with "Favourites" marked, a user change must not open the browser, so
        // the probe stays. It also takes the window back to all users.
        useProbe();
        d()->navigationScene->setSelected(QStringLiteral("Favourites"));
        controller()->switchUser(0);
        QCOMPARE(currentViewClass(), QStringLiteral("LayoutProbeController"));
    }

    // Under the client's style sheet the now-playing panel, all three text
    // lines and the time row shown, lies whole inside the top bar, 88 px inside its borders.
    void topBarShowsTheWholePanel()
    {
        QFile sheetFile(QStringLiteral(":/css/style.css"));
        QVERIFY(sheetFile.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString sheet = QString::fromUtf8(sheetFile.readAll());
        qApp->setStyleSheet(sheet);
        window()->setStyleSheet(sheet);
        window()->show();
        QWidget* panel = d()->playbackStatus;
        auto* top = qobject_cast<QFrame*>(panel->parentWidget());
        QVERIFY(top);
        // The lines are given text and shown by hand, as without playback some of them may be
        // hidden and the panel would then be lower than in the case to be tested.
        for (const char* name : {"mediatypelabel", "playbackBottomText", "playbackArtist"}) {
            auto* line = panel->findChild<ElidedTextLabel*>(QString::fromLatin1(name));
            QVERIFY2(line, name);
            line->setText(QStringLiteral("Blue in Green"));
            line->show();
        }
        for (const char* name : {"elapsed", "timeline", "remaining"})
            panel->findChild<QWidget*>(QString::fromLatin1(name))->show();
        // The sheet's 88 px and the bar's two 1 px borders.
        QTRY_COMPARE(top->height(), 90);
        QCOMPARE(top->maximumHeight(), 90);
        // Takes one row off at the top and one at the bottom for the borders: of the rows 0 to 89
        // of a 90 px bar, 1 to 88 remain. A child at y 1 may be 88 px high; with 89 it would fail.
        const QRect inside = top->rect().adjusted(0, 1, 0, -1);
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            // Hidden children are passed over, as their geometry need not be up to date. The
            // others can be nested, so their corner is mapped into the bar's coordinates first.
            if (w->isVisibleTo(top))
                QVERIFY2(inside.contains(QRect(w->mapTo(top, QPoint(0, 0)), w->size())),
                         qPrintable(w->objectName()));
        }
        // Both sheets are removed again, since the application and the window are shared with what
        // follows.
        window()->setStyleSheet(QString());
        qApp->setStyleSheet(QString());
    }

    // Last: it builds the window again.
    void we7HeadOnlyWhenEnabled()
    {
        // The heads are settled when the window is built, so the old window has to go and the
        // setting has to be written before window() builds the new one. The connection made by
        // recordMessages() ends with the old window.
        delete DCMainWindow::existingInstance();
        setValue<bool>(SECTION_GENERAL + ENABLE_WE7, true);
        QCOMPARE(window()->privatePart()->navigationScene->getHeads(),
                 QStringList({"Music Library", "TuneIn", "Deezer", "we7", "Input Sources"}));
        setValue<bool>(SECTION_GENERAL + ENABLE_WE7, false);
    }
};

// The moc output is included after this because two classes with Q_OBJECT are defined in this
// source file itself; without it their meta objects would be undefined when linking.
ORVANE_GUI_TEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindowlayout.moc"
