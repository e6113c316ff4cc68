/*
 * Drives DCController through its public calls and checks which page its stack shows, which view
 * controller is current and what it stores about the views. Each test takes a controller from
 * makeController() and usually hands it a ProbeController, which records the searches, model
 * readings and clicks that reach it. init() gives each test its own settings file and replica
 * before it starts. Pages and controllers that are replaced go away through deferred deletion, so
 * the tests hold them in QPointers and call flushDeletes() before checking whether they are gone.
 */
#include "TestMain.h"

#include "RecordingNode.h"

#include "AddRadioStationWidget.h"
#include "ArtistTracksController.h"
#include "ArtistsController.h"
#include "ClientDb.h"
#include "DCController.h"
#include "DCViewController.h"
#include "DLNAContentBrowser.h"
#include "DLNAViewController.h"
#include "DatabasePaths.h"
#include "DeezerWidget.h"
#include "DlnaWidget.h"
#include "GridView.h"
#include "GridViewItem.h"
#include "ListImageViewDelegate.h"
#include "ListView.h"
#include "PlaylistController.h"
#include "QueueController.h"
#include "Room.h"
#include "Settings.h"
#include "Spinner.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "We7Widget.h"
#include "services/ServiceSettings.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A view controller whose answers the test chooses, recording what the
// library controller asks of it.
class ProbeController : public DCViewController
{
    Q_OBJECT
public:
    // view is the page index the probe asks for: 0 to 3 for the lasting views, 4 for the other
    // page, -1 to leave the choice to the library controller. The probe does not own the model;
    // the tests parent it to the library controller, so one model can serve several probes in
    // turn.
    ProbeController(DCController* controller, int view, QAbstractItemModel* model = nullptr,
                    const QString& id = QString(), int flags = 3)
        : DCViewController(controller)
        , m_view(view)
        , m_model(model)
        , m_id(id)
        , m_flags(flags)
    {
    }

    QAbstractItemModel* model() const override
    {
        // Stores a copy of the searches so far, which lets a test tell whether the term arrived
        // before the model was read. Since model() is const, the list has to be mutable.
        searchesBeforeModel << searches;
        return m_model;
    }
    int defaultView() const override { return m_view; }
    int viewFlags() const override { return m_flags; }
    QString viewStateId() const override
    {
        // Without an id of its own the probe uses the base class's, which modes() expects to be
        // "ProbeController". Tests that store a view state pass an id to keep their entries apart.
        return m_id.isEmpty() ? DCViewController::viewStateId() : m_id;
    }
    void onSearch(const QString& text) override { searches << text; }
    void onClicked(const QModelIndex& index) override { clicked << index.row(); }

    // The terms in order of arrival, with repeats kept, so a second delivery of the same term
    // shows up as a second entry.
    QStringList searches;
    // The searches received before each reading of the model.
    mutable QList<QStringList> searchesBeforeModel;
    QList<int> clicked;

private:
    int m_view;
    // Stays null for the tests that look only at searches or pages.
    QAbstractItemModel* m_model;
    QString m_id;
    int m_flags;
};

// Builds a model of count rows and three columns whose texts tell the cell, such as "r2c1" for row
// 2, column 1. The parent owns the model and the model owns its items, so callers free neither.
QStandardItemModel* rows(int count, QObject* parent)
{
    auto* model = new QStandardItemModel(count, 3, parent);
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < 3; ++column)
            model->setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
    }
    return model;
}

// Scrolls a list so that the row is its first visible one.
void scrollToRow(QAbstractItemView* view, int row)
{
    // Item views put off their layout until the event loop runs. Doing it now gives the rows their
    // places, so that scrollTo() has real positions to work with.
    view->doItemsLayout();
    view->scrollTo(view->model()->index(row, 0), QAbstractItemView::PositionAtTop);
}

// The page a Deezer page shows in its content area.
QString deezerContent(QWidget* page)
{
    // The result is an empty string when the page is null, has no content stack or shows nothing
    // in it, so a comparison with a page name fails without a crash.
    auto* content = page ? page->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetContent")) : nullptr;
    return content && content->currentWidget() ? content->currentWidget()->objectName() : QString();
}

void flushDeletes()
{
    // deleteLater() takes effect when the event loop handles the deletion, and no loop runs
    // between the steps of a test. Sending the pending deletions by hand makes a QPointer to a
    // discarded object null at a known point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A media server's description, with or without a ContentDirectory:1.
QString mediaServer(const QString& udn, const QString& serviceType)
{
    // The two-argument form of arg() fills both places in one pass, so a % in the first text is
    // not taken for a place of the second. The service type decides whether the device can be
    // browsed.
    return QStringLiteral(
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
        "<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
        "<friendlyName>Shelf</friendlyName><UDN>%1</UDN>"
        "<serviceList><service><serviceType>%2</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:X</serviceId>"
        "<SCPDURL>x/scpd.xml</SCPDURL><controlURL>/x/control</controlURL>"
        "<eventSubURL>/x/ev</eventSubURL></service></serviceList></device></root>")
        .arg(udn, serviceType);
}

}

// The library controller with view controllers of the test's own, the
// launchers' stand-in pages, a replica written here and a master in this
// process.
class TestDCController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnSyncPage();
    void modes_data();
    void modes();
    void viewFlags_data();
    void viewFlags();
    void sameControllerAgain();
    void nullUnderOtherPage();
    void controllerDeletedElsewhere();
    void searchReachesNewController();
    void viewState();
    void gridViewState();
    void launchers_data();
    void launchers();
    void servicePagesKeptOrReplaced();
    void libraryListRemovesPage_data();
    void libraryListRemovesPage();
    void playlistSignalFirst();
    void dlnaDevices();
    void populateDlna();
    void messagePage();
    void focusOnEnter();
    void clicksReachController();

private:
    // The returned controller belongs to the test and is destroyed when the test function ends,
    // before cleanup() runs.
    std::unique_ptr<DCController> makeController();
    void connectMaster(DCController& controller);

    // One folder for the whole run; init() makes a subfolder in it for each test or data row.
    QTemporaryDir m_dir;
    // Lent to the controllers as a plain pointer, so it has to outlive them.
    std::unique_ptr<ClientDb> m_db;
    // The recording nodes are given the addresses of this list and of the clock below, so both are
    // members and outlast any controller that holds a node.
    QList<RecordingNode::Call> m_calls;
    QElapsedTimer m_clock;
};

// Runs once before the first test. The temporary folder is checked first, because the settings
// file is placed in it.
void TestDCController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clock.start();
    // Nothing here talks to the streaming services: their hosts lead nowhere.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    // Port 1 on this machine stands in for each service, so a request started by a page stays off
    // the network.
    for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST, Settings::WE7_HOST,
                                      Settings::WE7_SECURE_HOST, Settings::DEEZER_HOST,
                                      Settings::DEEZER_SIGNIN_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host, "127.0.0.1:1");
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::INTERNET_CHECK_URL, "http://127.0.0.1:1/");
}

void TestDCController::init()
{
    // The folder is named after the test and its data row, so the row "list" of modes() gets
    // "modeslist". For a test without data the tag is null and adds nothing.
    const QString folder = m_dir.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    // A settings file per test keeps a view state saved by one test from being restored in
    // another.
    Settings::initWithIni(QDir(folder).filePath("settings.ini"));
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST, "127.0.0.1:1");
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST, "127.0.0.1:1");
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::INTERNET_CHECK_URL, "http://127.0.0.1:1/");
    // The folder has to be set before the replica is opened, or the files would not be the ones of
    // this test.
    setDatabaseDir(folder);
    m_db = std::make_unique<ClientDb>();
    QVERIFY(m_db->init());
    m_calls.clear();
}

void TestDCController::cleanup()
{
    // Deletions still pending are carried out while the replica exists, since the objects
    // concerned may have been given its pointer.
    flushDeletes();
    m_db.reset();
}

std::unique_ptr<DCController> TestDCController::makeController()
{
    auto controller = std::make_unique<DCController>();
    // Every page at the stack's size, shown or not, so that scrolling
    // works the same on each.
    QStackedWidget* stack = controller->widget();
    stack->resize(600, 400);
    // These are the four lasting views. Page 4 is left out because the tests replace or remove it.
    for (int page = 0; page < 4; ++page)
        stack->widget(page)->resize(600, 400);
    return controller;
}

// Supplies both things the launchers ask for, the replica and a master. The node is held by the
// shared pointer given to the controller, and its calls are recorded in m_calls.
void TestDCController::connectMaster(DCController& controller)
{
    controller.setDatabase(m_db.get());
    controller.setMaster(QSharedPointer<Node>(new RecordingNode("master", &m_calls, &m_clock)));
}

void TestDCController::startsOnSyncPage()
{
    auto c = makeController();
    QStackedWidget* stack = c->widget();
    // Five pages at the start: the four views and the page shown until the library is ready, which
    // is the current one.
    QCOMPARE(stack->count(), 5);
    QCOMPARE(stack->currentIndex(), 4);
    QWidget* page = stack->currentWidget();
    QCOMPARE(page->objectName(), QStringLiteral("DbSync"));
    QCOMPARE(page->findChild<QLabel*>("label")->text(),
             QStringLiteral("Joining the Orvane network, please wait a moment."));
    // The page indexes are also the mode numbers that setView(), viewMode() and a probe's default
    // view use, so the order of the pages matters.
    QCOMPARE(stack->widget(0), c->listView());
    QCOMPARE(stack->widget(1), c->imageColumnView());
    QCOMPARE(stack->widget(2), c->imageListView());
    QCOMPARE(stack->widget(3), c->gridView());
    QVERIFY(c->imageColumnView()->column0IsImage());
    QVERIFY(c->imageListView()->column0IsImage());
    QVERIFY(!c->listView()->column0IsImage());
    QCOMPARE(c->currentUser(), 0);
    QCOMPARE(c->currentUserName(), QStringLiteral("Default User"));
    QVERIFY(!c->isConnected());
    QVERIFY(!c->haveValidDb());
    // With no view controller set there is no view to choose and no state to store; modes() checks
    // the same calls with one set.
    QCOMPARE(c->enableViewSelection(), 0);
    QCOMPARE(c->getViewStateId(), QString());
}

void TestDCController::modes_data()
{
    // A default view from 0 to 4 decides the page by itself: 3 after setView(2) still gives 3.
    // With -1 the mode chosen by setView() stands, and at the start that is the list, page 0. The
    // other page is kept just where the mode is 4.
    QTest::addColumn<int>("defaultView");
    QTest::addColumn<bool>("setViewFirst");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("otherPageKept");

    QTest::newRow("list") << 0 << false << 0 << false;
    QTest::newRow("image column") << 1 << false << 1 << false;
    QTest::newRow("image list") << 2 << false << 2 << false;
    QTest::newRow("grid") << 3 << false << 3 << false;
    QTest::newRow("other page") << 4 << false << 4 << true;
    QTest::newRow("preferred, at start") << -1 << false << 0 << false;
    QTest::newRow("preferred, after setView(2)") << -1 << true << 2 << false;
    QTest::newRow("grid after setView(2)") << 3 << true << 3 << false;
    QTest::newRow("other page after setView(2)") << 4 << true << 4 << true;
}

void TestDCController::modes()
{
    QFETCH(int, defaultView);
    QFETCH(bool, setViewFirst);
    QFETCH(int, page);
    QFETCH(bool, otherPageKept);

    auto c = makeController();
    // Watches the first page 4, so that its deletion can be seen after the change of mode.
    QPointer<QWidget> syncPage = c->widget()->widget(4);
    if (setViewFirst)
        c->setView(DCController::ImageListMode);
    QSignalSpy changed(c.get(), &DCController::viewControllerChanged);
    auto* model = rows(5, c.get());
    auto* probe = new ProbeController(c.get(), defaultView, model);
    c->setController(probe);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(c->currentViewController(), probe);
    QCOMPARE(c->viewMode(), page);
    QCOMPARE(c->widget()->currentIndex(), page);
    // The four views receive the model whichever page is shown, even when the other page is, so
    // switching the view needs no new model.
    QCOMPARE(c->listView()->model(), model);
    QCOMPARE(c->imageColumnView()->model(), model);
    QCOMPARE(c->imageListView()->model(), model);
    QCOMPARE(c->gridView()->model(), model);
    QCOMPARE(c->gridView()->items().size(), 5);
    QCOMPARE(c->enableViewSelection(), 13);
    QCOMPARE(c->getViewStateId(), QStringLiteral("ProbeController"));
    // The old page 4 is looked at after the pending deletions. In modes 0 to 3 it is gone and the
    // stack has four pages; in mode 4 it remains as the fifth.
    flushDeletes();
    QCOMPARE(!syncPage.isNull(), otherPageKept);
    QCOMPARE(c->widget()->count(), otherPageKept ? 5 : 4);
}

void TestDCController::viewFlags_data()
{
    // The four lowest bits each switch one property: 1 the edge space, 2 the info, 4 the numbers,
    // 8 the first-only drawing. Bit 16 has no effect on them.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("edge");
    QTest::addColumn<bool>("info");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("firstOnly");

    QTest::newRow("0") << 0 << false << false << false << false;
    QTest::newRow("edge") << 1 << true << false << false << false;
    QTest::newRow("info") << 2 << false << true << false << false;
    QTest::newRow("numbers") << 4 << false << false << true << false;
    QTest::newRow("first only") << 8 << false << false << false << true;
    QTest::newRow("all") << 15 << true << true << true << true;
    QTest::newRow("higher bits only") << 16 << false << false << false << false;
}

// Sets two controllers in turn, so that each property has to change and not merely match its
// initial value. With flags 1 the first controller carries 14, and the second must turn the edge
// space on and the other three off. With 16 the first carries 15, and the second must turn all
// four off.
void TestDCController::viewFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, edge);
    QFETCH(bool, info);
    QFETCH(bool, numbers);
    QFETCH(bool, firstOnly);

    auto c = makeController();
    // From the opposite of every expected value.
    c->setController(new ProbeController(c.get(), 3, nullptr, QString(), ~flags & 15));
    auto* model = rows(3, c.get());
    c->setController(new ProbeController(c.get(), 3, model, QString(), flags));
    QCOMPARE(c->gridView()->edgeSpace(), edge);
    QCOMPARE(c->gridView()->showInfo(), info);
    QCOMPARE(c->gridView()->drawNumber(), numbers);
    QCOMPARE(c->imageListDelegate()->firstOnly(), firstOnly);
    // New covers are made after the flags: they carry the info button.
    QCOMPARE(c->gridView()->items().first()->infoItem() != nullptr, info);
}

// Setting the current controller again goes through the whole change: the state is saved and
// restored, the term is delivered again and the signal is emitted once. What must not happen is
// that the controller is deleted as though it had been replaced.
void TestDCController::sameControllerAgain()
{
    auto c = makeController();
    auto* model = rows(100, c.get());
    QPointer<ProbeController> probe = new ProbeController(c.get(), 0, model, "Again");
    // Searched before a controller is set: the term is kept and handed over at setController(),
    // which accounts for the first of the two "jazz" entries below.
    c->search("jazz");
    c->setController(probe);
    c->widget()->show();
    scrollToRow(c->listView(), 30);
    // The index at the view's top left corner is its first visible row, which is also what gets
    // stored.
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 30);
    QSignalSpy changed(c.get(), &DCController::viewControllerChanged);

    c->setController(probe);
    // Had the controller been scheduled for deletion as its own predecessor, this would delete it
    // and the next check would fail.
    flushDeletes();
    QVERIFY(probe);
    QCOMPARE(c->currentViewController(), probe.data());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(probe->searches, QStringList({"jazz", "jazz"}));
    QCOMPARE(probe->searchesBeforeModel.size(), 2);
    // The state is stored as a map under "viewstate/" followed by the id from viewStateId().
    const QVariantMap state = Settings::getValue<QVariant>(Settings::Key("viewstate/Again")).toMap();
    QCOMPARE(state.value("list-scroll").toInt(), 30);
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 30);
}

// Taking the controller away empties the four views but leaves a service page in place and shown,
// so a page 4 does not depend on having a controller.
void TestDCController::nullUnderOtherPage()
{
    auto c = makeController();
    auto* page = new QLabel("service");
    // The stack takes the label in as page 4, in place of the page it started with.
    c->setOtherWidget(page);
    auto* model = rows(3, c.get());
    c->setController(new ProbeController(c.get(), 4, model));
    QCOMPARE(c->widget()->currentWidget(), page);
    QSignalSpy changed(c.get(), &DCController::viewControllerChanged);

    c->setController(nullptr);
    flushDeletes();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!c->currentViewController());
    QCOMPARE(c->widget()->widget(4), page);
    QCOMPARE(c->widget()->currentWidget(), page);
    QCOMPARE(c->viewMode(), 4);
    QVERIFY(!c->listView()->model());
    QVERIFY(!c->imageColumnView()->model());
    QVERIFY(!c->imageListView()->model());
    QVERIFY(!c->gridView()->model());
}

// The view controller is deleted directly and not replaced through setController(). The library
// controller must notice, clear its views and emit the change once.
void TestDCController::controllerDeletedElsewhere()
{
    auto c = makeController();
    auto* model = rows(3, c.get());
    auto* probe = new ProbeController(c.get(), 3, model, "Gone");
    c->setController(probe);
    QSignalSpy changed(c.get(), &DCController::viewControllerChanged);

    delete probe;
    QCOMPARE(changed.count(), 1);
    QVERIFY(!c->currentViewController());
    QVERIFY(!c->listView()->model());
    QVERIFY(!c->gridView()->model());
    // No state is stored on this path, unlike on a change made through setController(). An entry
    // that was never written comes back as an invalid QVariant.
    QVERIFY(!Settings::getValue<QVariant>(Settings::Key("viewstate/Gone")).isValid());
    // The controller goes on working with the next one.
    c->setController(new ProbeController(c.get(), 0, model));
    QCOMPARE(c->listView()->model(), model);
}

// Follows one term across three controllers: the current one gets it at once, the next one on
// being set, and after the search is cleared a new one gets nothing.
void TestDCController::searchReachesNewController()
{
    auto c = makeController();
    auto* first = new ProbeController(c.get(), 0);
    c->setController(first);
    c->search("blue");
    QCOMPARE(first->searches, QStringList({"blue"}));

    auto* second = new ProbeController(c.get(), 0);
    c->setController(second);
    QCOMPARE(second->searchesBeforeModel.size(), 1);
    // The one model reading happened after the term had arrived, so the controller can return a
    // model that is already narrowed down.
    QCOMPARE(second->searchesBeforeModel.first(), QStringList({"blue"}));

    c->search(QString());
    // Clearing is passed on to the current controller as an empty text. The null string sent
    // compares equal to "" here.
    QCOMPARE(second->searches, QStringList({"blue", ""}));
    auto* third = new ProbeController(c.get(), 0);
    c->setController(third);
    QVERIFY(third->searches.isEmpty());
}

// The position is saved when a controller is left and restored when one with the same id arrives.
// Each return uses a new ProbeController, so the state hangs on the id and not on the object.
void TestDCController::viewState()
{
    auto c = makeController();
    c->widget()->show();
    // With 200 rows the list is far longer than its 400 pixels, so rows 40 and 70 can be scrolled
    // to the top.
    auto* model = rows(200, c.get());

    // The plain list keeps its first visible row.
    c->setController(new ProbeController(c.get(), 0, model, "Plain"));
    scrollToRow(c->listView(), 40);
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 40);
    // Elsewhere the user scrolls to the top.
    c->setController(new ProbeController(c.get(), 0, rows(200, c.get()), "Elsewhere"));
    // Moving to the top here matters: otherwise row 40 could still be first below merely because
    // nothing had moved the list.
    scrollToRow(c->listView(), 0);
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 0);
    c->setController(new ProbeController(c.get(), 0, model, "Plain"));
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 40);

    // The image list too.
    c->setController(new ProbeController(c.get(), 2, model, "Covers"));
    scrollToRow(c->imageListView(), 70);
    c->setController(new ProbeController(c.get(), 2, rows(200, c.get()), "Elsewhere"));
    scrollToRow(c->imageListView(), 0);
    QCOMPARE(c->imageListView()->indexAt(QPoint(0, 0)).row(), 0);
    c->setController(new ProbeController(c.get(), 2, model, "Covers"));
    QCOMPARE(c->imageListView()->indexAt(QPoint(0, 0)).row(), 70);
    // The image list has its own key, "image-scroll", beside the "list-scroll" of the plain list,
    // so the two positions are stored separately.
    const QVariantMap covers = Settings::getValue<QVariant>(Settings::Key("viewstate/Covers")).toMap();
    QCOMPARE(covers.value("image-scroll").toInt(), 70);

    // A stored -1 (no visible row) leaves the list where it is.
    scrollToRow(c->listView(), 12);
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 12);
    // Written before the controller is set, since the stored state is read at that moment.
    Settings::setValue<QVariant>(Settings::Key("viewstate/Nowhere"),
                                 QVariantMap({{"list-scroll", -1}}));
    c->setController(new ProbeController(c.get(), 0, model, "Nowhere"));
    QCOMPARE(c->listView()->indexAt(QPoint(0, 0)).row(), 12);
}

// The grid keeps its position as a fraction of its scroll range, not as a row.
void TestDCController::gridViewState()
{
    auto c = makeController();
    c->widget()->show();
    auto* model = rows(120, c.get());
    c->setController(new ProbeController(c.get(), 3, model, "Grid"));
    // Without a range to scroll, the fractions below would show nothing, so the test makes sure
    // that 120 covers overflow the view.
    QVERIFY(c->gridView()->verticalScrollBar()->maximum() > 0);
    c->gridView()->setScrollPercent(0.5f);
    // The scroll bar moves in whole steps and may not land on 0.5 exactly. The value read back is
    // therefore the one the restored position is compared with.
    const float percent = c->gridView()->scrollPercent();
    QVERIFY(qAbs(percent - 0.5f) < 0.01f);
    c->setController(new ProbeController(c.get(), 3, rows(120, c.get()), "Elsewhere"));
    c->gridView()->setScrollPercent(0.0f);
    QCOMPARE(c->gridView()->scrollPercent(), 0.0f);
    c->setController(new ProbeController(c.get(), 3, model, "Grid"));
    QVERIFY(qAbs(c->gridView()->scrollPercent() - percent) < 0.01f);
}

// Builds the rows from a table of 14 launchers. Each gives one row with everything present and one
// with something taken away, and showQueue gets a further row, which makes 29.
void TestDCController::launchers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("database");
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("roomNode");
    // Empty: nothing changes.
    QTest::addColumn<QString>("controllerClass");
    QTest::addColumn<QString>("pageClass");
    QTest::addColumn<QString>("log");

    const QString noDb = QStringLiteral("no valid DB");
    // needsDb and needsMaster name what a launcher refuses to work without, and log is the message
    // it then prints. The entries set one of the two at most.
    struct Row
    {
        const char* operation;
        const char* controller;
        const char* page;
        bool needsDb;
        bool needsMaster;
        const char* log;
    };
    const Row table[] = {
        {"showAlbums", "AlbumsController", "GridView", true, false, "no valid DB"},
        {"showTracks", "TracksController", "ListView", true, false, "no valid DB"},
        {"showArtists", "ArtistsController", "GridView", true, false, "no valid DB"},
        {"showConductors", "ArtistsController", "GridView", true, false, "no valid DB"},
        {"showComposers", "ArtistsController", "GridView", true, false, "no valid DB"},
        {"showRadioStations", "RadioStationsController", "GridView", true, false,
         "DCController::showRadioStations: no valid DB"},
        {"showQueue", "QueueController", "ListView", true, false, "DCController::showQueue: no valid db"},
        {"showInputs", "InputSourcesController", "ListView", false, false, ""},
        {"showAlbum", "AlbumTracksController", "ListView", false, false, ""},
        {"showPlaylist", "PlaylistController", "ListView", true, false, "no valid DB"},
        {"launchWe7", "We7ViewController", "We7Widget", false, true, "DCController:launchWe7: no master found"},
        {"launchDeezer", "DeezerViewController", "DeezerWidget", false, true,
         "DCController:launchDeezer: no master found"},
        {"launchRadioStationWidget", "AddRadioStationController", "AddRadioStationWidget", false, true,
         "DCController:launchRadioStationWidget: not connected"},
        {"launchRadioStationWidgetAndBrowse", "AddRadioStationController", "AddRadioStationWidget", false,
         true, "DCController:launchRadioStationWidgetAndBrowse: not connected"},
    };
    for (const Row& row : table) {
        QTest::addRow("%s with all", row.operation)
            << row.operation << true << true << true << row.controller << row.page << QString();
        // showAlbums, for example, gives "showAlbums with all" and "showAlbums without database";
        // the second expects no change and the message from the table.
        if (row.needsDb) {
            QTest::addRow("%s without database", row.operation)
                << row.operation << false << true << true << QString() << QString() << row.log;
        }
        if (row.needsMaster) {
            QTest::addRow("%s without master", row.operation)
                << row.operation << true << false << true << QString() << QString() << row.log;
        }
        // Launchers that need neither must succeed with no replica, no master and no room node at
        // all.
        if (!row.needsDb && !row.needsMaster) {
            QTest::addRow("%s with nothing", row.operation)
                << row.operation << false << false << false << row.controller << row.page << QString();
        }
    }
    // The queue belongs to a player, so a replica alone is not enough: without a node in the room
    // it refuses with a message of its own.
    QTest::newRow("showQueue without room node")
        << "showQueue" << true << true << false << QString() << QString()
        << "DCController::showQueue: No room Selected";
}

// Runs one launcher by name under the conditions of its row. A refusal must leave the earlier
// controller and page untouched; a success must show the expected class of page under the expected
// class of controller.
void TestDCController::launchers()
{
    QFETCH(QString, operation);
    QFETCH(bool, database);
    QFETCH(bool, master);
    QFETCH(bool, roomNode);
    QFETCH(QString, controllerClass);
    QFETCH(QString, pageClass);
    QFETCH(QString, log);

    auto c = makeController();
    if (database)
        c->setDatabase(m_db.get());
    if (master)
        c->setMaster(QSharedPointer<Node>(new RecordingNode("master", &m_calls, &m_clock)));
    // The player exists in each row but is put in the room just where the row asks for it.
    QSharedPointer<Node> player(new RecordingNode("kitchen", &m_calls, &m_clock));
    if (roomNode)
        c->room()->setNode(player);
    // A page of the test's own stands for what was shown before.
    auto* before = new ProbeController(c.get(), 4);
    c->setController(before);
    // In mode 4 the starting page stays, so this is the page a refused launcher must leave
    // showing.
    QWidget* beforePage = c->widget()->widget(4);

    // Besides hiding the message, this makes the test fail if the message is not printed, so it
    // checks the refusal too.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
    // A data row can hold a name but not a call on this test's controller, so the names are
    // matched to calls here.
    const QMap<QString, std::function<void()>> operations {
        {"showAlbums", [&] { c->showAlbums(); }},
        {"showTracks", [&] { c->showTracks(); }},
        {"showArtists", [&] { c->showArtists(); }},
        {"showConductors", [&] { c->showConductors(); }},
        {"showComposers", [&] { c->showComposers(); }},
        {"showRadioStations", [&] { c->showRadioStations(); }},
        {"showQueue", [&] { c->showQueue(); }},
        {"showInputs", [&] { c->showInputs(); }},
        {"showAlbum", [&] { c->showAlbum(7); }},
        {"showPlaylist", [&] { c->showPlaylist(4, "Road trip"); }},
        {"launchWe7", [&] { c->launchWe7(); }},
        {"launchDeezer", [&] { c->launchDeezer("302127"); }},
        {"launchRadioStationWidget", [&] { c->launchRadioStationWidget(); }},
        {"launchRadioStationWidgetAndBrowse", [&] { c->launchRadioStationWidgetAndBrowse(); }},
    };
    // value() on an unknown name would return an empty function, and calling that throws; a
    // misspelt row is caught here instead.
    QVERIFY(operations.contains(operation));
    operations.value(operation)();

    if (controllerClass.isEmpty()) {
        QCOMPARE(c->currentViewController(), before);
        QCOMPARE(c->widget()->currentWidget(), beforePage);
        return;
    }
    DCViewController* now = c->currentViewController();
    QVERIFY(now);
    QCOMPARE(QString::fromLatin1(now->metaObject()->className()), controllerClass);
    // The library controller is the parent and thereby the owner of the view controllers it makes.
    QCOMPARE(now->parent(), c.get());
    QCOMPARE(QString::fromLatin1(c->widget()->currentWidget()->metaObject()->className()), pageClass);

    if (operation == "showArtists" || operation == "showConductors" || operation == "showComposers") {
        // The three launchers share one controller class and differ in the role: 0 for artists, 1
        // for conductors and 2 for composers.
        const int role = operation == "showArtists" ? 0 : operation == "showConductors" ? 1 : 2;
        QCOMPARE(int(qobject_cast<ArtistsController*>(now)->artistRole()), role);
    } else if (operation == "showQueue") {
        // The queue belongs to the node put in the room above and is marked as following that
        // room.
        QCOMPARE(qobject_cast<QueueController*>(now)->nodeId(), player->id());
        QVERIFY(qobject_cast<QueueController*>(now)->followsRoom());
    } else if (operation == "showPlaylist") {
        QCOMPARE(qobject_cast<PlaylistController*>(now)->playlistName(), QStringLiteral("Road trip"));
        // The class name ListView fits three of the pages, so the overlay is what shows that the
        // image column view was used.
        QVERIFY(c->imageColumnView()->overlayShown());
        QCOMPARE(c->imageColumnView()->overlayLabels(), QStringList({"Road trip", ""}));
    } else if (operation == "launchDeezer") {
        // An album id was passed, so the page opens on that album; with an empty id it opens on
        // the charts, as servicePagesKeptOrReplaced() checks.
        QCOMPARE(deezerContent(c->widget()->currentWidget()), QStringLiteral("albumPage"));
    } else if (operation.startsWith("launchRadioStation")) {
        auto* page = qobject_cast<AddRadioStationWidget*>(c->widget()->currentWidget());
        // The two launchers make the same page and differ in where it opens. From either start a
        // search moves it to the search page.
        QCOMPARE(page->currentIndex() == AddRadioStationWidget::BrowsePage,
                 operation.endsWith("AndBrowse"));
        c->search("jazz");
        QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::SearchPage));
    }
}

// Launching a service whose page is already shown keeps the page for We7 and Deezer and gives it a
// new controller, whereas the TuneIn page is made anew each time. The order of the launches
// matters, because each step starts from the page the last one left.
void TestDCController::servicePagesKeptOrReplaced()
{
    auto c = makeController();
    connectMaster(*c);

    c->launchWe7();
    QPointer<QWidget> we7 = c->widget()->widget(4);
    QPointer<DCViewController> we7Controller = c->currentViewController();
    c->search("abba");
    // A search shows the page's spinner.
    QPointer<Spinner> spinner = we7->findChild<Spinner*>();
    QVERIFY(spinner);
    c->launchWe7();
    flushDeletes();
    QCOMPARE(c->widget()->widget(4), we7.data());
    QVERIFY(!we7Controller);
    // The search term reaches the new controller, which starts the page's
    // spinner again.
    QVERIFY(!spinner);
    QVERIFY(we7->findChild<Spinner*>());

    c->launchDeezer(QString());
    QPointer<QWidget> deezer = c->widget()->widget(4);
    flushDeletes();
    QVERIFY(!we7);
    QVERIFY(qobject_cast<DeezerWidget*>(deezer.data()));
    QCOMPARE(deezerContent(deezer), QStringLiteral("charts"));
    // The kept page still has to act on the new argument: it moves from the charts to the album.
    c->launchDeezer("77");
    flushDeletes();
    QCOMPARE(c->widget()->widget(4), deezer.data());
    QCOMPARE(deezerContent(deezer), QStringLiteral("albumPage"));

    // TuneIn: a new page at every launch, and no search term carried in.
    c->launchRadioStationWidget();
    QPointer<QWidget> tuneIn = c->widget()->widget(4);
    c->launchRadioStationWidget();
    QPointer<QWidget> tuneInAgain = c->widget()->widget(4);
    // Compared before the pending deletions run, so the test does not depend on the old page being
    // gone yet.
    QVERIFY(tuneIn != tuneInAgain);
    // The term "abba" is still set, so the new page would be on its search page if the term were
    // carried in.
    QVERIFY(qobject_cast<AddRadioStationWidget*>(tuneInAgain.data())->currentIndex()
            != AddRadioStationWidget::SearchPage);
    flushDeletes();
    QVERIFY(!deezer);
    QVERIFY(!tuneIn);
    QVERIFY(tuneInAgain);

    // A page on its way out is not taken up again in the same turn.
    c->launchWe7();
    c->launchDeezer(QString());
    c->showAlbums();
    c->launchWe7();
    // The first We7 page may still exist while it waits for deletion. If the last launch had
    // reused it, this call would delete the page and leave the stack without its fifth one.
    flushDeletes();
    QVERIFY(qobject_cast<We7Widget*>(c->widget()->widget(4)));
    QCOMPARE(c->widget()->count(), 5);
    QCOMPARE(c->widget()->currentIndex(), 4);
}

// One row for each sort of page 4. "sync" has no branch in the test, since a new controller
// already shows that page.
void TestDCController::libraryListRemovesPage_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"we7", "deezer", "tunein", "dlna", "message", "sync"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Opens a page 4 of the given kind and then the album list, after which the page must have left
// the stack at once and be deleted once pending deletions run.
void TestDCController::libraryListRemovesPage()
{
    QFETCH(QString, kind);
    auto c = makeController();
    connectMaster(*c);
    std::unique_ptr<UPnPDevice> device;
    // Stays null for the kinds other than "dlna", so the last check bears on the media server's
    // page alone.
    QPointer<UPnPContentDirectory> directory;
    if (kind == "we7") {
        c->launchWe7();
    } else if (kind == "deezer") {
        c->launchDeezer(QString());
    } else if (kind == "tunein") {
        c->launchRadioStationWidget();
    } else if (kind == "dlna") {
        QBuffer buffer;
        buffer.setData(mediaServer("uuid:shelf", "urn:schemas-upnp-org:service:ContentDirectory:1").toUtf8());
        // The device belongs to the test and not to the page. It is declared outside the branch,
        // so it lives on while the page is open.
        device.reset(UPnPDevice::initFromDescription(&buffer, "shelf"));
        QVERIFY(device);
        c->launchDLNABrowser(device.get());
        directory = qobject_cast<DLNAContentBrowser*>(c->widget()->widget(4))->contentDirectory();
        QVERIFY(directory);
    } else if (kind == "message") {
        c->showDCMainWindowMessage("No master");
    }
    QPointer<QWidget> page = c->widget()->widget(4);
    QVERIFY(page);
    QCOMPARE(c->widget()->currentWidget(), page.data());

    c->showAlbums();
    // The albums show as a grid, page 3. The count has already dropped to 4 here, before the page
    // itself is deleted.
    QCOMPARE(c->widget()->currentIndex(), 3);
    QCOMPARE(c->widget()->count(), 4);
    flushDeletes();
    QVERIFY(!page);
    // The media server's page took its directory client with it.
    QVERIFY(!directory);
}

// showPlaylistTriggered must come while the old controller is still current, and must not come at
// all when the launch is refused.
void TestDCController::playlistSignalFirst()
{
    auto c = makeController();
    QSignalSpy triggered(c.get(), &DCController::showPlaylistTriggered);
    QTest::ignoreMessage(QtDebugMsg, "no valid DB");
    c->showPlaylist(9, "Quiet");
    QCOMPARE(triggered.count(), 0);

    c->setDatabase(m_db.get());
    // A value the handler never writes, so a handler that did not run differs from one that found
    // no controller and stored an empty string.
    QString controllerAtSignal = "unset";
    // The handler is called from inside showPlaylist(), so it sees the controller as it stands at
    // the moment of the signal.
    connect(c.get(), &DCController::showPlaylistTriggered, this, [&] {
        DCViewController* now = c->currentViewController();
        controllerAtSignal = now ? QString::fromLatin1(now->metaObject()->className()) : QString();
    });
    c->showAlbums();
    c->showPlaylist(9);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(controllerAtSignal, QStringLiteral("AlbumsController"));
    // The name was left out of the call, so the playlist has an empty one.
    QCOMPARE(qobject_cast<PlaylistController*>(c->currentViewController())->playlistName(), QString());
    QCOMPARE(c->widget()->currentIndex(), 1);
}

// A server without a ContentDirectory service is refused with nothing changed. One with the
// service gets a page that owns its directory client.
void TestDCController::dlnaDevices()
{
    auto c = makeController();
    QBuffer without;
    without.setData(mediaServer("uuid:radio", "urn:schemas-upnp-org:service:ConnectionManager:1").toUtf8());
    std::unique_ptr<UPnPDevice> plain(UPnPDevice::initFromDescription(&without, "radio"));
    QVERIFY(plain);
    auto* before = new ProbeController(c.get(), 0);
    c->setController(before);
    QTest::ignoreMessage(QtDebugMsg, "launchDLNABrowser: MediaServer device has no ContentDirectory service!");
    c->launchDLNABrowser(plain.get());
    QCOMPARE(c->currentViewController(), before);
    QCOMPARE(c->widget()->currentIndex(), 0);

    // No master is needed to browse a media server.
    QBuffer with;
    with.setData(mediaServer("uuid:shelf", "urn:schemas-upnp-org:service:ContentDirectory:1").toUtf8());
    std::unique_ptr<UPnPDevice> server(UPnPDevice::initFromDescription(&with, "shelf"));
    QVERIFY(server);
    c->launchDLNABrowser(server.get());
    auto* browser = qobject_cast<DLNAContentBrowser*>(c->widget()->currentWidget());
    QVERIFY(browser);
    // Being the parent, the browser page deletes the client along with itself, which the end of
    // the test relies on.
    QCOMPARE(browser->contentDirectory()->parent(), browser);
    // The id comes without the "uuid:" that the UDN in the description starts with.
    QCOMPARE(browser->contentDirectory()->mediaServerUUID(), QStringLiteral("shelf"));
    auto* view = qobject_cast<DLNAViewController*>(c->currentViewController());
    QVERIFY(view);
    QCOMPARE(view->browser(), browser);

    // Each launch makes a new page; the page before goes with its client.
    QPointer<UPnPContentDirectory> firstDirectory = browser->contentDirectory();
    c->launchDLNABrowser(server.get());
    // Checked before the pending deletions: once the old page is freed, its address could be used
    // again for a new one.
    QVERIFY(c->widget()->currentWidget() != browser);
    flushDeletes();
    QVERIFY(!firstDirectory);
}

// Unlike launchDLNABrowser(), this call fills a server page that is already there. It does nothing
// until the controller is connected, and nothing when page 4 is of another class.
void TestDCController::populateDlna()
{
    auto c = makeController();
    QBuffer with;
    with.setData(mediaServer("uuid:shelf", "urn:schemas-upnp-org:service:ContentDirectory:1").toUtf8());
    std::unique_ptr<UPnPDevice> server(UPnPDevice::initFromDescription(&with, "shelf"));
    auto* servers = new DlnaWidget(c.get());
    c->setOtherWidget(servers);
    auto* before = new ProbeController(c.get(), 4);
    c->setController(before);

    c->populateDLNABrowser(server.get());
    QCOMPARE(c->currentViewController(), before);

    connectMaster(*c);
    c->setOtherWidget(new QLabel("not the servers' page"));
    // Set again so that a known controller is current after the change of page, whatever the
    // change did to it.
    c->setController(before);
    c->populateDLNABrowser(server.get());
    QCOMPARE(c->currentViewController(), before);

    // The earlier server page was replaced by the label, so a new one is needed.
    servers = new DlnaWidget(c.get());
    c->setOtherWidget(servers);
    c->populateDLNABrowser(server.get());
    QVERIFY(qobject_cast<DLNAViewController*>(c->currentViewController()));
    // The page is the same object as before the call, so just the controller has changed.
    QCOMPARE(c->widget()->currentWidget(), servers);
}

// Showing a message takes away the current controller and puts a page of its own at index 4.
void TestDCController::messagePage()
{
    auto c = makeController();
    c->setController(new ProbeController(c.get(), 0));
    c->showDCMainWindowMessage(QStringLiteral("No Orvane players were found on this network."));
    QVERIFY(!c->currentViewController());
    QWidget* page = c->widget()->currentWidget();
    QCOMPARE(c->widget()->currentIndex(), 4);
    QCOMPARE(page->objectName(), QStringLiteral("DCMainWindowMessage"));
    QCOMPARE(page->findChild<QLabel*>("message")->text(),
             QStringLiteral("No Orvane players were found on this network."));
    QCOMPARE(int(page->findChild<QLabel*>("message")->alignment()), int(Qt::AlignCenter));
    c->showDbSyncUi();
    QCOMPARE(c->widget()->currentWidget()->objectName(), QStringLiteral("DbSync"));
    // The sync page took the place of the message; the stack has not grown to six pages.
    QCOMPARE(c->widget()->count(), 5);
}

// When the pointer enters a view, the view takes the focus from an ordinary field, but not from
// the search field and not when nothing has the focus.
void TestDCController::focusOnEnter()
{
    auto c = makeController();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit;
    // The two fields differ in their object names alone, so the name is what spares the search
    // field.
    search->setObjectName("searchInput");
    auto* other = new QLineEdit;
    other->setObjectName("roomName");
    layout->addWidget(search);
    layout->addWidget(other);
    layout->addWidget(c->widget());
    c->setController(new ProbeController(c.get(), 0, rows(3, c.get())));
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt reports a focus widget just while one of the application's windows is active, so the
    // checks below would fail before this.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget* views[] = {c->listView(), c->imageColumnView(), c->imageListView(), c->gridView()};
    for (QWidget* view : views) {
        // The view has to be the current page, because a hidden widget does not receive the focus.
        c->widget()->setCurrentWidget(view);
        other->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), other);
        QEvent enter(QEvent::Enter);
        // sendEvent() delivers at once, so the result can be compared without waiting.
        QApplication::sendEvent(view, &enter);
        QCOMPARE(QApplication::focusWidget(), view);

        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QApplication::sendEvent(view, &enter);
        QCOMPARE(QApplication::focusWidget(), search);
    }

    // With no focus widget there is nothing to take over from, and entering a view must leave it
    // that way.
    QApplication::focusWidget()->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(c->listView(), &enter);
    QVERIFY(!QApplication::focusWidget());
    layout->removeWidget(c->widget());
    // The window is declared after the controller and so destroyed first. As its child the stack
    // would be deleted with it while the controller still existed.
    c->widget()->setParent(nullptr);
}

// The signals are emitted by hand, so the image list reports its click although it is not the page
// shown. The rows arrive in the order of the clicks, 2 and then 1.
void TestDCController::clicksReachController()
{
    auto c = makeController();
    auto* model = rows(3, c.get());
    auto* probe = new ProbeController(c.get(), 0, model);
    c->setController(probe);
    emit c->listView()->clicked(model->index(2, 0));
    emit c->imageListView()->clicked(model->index(1, 0));
    QCOMPARE(probe->clicked, QList<int>({2, 1}));
}

// The include that follows brings in the meta-object code for ProbeController and
// TestDCController, which are declared in a source file and not in a header.
ORVANE_GUI_TEST_MAIN(TestDCController)
#include "tst_dccontroller.moc"
