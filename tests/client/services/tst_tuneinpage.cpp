#include "TestMain.h"

#include "../model/StandInNode.h"
#include "TuneInStandIns.h"

#include "AddRadioStationController.h"
#include "AddRadioStationWidget.h"
#include "BreadCrumb.h"
#include "DCController.h"
#include "InternetCheck.h"
#include "PageStack.h"
#include "RadioTimeModel.h"
#include "Room.h"
#include "TuneInBrowseView.h"
#include "TuneInFooterWidget.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using TuneInTest::answer;

namespace {

const int WAIT_MS = 30000;
const QString SERIAL = QStringLiteral("0a1b2c3d");
const QString NO_INTERNET_TEXT = QStringLiteral(
    "TuneIn requires that you are able to access the internet. \n \n Please move within range of "
    "your wireless network,\n use a wired network connection, or check your network settings.");

// The root level: a link, a group with children, a station, a station
// without a guide id and a text line (which the list leaves out).
const QByteArray ROOT_BODY = R"([
  {"element": "outline", "type": "link", "text": "Music", "key": "music",
   "URL": "{base}/Browse.ashx?id=c57943"},
  {"element": "outline", "text": "Local Radio", "key": "local", "children": [
     {"element": "outline", "type": "audio", "item": "station", "text": "Radio One", "guide_id": "s1"},
     {"element": "outline", "type": "audio", "item": "station", "text": "Radio Two", "guide_id": "s2"}]},
  {"element": "outline", "type": "audio", "item": "station", "text": "Jazz FM", "guide_id": "s100"},
  {"element": "outline", "type": "audio", "item": "station", "text": "Nameless Stream"},
  {"element": "outline", "type": "text", "text": "No stations here"}
])";

const QByteArray MUSIC_BODY = R"([
  {"element": "outline", "type": "audio", "item": "station", "text": "Blues Radio", "guide_id": "s7"}
])";

// Search results: stations and a link; only the stations are listed.
const QByteArray SEARCH_BODY = R"([
  {"element": "outline", "type": "audio", "item": "station", "text": "Found One", "guide_id": "s31"},
  {"element": "outline", "type": "link", "text": "More", "URL": "{base}/Search.ashx?more"},
  {"element": "outline", "type": "audio", "item": "station", "text": "Found Two", "guide_id": "s32"}
])";

const QByteArray GENRES_BODY
    = R"(<opml><head><status>200</status></head><body><outline guide_id="g1" text="Jazz"/></body></opml>)";

QModelIndex rowNamed(QAbstractItemView* view, const QString& text)
{
    QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, TuneInBrowseModel::NameColumn);
        if (index.data().toString() == text)
            return index;
    }
    return QModelIndex();
}

int rows(QAbstractItemView* view)
{
    return view->model() ? view->model()->rowCount() : -1;
}

void click(QAbstractItemView* view, const QModelIndex& index)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

void doubleClick(QAbstractItemView* view, const QModelIndex& index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}

// The TuneIn page through the real shell controller: TuneIn and the
// internet check's address as web stand-ins, a master and two players (one
// old enough to need its stations registered) as player stand-ins, all on
// 127.0.0.1.
class TestTuneInPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // First: the TuneIn client fetches the genres until it has them once.
    void rootFailureChecksConnection();
    void openingEntries();
    void searching();
    void drilling();
    void playing();
    void saveColumnFollowsUser();
    void signInResults();
    void stalledCheckTimesOut();
    void pageDeletedMidRetry();
    void checkSpacing();

private:
    AddRadioStationWidget* open(bool browse);
    TuneInBrowseView* root(AddRadioStationWidget* page)
    {
        return qobject_cast<TuneInBrowseView*>(page->pageStack()->nthItem(0));
    }
    TuneInBrowseView* top(AddRadioStationWidget* page)
    {
        return qobject_cast<TuneInBrowseView*>(page->pageStack()->top());
    }
    // The TuneIn directory requests whose path begins with prefix.
    QStringList requests(const QString& prefix)
    {
        return m_tuneIn.plain->paths().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }
    QList<QJsonObject> callsTo(LocalPellor& player, const QString& method)
    {
        return player.rpcCalls(method);
    }

    QTemporaryDir m_dir;
    TuneInTest::StandIns m_tuneIn;
    std::unique_ptr<ServiceTest::WebStandIn> m_check;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    std::unique_ptr<LocalPellor> m_newPlayer;
    std::unique_ptr<LocalPellor> m_oldPlayer;
    QSharedPointer<Node> m_master;
    std::unique_ptr<DCController> m_controller;
};

void TestTuneInPage::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(m_tuneIn.start(m_dir.path()));
    m_check = std::make_unique<ServiceTest::WebStandIn>();
    QVERIFY(m_check->isRunning());
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::INTERNET_CHECK_URL,
                                m_check->base() + "/check");
    RadioTimeController::instance()->setSerial(SERIAL);

    m_master = connectToStandIn(m_masterStandIn, {"--master"});
    const QSharedPointer<Node> newer
        = connectToStandIn(m_newPlayer, {"--name", "Kitchen", "--software-version", "2.3.17359"});
    const QSharedPointer<Node> older
        = connectToStandIn(m_oldPlayer, {"--name", "Hall", "--software-version", "2.3.17358"});
    QVERIFY(m_master && newer && older);
    QTRY_COMPARE_WITH_TIMEOUT(older->softwareRevision(), 17358, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(newer->softwareRevision(), 17359, WAIT_MS);
    m_controller = std::make_unique<DCController>();
    m_controller->setMaster(m_master);
    m_controller->room()->setNodes({newer, older});
}

void TestTuneInPage::init()
{
    m_tuneIn.reset();
    m_check->reset();
    m_tuneIn.plain->set("/Browse.ashx", answer(ROOT_BODY));
    m_tuneIn.plain->set("/Browse.ashx?id=c57943", answer(MUSIC_BODY));
    m_tuneIn.plain->set("/Search.ashx", answer(SEARCH_BODY));
    m_tuneIn.plain->set("/Describe.ashx", GENRES_BODY);
    m_newPlayer->clear();
    m_oldPlayer->clear();
    m_masterStandIn->clear();
    m_controller->switchUser(0);
}

void TestTuneInPage::cleanup()
{
    m_controller->setController(nullptr);
    delete m_controller->widget()->widget(DCController::OtherPageMode);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestTuneInPage::cleanupTestCase()
{
    m_controller.reset();
    m_master.clear();
}

AddRadioStationWidget* TestTuneInPage::open(bool browse)
{
    if (browse)
        m_controller->launchRadioStationWidgetAndBrowse();
    else
        m_controller->launchRadioStationWidget();
    auto* page = qobject_cast<AddRadioStationWidget*>(
        m_controller->widget()->widget(DCController::OtherPageMode));
    if (page) {
        page->resize(900, 600);
        page->show();
    }
    return page;
}

// The Browse entry shows the root level under the crumb "TuneIn"; the other
// entry keeps the empty error page until a search, a page change or a
// sign-in result. An empty search shows the directory and asks nothing.
void TestTuneInPage::openingEntries()
{
    AddRadioStationWidget* page = open(true);
    QVERIFY(page);
    auto* controller = qobject_cast<AddRadioStationController*>(m_controller->currentViewController());
    QVERIFY(controller);
    QCOMPARE(controller->enabledViews(), 0);
    QCOMPARE(controller->defaultView(), 4);
    QVERIFY(!controller->model());
    std::unique_ptr<QWidget> footer(controller->createFooterWidget());
    QVERIFY(qobject_cast<TuneInFooterWidget*>(footer.get()));

    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::BrowsePage));
    QCOMPARE(page->count(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
    QCOMPARE(root(page)->property("PageName").toString(), QStringLiteral("TuneIn Radio"));
    const QList<BreadCrumb*> crumbs = page->pageStack()->findChildren<BreadCrumb*>();
    QCOMPARE(crumbs.size(), 1);
    QCOMPARE(crumbs.first()->text(), QStringLiteral("TuneIn"));
    // The root request carries the partner id, the stored serial and the
    // formats, and asks for JSON.
    const QStringList roots = requests("/Browse.ashx?id=&");
    QCOMPARE(roots.size(), 1);
    const auto items = ServiceTest::queryItems(roots.first());
    QVERIFY(items.contains({"serial", SERIAL}));
    QVERIFY(items.contains({"render", "json"}));
    QVERIFY(items.contains({"formats", "mp3,aac"}));
    // The first row is selected, the current index left alone.
    QVERIFY(root(page)->selectionModel()->isRowSelected(0, QModelIndex()));
    QCOMPARE(page->findChild<QLabel*>("tuneinErrorLabel"), page->errorLabel());
    QVERIFY(page->errorLabel()->text().isEmpty());

    page = open(false);
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::ErrorPage));
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::ErrorPage));
    QVERIFY(page->errorLabel()->text().isEmpty());
    const int searchesBefore = requests("/Search.ashx").size();
    m_controller->search(QString());
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::BrowsePage));
    QCOMPARE(requests("/Search.ashx").size(), searchesBefore);

    // A change of the page stack shows the directory.
    page = open(false);
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
    click(root(page), rowNamed(root(page), "Local Radio"));
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::BrowsePage));

    page = open(false);
    QMetaObject::invokeMethod(m_controller.get(), "tuneInSignInCompleted", Q_ARG(bool, false));
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::BrowsePage));
}

// A search sends the text whole, shows the search page, lists stations only;
// a row opened from the results shows on the browse page.
void TestTuneInPage::searching()
{
    AddRadioStationWidget* page = open(true);
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
    m_controller->search("a&b #c");
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::SearchPage));
    QTRY_COMPARE_WITH_TIMEOUT(rows(page->searchView()), 2, WAIT_MS);
    QCOMPARE(page->searchView()->property("PageName").toString(), QStringLiteral("Search Results"));
    const QStringList searches = requests("/Search.ashx");
    QCOMPARE(searches.size(), 1);
    QVERIFY(ServiceTest::queryItems(searches.first()).contains({"query", "a&b #c"}));
    QVERIFY(rowNamed(page->searchView(), "Found One").isValid());
    QVERIFY(rowNamed(page->searchView(), "Found Two").isValid());
    QVERIFY(!rowNamed(page->searchView(), "More").isValid());

    // A second search replaces the results.
    m_tuneIn.plain->set("/Search.ashx", answer(MUSIC_BODY));
    m_controller->search("blues");
    QTRY_COMPARE_WITH_TIMEOUT(rows(page->searchView()), 1, WAIT_MS);
    QVERIFY(rowNamed(page->searchView(), "Blues Radio").isValid());

    // Back to the directory through an empty search.
    m_controller->search(QString());
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::BrowsePage));
}

// A link row opens a level titled with its text from its URL; a row with
// children opens them at once; a click in a level no longer on top opens
// nothing; Backspace and Control+Left go back, never past the root.
void TestTuneInPage::drilling()
{
    AddRadioStationWidget* page = open(true);
    TuneInBrowseView* rootView = root(page);
    QTRY_COMPARE_WITH_TIMEOUT(rows(rootView), 4, WAIT_MS);

    click(rootView, rowNamed(rootView, "Music"));
    QCOMPARE(page->pageStack()->depth(), 2);
    TuneInBrowseView* music = top(page);
    QCOMPARE(music->property("PageName").toString(), QStringLiteral("Music"));
    QTRY_COMPARE_WITH_TIMEOUT(rows(music), 1, WAIT_MS);
    QCOMPARE(requests("/Browse.ashx?id=c57943"), QStringList({"/Browse.ashx?id=c57943&render=json"}));
    QStringList crumbTexts;
    for (BreadCrumb* crumb : page->pageStack()->findChildren<BreadCrumb*>())
        crumbTexts << crumb->text();
    QVERIFY(crumbTexts.contains("Music"));

    // The root is no longer on top: its rows open nothing.
    click(rootView, rowNamed(rootView, "Local Radio"));
    QCOMPARE(page->pageStack()->depth(), 2);
    QCOMPARE(top(page), music);

    // Backspace goes back to the root, and no further.
    QTest::keyClick(music, Qt::Key_Backspace);
    QCOMPARE(page->pageStack()->depth(), 1);
    QTest::keyClick(rootView, Qt::Key_Backspace);
    QTest::keyClick(rootView, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(page->pageStack()->depth(), 1);
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::BrowsePage));

    // Children open at once, without a request.
    const int before = m_tuneIn.plain->paths().size();
    click(rootView, rowNamed(rootView, "Local Radio"));
    QCOMPARE(page->pageStack()->depth(), 2);
    TuneInBrowseView* local = top(page);
    QCOMPARE(rows(local), 2);
    QCOMPARE(local->property("PageName").toString(), QStringLiteral("Local Radio"));
    QCOMPARE(m_tuneIn.plain->paths().size(), before);
    // Control+Left goes back as Backspace does; a plain Left does not.
    QTest::keyClick(local, Qt::Key_Left);
    QCOMPARE(page->pageStack()->depth(), 2);
    QTest::keyClick(local, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(page->pageStack()->depth(), 1);

    // A station row opens nothing.
    click(rootView, rowNamed(rootView, "Jazz FM"));
    QCOMPARE(page->pageStack()->depth(), 1);

    // The search results hold stations only: a click opens nothing there.
    m_tuneIn.plain->set("/Search.ashx", answer(ROOT_BODY));
    m_controller->search("music");
    QTRY_COMPARE_WITH_TIMEOUT(rows(page->searchView()), 2, WAIT_MS);
    click(page->searchView(), rowNamed(page->searchView(), "Jazz FM"));
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::SearchPage));
    QCOMPARE(page->pageStack()->depth(), 1);
}

// A double click on a station plays it in the room: the newer player gets
// the description itself, the older one has it registered on the master and
// loads it by id. A row without a guide id plays nothing; nor does a double
// click in a level no longer on top.
void TestTuneInPage::playing()
{
    AddRadioStationWidget* page = open(true);
    TuneInBrowseView* rootView = root(page);
    QTRY_COMPARE_WITH_TIMEOUT(rows(rootView), 4, WAIT_MS);

    doubleClick(rootView, rowNamed(rootView, "Nameless Stream"));
    doubleClick(rootView, rowNamed(rootView, "Music"));
    QCOMPARE(page->pageStack()->depth(), 2);
    page->popStack();
    QCOMPARE(page->pageStack()->depth(), 1);
    doubleClick(rootView, rowNamed(rootView, "Jazz FM"));

    const QJsonObject sent = m_newPlayer->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "loadStreamFromJSON"; }, WAIT_MS);
    QVERIFY(!sent.isEmpty());
    const QJsonObject description = sent.value("params").toArray().at(0).toObject();
    QCOMPARE(description, QJsonObject({{"type", "TuneIn"}, {"uuid", "s100"}, {"name", "Jazz FM"},
                                       {"serial", SERIAL}}));
    // The older player: registered on the master, then loaded by the id.
    const QJsonObject added = m_masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "addStreamed"; }, WAIT_MS);
    QVERIFY(!added.isEmpty());
    const QJsonObject stream = added.value("params").toArray().at(1).toObject();
    QCOMPARE(stream.value("uuid").toString(), QStringLiteral("s100"));
    QCOMPARE(stream.value("streamType").toString(), QStringLiteral("RadioTimeTransient"));
    const QJsonObject loaded = m_oldPlayer->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "loadStream"; }, WAIT_MS);
    QVERIFY(!loaded.isEmpty());
    // Everything sent before the station went first on each connection: the
    // row without a guide id and the link sent nothing.
    QCOMPARE(callsTo(*m_newPlayer, "loadStreamFromJSON").size(), 1);
    QCOMPARE(callsTo(*m_oldPlayer, "loadStreamFromJSON").size(), 0);
    QCOMPARE(callsTo(*m_oldPlayer, "loadStream").size(), 1);
    QCOMPARE(callsTo(*m_masterStandIn, "addStreamed").size(), 1);
}

// The Save column shows in every open level while one user is selected,
// and in none for all users.
void TestTuneInPage::saveColumnFollowsUser()
{
    AddRadioStationWidget* page = open(true);
    TuneInBrowseView* rootView = root(page);
    QTRY_COMPARE_WITH_TIMEOUT(rows(rootView), 4, WAIT_MS);
    click(rootView, rowNamed(rootView, "Local Radio"));
    TuneInBrowseView* local = top(page);
    m_controller->search("jazz");
    QTRY_COMPARE_WITH_TIMEOUT(rows(page->searchView()), 2, WAIT_MS);
    const QList<TuneInBrowseView*> views {rootView, local, page->searchView()};
    for (TuneInBrowseView* view : views)
        QCOMPARE(view->model()->columnCount(), int(TuneInBrowseModel::BaseColumnCount));

    m_controller->switchUser(3);
    for (TuneInBrowseView* view : views) {
        QCOMPARE(view->model()->columnCount(), int(TuneInBrowseModel::BaseColumnCount) + 1);
        QCOMPARE(view->model()->headerData(TuneInBrowseModel::BaseColumnCount, Qt::Horizontal).toString(),
                 QStringLiteral("Save"));
        QVERIFY(!view->isColumnHidden(TuneInBrowseModel::BaseColumnCount));
    }
    m_controller->switchUser(0);
    for (TuneInBrowseView* view : views)
        QCOMPARE(view->model()->columnCount(), int(TuneInBrowseModel::BaseColumnCount));
}

// A sign-in result reloads the root whatever it is; a sign-out only when it
// succeeded.
void TestTuneInPage::signInResults()
{
    AddRadioStationWidget* page = open(true);
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
    click(root(page), rowNamed(root(page), "Local Radio"));
    QCOMPARE(page->pageStack()->depth(), 2);
    const auto rootRequests = [this] { return requests("/Browse.ashx?id=&").size(); };
    QCOMPARE(rootRequests(), 1);

    QMetaObject::invokeMethod(m_controller.get(), "tuneInSignInCompleted", Q_ARG(bool, false));
    QCOMPARE(page->pageStack()->depth(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rootRequests(), 2, WAIT_MS);
    QMetaObject::invokeMethod(m_controller.get(), "tuneInSignInCompleted", Q_ARG(bool, true));
    QTRY_COMPARE_WITH_TIMEOUT(rootRequests(), 3, WAIT_MS);

    click(root(page), rowNamed(root(page), "Local Radio"));
    QCOMPARE(page->pageStack()->depth(), 2);
    QMetaObject::invokeMethod(m_controller.get(), "tuneInSignOutCompleted", Q_ARG(bool, false));
    QCOMPARE(page->pageStack()->depth(), 2);
    QMetaObject::invokeMethod(m_controller.get(), "tuneInSignOutCompleted", Q_ARG(bool, true));
    QCOMPARE(page->pageStack()->depth(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rootRequests(), 4, WAIT_MS);
    // The failed sign-out asked nothing: the last request is the fourth.
    QCOMPARE(rootRequests(), 4);
}

// A failing root shows the no-internet text and starts the check; the check
// fails twice, a second apart, then answers: the genres are fetched, the
// directory shows and the root is loaded again.
void TestTuneInPage::rootFailureChecksConnection()
{
    m_tuneIn.plain->set("/Browse.ashx", "STATUS 500");
    m_tuneIn.plain->set("/Describe.ashx", "STATUS 500");
    m_check->set("/check", "FAILS 2 500 fine");
    QElapsedTimer clock;
    clock.start();
    AddRadioStationWidget* page = open(true);
    QTRY_COMPARE_WITH_TIMEOUT(page->currentIndex(), int(AddRadioStationWidget::ErrorPage), WAIT_MS);
    QCOMPARE(page->errorLabel()->text(), NO_INTERNET_TEXT);
    QTRY_COMPARE_WITH_TIMEOUT(m_check->paths().size(), 2, WAIT_MS);
    QCOMPARE(page->currentIndex(), int(AddRadioStationWidget::ErrorPage));
    // The directory is back before the check answers.
    m_tuneIn.plain->set("/Browse.ashx", answer(ROOT_BODY));
    m_tuneIn.plain->set("/Describe.ashx", GENRES_BODY);
    QTRY_COMPARE_WITH_TIMEOUT(m_check->paths().size(), 3, WAIT_MS);
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(page->currentIndex(), int(AddRadioStationWidget::BrowsePage), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
    QCOMPARE(requests("/Browse.ashx?id=&").size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(requests("/Describe.ashx?c=genres").size(), 2, WAIT_MS);
    QCOMPARE(m_check->paths(), QStringList({"/check", "/check", "/check"}));
    QVERIFY(!page->internetCheck()->isRunning());
}

// A check that gets no answer ends at the time-out and is tried again.
void TestTuneInPage::stalledCheckTimesOut()
{
    const int timeout = Settings::getValue<int>(Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT);
    Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT, 1500);
    const auto restore = qScopeGuard([timeout] {
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT, timeout);
    });
    m_tuneIn.plain->set("/Browse.ashx", "STATUS 500");
    m_check->set("/check", "STALL 1 fine");
    AddRadioStationWidget* page = open(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_check->paths().size(), 1, WAIT_MS);
    m_tuneIn.plain->set("/Browse.ashx", answer(ROOT_BODY));
    QTRY_COMPARE_WITH_TIMEOUT(m_check->paths().size(), 2, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(page->currentIndex(), int(AddRadioStationWidget::BrowsePage), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(rows(root(page)), 4, WAIT_MS);
}

// The check ends with its page: nothing more is asked once the page is gone.
void TestTuneInPage::pageDeletedMidRetry()
{
    m_tuneIn.plain->set("/Browse.ashx", "STATUS 500");
    m_check->set("/check", "STATUS 500");
    ServiceTest::LogCapture log;
    AddRadioStationWidget* page = open(true);
    QPointer<InternetCheck> check = page->internetCheck();
    // Between a failure and its retry.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains("AddRadioStationWidget::onFinished: Request timeout, check again then.."), WAIT_MS);
    QVERIFY(check->isRunning());
    m_controller->setController(nullptr);
    delete page;
    QVERIFY(!check);
    const int asked = m_check->paths().size();
    // No event may bring a request now; a few retry periods show none comes.
    QTest::qWait(3000);
    QCOMPARE(m_check->paths().size(), asked);
}

// A check started again right after one answered waits out the second
// since the last request (a root that keeps failing while the check's
// address answers loops no faster); a start while one runs adds nothing.
void TestTuneInPage::checkSpacing()
{
    InternetCheck check(QStringLiteral("Probe"), nullptr);
    QSignalSpy connected(&check, &InternetCheck::connected);
    // The spacing counts from the first request, which the first start
    // sends: on a loaded machine its answer may come late in that second.
    QElapsedTimer since;
    since.start();
    check.start();
    check.start();
    QVERIFY(connected.wait(WAIT_MS));
    check.start();
    QVERIFY(check.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, WAIT_MS);
    QVERIFY2(since.elapsed() >= 900, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(m_check->paths(), QStringList({"/check", "/check"}));
}

ORVANE_GUI_TEST_MAIN(TestTuneInPage)
#include "tst_tuneinpage.moc"
