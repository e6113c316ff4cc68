/*
 * Builds the form on a bare QWidget and compares the finished widget tree with fixed expectations,
 * without a controller, network or data model. Qt Test calls init before and cleanup after each
 * test function and each data row, so every check starts from a fresh tree. The table in
 * elements_data drives elements, which finds widgets by object name, while the other tests go
 * through the m_ui pointers and check order, indices, layouts and sizes. A deliberate change to
 * the form has to be repeated in these expectations.
 */
#include "TestMain.h"

#include "FormProbes.h"
#include "ScalingPixmapLabel.h"
#include "TabWidgetNoWheel.h"
#include "ui_We7.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Compared character for character. The two literals join with nothing between them, so the blank
// after "your" is what separates it from "wireless".
const QString WE7_NO_INTERNET_TEXT = QStringLiteral(
    "WE7 requires that you are able to access the internet. \n \n Please move within range of your "
    "wireless network, \n use a wired network connection, or check your network settings.");

}

// The we7 page's form as the generated Ui_We7 builds it.
class TestWe7Form : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Qt Test pairs this with elements() by the _data suffix, so the two must be renamed together.
    void elements_data();
    void elements();
    void tabsAndPages();
    void layouts();
    void bottomArea();

private:
    // Owns the whole tree. The pointers in m_ui refer to its descendants and dangle from cleanup
    // until the next setupUi.
    QWidget* m_page = nullptr;
    Ui_We7 m_ui;
};

void TestWe7Form::init()
{
    // Has no parent, so nothing but cleanup frees it.
    m_page = new QWidget;
    m_ui.setupUi(m_page);
}

void TestWe7Form::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

// Every element by object name: its class, the widget or stacked page it
// lies in, and its text.
void TestWe7Form::elements_data()
{
    // Fields are object name, class, holder and text, split by bars;
    // "label_2|QLabel|topMusicArtistAlbumsPage|Discography" expects a QLabel showing
    // "Discography". Nothing after the last bar means an empty text is expected. The root's own
    // name, We7, serves as holder of we7StackedViews.
    FormProbes::addElementRows({
        "we7StackedViews|QStackedWidget|We7|",
        "we7MainPage|QWidget|we7StackedViews|",
        "tabs|TabWidgetNoWheel|we7MainPage|",
        "topMusic|QWidget|tabs|",
        "topMusicStackedWidget|QStackedWidget|topMusic|",
        "topMusicChartPage|QWidget|topMusicStackedWidget|",
        "topTracksLabel|QLabel|topMusicChartPage|Tracks",
        "topTracksView|QListView|topMusicChartPage|",
        "topAlbumsLabel|QLabel|topMusicChartPage|Albums",
        "topAlbumsView|QListView|topMusicChartPage|",
        "topArtistLabel|QLabel|topMusicChartPage|Artists",
        "topArtistView|QListView|topMusicChartPage|",
        "topMusicAlbumTracksPage|QWidget|topMusicStackedWidget|",
        "label|QLabel|topMusicAlbumTracksPage|Album Tracks",
        "topMusicAlbumTracksView|QListView|topMusicAlbumTracksPage|",
        "topMusicArtistAlbumsPage|QWidget|topMusicStackedWidget|",
        "label_2|QLabel|topMusicArtistAlbumsPage|Discography",
        "topMusicArtistAlbumsView|QListView|topMusicArtistAlbumsPage|",
        "recentReleases|QWidget|tabs|",
        "recentReleasesStackedWidget|QStackedWidget|recentReleases|",
        "recentPage1|QWidget|recentReleasesStackedWidget|",
        "recentReleasesView|QListView|recentPage1|",
        "recentPage2|QWidget|recentReleasesStackedWidget|",
        "label_3|QLabel|recentPage2|Album Tracks",
        "recentAlbumTracksView|QListView|recentPage2|",
        "featuredStations|QWidget|tabs|",
        "featuredStationsView|QListView|featuredStations|",
        "themedstations|QWidget|tabs|",
        "themedStationsView|QListView|themedstations|",
        "decades|QWidget|tabs|",
        "decadesView|QListView|decades|",
        "playlists|QWidget|tabs|",
        "playlistsView|QListView|playlists|",
        "userPlaylists|QWidget|tabs|",
        "userPlaylistsView|QListView|userPlaylists|",
        "search|QWidget|tabs|",
        "searchStackedWidget|QStackedWidget|search|",
        "searchPage|QWidget|searchStackedWidget|",
        "searchView|QListView|searchPage|",
        "searchAlbumTracksPage|QWidget|searchStackedWidget|",
        "label_4|QLabel|searchAlbumTracksPage|Album Tracks",
        "searchAlbumTracksView|QListView|searchAlbumTracksPage|",
        "searchArtistAlbumsPage|QWidget|searchStackedWidget|",
        "label_5|QLabel|searchArtistAlbumsPage|Discography",
        "searchArtistAlbumsView|QListView|searchArtistAlbumsPage|",
        "bottomarea|QWidget|we7MainPage|",
        "logo|ScalingPixmapLabel|bottomarea|",
        "username|QLabel|bottomarea|welcome!",
        "signout|QPushButton|bottomarea|sign out",
        "signin|QPushButton|bottomarea|sign in",
        "upgrade|QPushButton|bottomarea|upgrade",
        "errorPage|QWidget|we7StackedViews|",
    });
}

void TestWe7Form::elements()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);
    // Searches all levels by object name at run time. QVERIFY leaves the function on null, so the
    // lines below can use the pointer.
    QWidget* w = m_page->findChild<QWidget*>(name);
    QVERIFY(w);
    // className() gives the exact class: a plain QTabWidget in place of TabWidgetNoWheel would
    // fail here, though a cast to QTabWidget would accept both.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // Not simply parentWidget(): QTabWidget keeps its pages in an inner stacked widget, yet the
    // row for topMusic expects "tabs".
    QWidget* holder = FormProbes::namedHolderOf(w);
    QVERIFY(holder);
    QCOMPARE(holder->objectName(), parentName);
    QCOMPARE(FormProbes::textOf(w), text);
}

// The tab texts in order; the indices setupUi leaves: the eighth tab and
// every first page.
void TestWe7Form::tabsAndPages()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("We7"));
    QCOMPARE(m_page->size(), QSize(933, 546));
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Form"));
    QCOMPARE(FormProbes::tabTexts(m_ui.tabs), QStringList({"Top Music", "New Releases", "Featured Radio", "Themed stations",
                                 "Decades Radio", "Your stations", "Your playlists", "Search Results"}));
    // Counted from 0, so 7 is "Search Results". The next check ties that index to its page, so
    // moving a tab breaks at least one of them.
    QCOMPARE(m_ui.tabs->currentIndex(), 7);
    QCOMPARE(m_ui.tabs->currentWidget(), m_ui.search);
    QCOMPARE(m_ui.we7StackedViews->currentWidget(), m_ui.we7MainPage);
    // indexOf gives -1 for a widget outside the stack, so 1 proves both that the page belongs to
    // it and that it comes second.
    QCOMPARE(m_ui.we7StackedViews->indexOf(m_ui.errorPage), 1);
    QCOMPARE(m_ui.topMusicStackedWidget->currentIndex(), 0);
    QCOMPARE(m_ui.topMusicStackedWidget->indexOf(m_ui.topMusicArtistAlbumsPage), 2);
    QCOMPARE(m_ui.recentReleasesStackedWidget->currentIndex(), 0);
    QCOMPARE(m_ui.searchStackedWidget->currentIndex(), 0);
    QCOMPARE(m_ui.searchStackedWidget->indexOf(m_ui.searchArtistAlbumsPage), 2);
    // The no-internet text keeps its blanks around the line breaks.
    QCOMPARE(m_ui.label_6->text(), WE7_NO_INTERNET_TEXT);
    QCOMPARE(m_ui.label_6->alignment(), Qt::AlignCenter);
    // The element rows compare only the class name; this shows that the class still derives from
    // QTabWidget.
    QVERIFY(qobject_cast<QTabWidget*>(m_ui.tabs));
}

// Spacing, margins, the list views without horizontal scroll bars (the
// drill-down lists keep theirs) and the centred labels.
void TestWe7Form::layouts()
{
    const auto margins = [](QLayout* l) { return l->contentsMargins(); };
    // A braced list in a range-for needs a single element type, hence the casts to the base class.
    for (QLayout* l : {static_cast<QLayout*>(m_ui.verticalLayout), static_cast<QLayout*>(m_ui.verticalLayout_17),
                       static_cast<QLayout*>(m_ui.horizontalLayout_2),
                       static_cast<QLayout*>(m_ui.verticalLayout_11),
                       static_cast<QLayout*>(m_ui.verticalLayout_13)}) {
        QCOMPARE(l->spacing(), 0);
        QCOMPARE(margins(l), QMargins(0, 0, 0, 0));
    }
    QCOMPARE(margins(m_ui.topTracksLayout).right(), 15);
    QCOMPARE(margins(m_ui.topAlbumsLayout).right(), 15);
    // The helper is given a nested layout here and a widget in the next line. A widget's parent is
    // another widget, so its parent cannot tell which layout holds it.
    QCOMPARE(FormProbes::layoutHolderOf(m_ui.horizontalLayout_2, m_ui.topArtistLayout), m_ui.horizontalLayout_2);
    QCOMPARE(FormProbes::layoutHolderOf(m_ui.topTracksLayout, m_ui.topTracksView), m_ui.topTracksLayout);
    QCOMPARE(m_ui.topTracksLabel->margin(), 3);
    QCOMPARE(m_ui.topTracksLabel->alignment(), Qt::AlignCenter);
    QCOMPARE(m_ui.label_5->alignment(), Qt::AlignCenter);
    // These ten views and the five below make up all fifteen list views of the element rows; a new
    // view belongs in one of the two loops.
    for (QListView* view : {m_ui.topTracksView, m_ui.topAlbumsView, m_ui.topArtistView, m_ui.recentReleasesView,
                            m_ui.featuredStationsView, m_ui.themedStationsView, m_ui.decadesView,
                            m_ui.playlistsView, m_ui.userPlaylistsView, m_ui.searchView})
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // As needed is also Qt's default, so a view whose policy is never set passes.
    for (QListView* view : {m_ui.topMusicAlbumTracksView, m_ui.topMusicArtistAlbumsView,
                            m_ui.recentAlbumTracksView, m_ui.searchAlbumTracksView,
                            m_ui.searchArtistAlbumsView})
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(FormProbes::layoutHolderOf(m_ui.verticalLayout_17, m_ui.bottomarea), m_ui.verticalLayout_17);
    QCOMPARE(m_ui.verticalLayout_17->indexOf(m_ui.tabs), 0);
    QCOMPARE(m_ui.verticalLayout_17->indexOf(m_ui.bottomarea), 1);
}

// The bottom row: logo, user name, a spacer that grows, then the buttons.
void TestWe7Form::bottomArea()
{
    QHBoxLayout* row = m_ui.horizontalLayout;
    QCOMPARE(row->spacing(), 6);
    // The order is left, top, right, bottom: 3 pixels before the logo and 15 after the last
    // button.
    QCOMPARE(row->contentsMargins(), QMargins(3, 0, 15, 0));
    // Five widgets and one spacer. Checking the count first keeps itemAt(0) to itemAt(5) from
    // returning null.
    QCOMPARE(row->count(), 6);
    QCOMPARE(row->itemAt(0)->widget(), m_ui.logo);
    QCOMPARE(row->itemAt(1)->widget(), m_ui.username);
    QVERIFY(row->itemAt(2)->spacerItem());
    // Growing sideways, the spacer takes up spare width and pushes the buttons to the right end.
    QVERIFY(row->itemAt(2)->expandingDirections() & Qt::Horizontal);
    QCOMPARE(row->itemAt(3)->widget(), m_ui.signout);
    QCOMPARE(row->itemAt(4)->widget(), m_ui.signin);
    QCOMPARE(row->itemAt(5)->widget(), m_ui.upgrade);
    // Equal minimum and maximum sizes fix the logo at 78 by 26, whatever room the row has.
    QCOMPARE(m_ui.logo->minimumSize(), QSize(78, 26));
    QCOMPARE(m_ui.logo->maximumSize(), QSize(78, 26));
}

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file.
ORVANE_GUI_TEST_MAIN(TestWe7Form)
#include "tst_we7form.moc"
