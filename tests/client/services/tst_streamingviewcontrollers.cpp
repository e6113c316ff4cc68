#include "TestMain.h"

#include "We7StandIns.h"

#include "DCController.h"
#include "DeezerController.h"
#include "DeezerViewController.h"
#include "We7Controller.h"
#include "We7ViewController.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// An upper bound only: the waits end as soon as the lists match, so just a failing run takes this
// long.
const int KINDS_WAIT_MS = 30000;

// The text must match exactly, case included. Callers use the result at once, so pass only labels
// the widget has.
QRadioButton* kindButton(QWidget* widget, const QString& text)
{
    for (QRadioButton* button : widget->findChildren<QRadioButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

}

// The we7 and Deezer view controllers: the search-kind widget and the
// searches it sends, against the we7 and Deezer web stand-ins on the
// one-host test network.
class TestStreamingViewControllers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs this before each data row, not just once per test function.
    void init();

    void contract_data();
    void contract();
    void searchKinds_data();
    void searchKinds();

private:
    // The caller owns the result. Any name other than "we7" gives the Deezer controller.
    StreamingViewController* make(const QString& service);
    // The search categories asked for so far, in order.
    QStringList searches(const QString& service);

    QTemporaryDir m_dir;
    We7Test::StandIns m_we7;
    std::unique_ptr<ServiceTest::WebStandIn> m_deezer;
    std::unique_ptr<DCController> m_controller;
};

void TestStreamingViewControllers::initTestCase()
{
    // A skip here skips every case of the class.
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(m_we7.start(m_dir.path()));
    m_deezer = std::make_unique<ServiceTest::WebStandIn>();
    QVERIFY(m_deezer->isRunning());
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST, m_deezer->hostPort());
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST, m_deezer->hostPort());
    QVERIFY(We7Controller::instance());
    QVERIFY(DeezerController::instance());
    m_controller = std::make_unique<DCController>();
}

void TestStreamingViewControllers::init()
{
    m_we7.reset();
    m_deezer->reset();
    // Set after the resets, so the answers hold whatever a reset drops. Both are valid JSON
    // without a single hit.
    m_we7.api->set("/api/0.1/search", "{}");
    m_deezer->set("/2.0/search", "{\"data\": []}");
}

StreamingViewController* TestStreamingViewControllers::make(const QString& service)
{
    if (service == "we7")
        return new We7ViewController(m_controller.get());
    return new DeezerViewController(m_controller.get());
}

QStringList TestStreamingViewControllers::searches(const QString& service)
{
    QStringList result;
    if (service == "we7") {
        for (const QUrlQuery& q : m_we7.requestsOf("/api/0.1/search"))
            result << q.queryItemValue("type") + ":" + q.queryItemValue("query");
        return result;
    }
    for (const QString& path : m_deezer->paths()) {
        if (!path.startsWith("/2.0/search"))
            continue;
        // For "/2.0/search/album?q=abba" the part before "?" less its first 11 characters is
        // "/album", giving "albums:abba". A bare "/2.0/search" leaves an empty kind, which counts
        // as tracks, as does any unknown suffix.
        const QString kind = path.section('?', 0, 0).mid(QStringLiteral("/2.0/search").size());
        const QString category = kind == "/album" ? "albums" : kind == "/artist" ? "artists" : "tracks";
        result << category + ":" + QUrlQuery(path.section('?', 1)).queryItemValue("q");
    }
    return result;
}

void TestStreamingViewControllers::contract_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("widgetName");
    QTest::newRow("we7") << "we7" << "we7searchKind";
    QTest::newRow("deezer") << "deezer" << "deezersearchKind";
}

// No model, none of the shell's views, the page (4) by default; the
// search-kind widget: three buttons, "Tracks" selected, margins 0 0 10 0.
void TestStreamingViewControllers::contract()
{
    QFETCH(QString, service);
    QFETCH(QString, widgetName);
    std::unique_ptr<StreamingViewController> controller(make(service));
    QVERIFY(!controller->model());
    QCOMPARE(controller->enabledViews(), 0);
    QCOMPARE(controller->defaultView(), 4);
    QCOMPARE(controller->searchCategory(), QStringLiteral("tracks"));
    QVERIFY(controller->searchTerm().isEmpty());
    // Without a parent the widget belongs to the test. Declared after the controller, it is
    // destroyed first.
    std::unique_ptr<QWidget> widget(controller->createSearchWidget());
    QVERIFY(widget);
    QVERIFY(!widget->parent());
    QCOMPARE(widget->objectName(), widgetName);
    auto* layout = qobject_cast<QHBoxLayout*>(widget->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 10, 0));
    const QList<QRadioButton*> buttons = widget->findChildren<QRadioButton*>();
    QCOMPARE(buttons.size(), 3);
    QStringList texts, categories;
    // Walking the layout gives the order on screen, and a spacer or stretch would fail the cast.
    for (int i = 0; i < layout->count(); ++i) {
        auto* button = qobject_cast<QRadioButton*>(layout->itemAt(i)->widget());
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), widget.get());
        texts << button->text();
        categories << button->property("category").toString();
    }
    QCOMPARE(texts, QStringList({"Tracks", "Albums", "Artists"}));
    QCOMPARE(categories, QStringList({"tracks", "albums", "artists"}));
    QVERIFY(kindButton(widget.get(), "Tracks")->isChecked());
}

void TestStreamingViewControllers::searchKinds_data()
{
    QTest::addColumn<QString>("service");
    QTest::newRow("we7") << "we7";
    QTest::newRow("deezer") << "deezer";
}

// A category click before any search sends nothing; a term, then
// "Artists", sends the term in "tracks" then in "artists" with a
// searchStarted each; a new widget shows "Tracks" while "albums" is kept.
void TestStreamingViewControllers::searchKinds()
{
    QFETCH(QString, service);
    std::unique_ptr<StreamingViewController> controller(make(service));
    QSignalSpy started(controller.get(), &StreamingViewController::searchStarted);
    std::unique_ptr<QWidget> widget(controller->createSearchWidget());

    // "Tracks" starts out selected, so going to "Albums" first makes both clicks real changes and
    // leaves "tracks" as the category for the first search.
    kindButton(widget.get(), "Albums")->click();
    QCOMPARE(controller->searchCategory(), QStringLiteral("albums"));
    kindButton(widget.get(), "Tracks")->click();
    QCOMPARE(started.size(), 0);

    controller->onSearch("abba");
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.last().first().toString(), QStringLiteral("abba"));
    QTRY_COMPARE_WITH_TIMEOUT(searches(service), QStringList({"tracks:abba"}), KINDS_WAIT_MS);
    kindButton(widget.get(), "Artists")->click();
    QCOMPARE(started.size(), 2);
    QCOMPARE(started.last().first().toString(), QStringLiteral("abba"));
    QTRY_COMPARE_WITH_TIMEOUT(searches(service), QStringList({"tracks:abba", "artists:abba"}), KINDS_WAIT_MS);

    // An empty term: the signal, but no request.
    controller->onSearch(QString());
    QCOMPARE(started.size(), 3);
    // The empty term has replaced "abba", so this click only moves the category to "albums".
    kindButton(widget.get(), "Albums")->click();
    QCOMPARE(started.size(), 3);

    std::unique_ptr<QWidget> again(controller->createSearchWidget());
    QVERIFY(kindButton(again.get(), "Tracks")->isChecked());
    QCOMPARE(controller->searchCategory(), QStringLiteral("albums"));
    controller->onSearch("queen");
    // "queen" goes out under "albums" although the new widget shows "Tracks": the controller's
    // category decides, not the button. The full list also shows that the empty term left no entry
    // between "artists:abba" and this one.
    QTRY_COMPARE_WITH_TIMEOUT(searches(service), QStringList({"tracks:abba", "artists:abba", "albums:queen"}),
                              KINDS_WAIT_MS);
}

// The class is declared in a .cpp file, so its moc output has to be included here for Q_OBJECT to
// link.
ORVANE_GUI_TEST_MAIN(TestStreamingViewControllers)
#include "tst_streamingviewcontrollers.moc"
