/*
 * Pins down the widget tree that setupUi() builds, so that a change to the form which would upset
 * the page's code shows up as a failed comparison. A new form is set up on a plain widget before
 * each test and deleted after it; the tests reach it by object name through m_page or by pointer
 * through m_ui. That widget is never shown, so the sizes and geometry read from it are those set
 * up by the form. styleRules() is the exception: it applies the client's style sheet, shows a form
 * of its own and reads pixels from it.
 */
#include "TestMain.h"

#include "FormProbes.h"
#include "TabWidgetNoWheel.h"
#include "WidgetProbes.h"
#include "ui_Deezer.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

// The Deezer page's form as the generated Ui_Deezer builds it.
class TestDeezerForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void elements_data();
    void elements();
    void tabsAndPages();
    void layouts();
    void placeholders();
    void sizesAndViews();
    void styleRules();

private:
    // Owned by this class from init() to cleanup(), and parent of the widgets that m_ui points to.
    QWidget* m_page = nullptr;
    // Holds plain pointers into m_page's tree. They dangle after cleanup() until the next init()
    // fills them again.
    Ui_Deezer m_ui;
};

// Runs before each test function and each row of elements_data(), so a test may change the form
// without affecting the next.
void TestDeezerForm::init()
{
    m_page = new QWidget;
    m_ui.setupUi(m_page);
}

void TestDeezerForm::cleanup()
{
    // Deleting the page deletes the form's widgets and layouts with it, so nothing in m_ui needs
    // freeing on its own.
    delete m_page;
    m_page = nullptr;
}

// Every widget by object name: its class, the named widget it lies in, and
// its text.
void TestDeezerForm::elements_data()
{
    // The fields are name, class, holder and text, parted by "|".
    // "username|QLabel|deezerSidebarLayout|welcome!" asks for a QLabel named username inside
    // deezerSidebarLayout that shows "welcome!". A row that ends in "|" expects no text. A widget
    // that is renamed or moved in the form needs its row changed too, along with the rows that
    // name it as their holder.
    FormProbes::addElementRows({
        "deezerStackedViews|QStackedWidget|Deezer|",
        "mainPage|QWidget|deezerStackedViews|",
        "deezerSidebarLayout|QWidget|mainPage|",
        "deezerLogo|QLabel|deezerSidebarLayout|",
        "myPicture|QLabel|deezerSidebarLayout|",
        "username|QLabel|deezerSidebarLayout|welcome!",
        "accountType|QLabel|deezerSidebarLayout|msg",
        "stackedWidgetContent|QStackedWidget|mainPage|",
        "charts|QWidget|stackedWidgetContent|",
        "deezerChartsTab|TabWidgetNoWheel|charts|",
        "tracks|QWidget|deezerChartsTab|",
        "albums|QWidget|deezerChartsTab|",
        "artists|QWidget|deezerChartsTab|",
        "recommended|QWidget|stackedWidgetContent|",
        "radio|QWidget|stackedWidgetContent|",
        "myMusic|QWidget|stackedWidgetContent|",
        "myMusicTabLayout|QWidget|myMusic|",
        "myMusicTabWidget|TabWidgetNoWheel|myMusicTabLayout|",
        "myPlaylists|QWidget|myMusicTabWidget|",
        "playlistsListView|QListView|myPlaylists|",
        "playlistName|QLineEdit|myPlaylists|New playlist",
        "commitNewPlaylist|QToolButton|myPlaylists|",
        "scrollArea_2|QScrollArea|myPlaylists|",
        "scrollAreaWidgetContents_2|QWidget|scrollArea_2|",
        "playlistPicture|QLabel|scrollAreaWidgetContents_2|-",
        "playlistNameLabel|QLabel|scrollAreaWidgetContents_2|-",
        "playlistSubtext|QLabel|scrollAreaWidgetContents_2|-",
        "playlistTracksList|QListView|scrollAreaWidgetContents_2|",
        "myTracks|QWidget|myMusicTabWidget|",
        "myAlbums|QWidget|myMusicTabWidget|",
        "NoAlbumLabel|QLabel|myAlbums|Albums Empty",
        "myArtists|QWidget|myMusicTabWidget|",
        "noArtistLabel|QLabel|myArtists|No Artists",
        "search|QWidget|stackedWidgetContent|",
        "noSearchResults|QLabel|search|No results",
        "artistPage|QWidget|stackedWidgetContent|",
        "artistScrollArea|QScrollArea|artistPage|",
        "scrollAreaWidgetContents|QWidget|artistScrollArea|",
        "horizontalWidget|QWidget|scrollAreaWidgetContents|",
        "artistHeaderWidget|QWidget|horizontalWidget|",
        "artistPicture_2|QLabel|artistHeaderWidget|Artist",
        "artistNameLabel_2|QLabel|artistHeaderWidget|Artist Name",
        "numbersLabel_2|QLabel|artistHeaderWidget|## albums",
        "artistRadioButton_2|QPushButton|artistHeaderWidget|Radio Channel",
        "addArtistButton_2|QPushButton|artistHeaderWidget|Add to my favourites",
        "artistTabLayout|QWidget|horizontalWidget|",
        "artistTabs|TabWidgetNoWheel|artistTabLayout|",
        "tab_4|QWidget|artistTabs|",
        "mostPlayedLabel|QLabel|tab_4|Most played tracks",
        "artistTopTracksList_2|QListView|tab_4|",
        "albumsLabel|QLabel|tab_4|Albums",
        "tab_5|QWidget|artistTabs|",
        "albumPage|QWidget|stackedWidgetContent|",
        "scrollArea|QScrollArea|albumPage|",
        "scrollAreaContents|QWidget|scrollArea|",
        "horizontalWidget1|QWidget|scrollAreaContents|",
        "headerWidget|QWidget|horizontalWidget1|",
        "albumArt|QLabel|headerWidget|picture",
        "albumTitleLabel|QLabel|headerWidget|Album title",
        "albumSubtextLabel|QLabel|headerWidget|name",
        "recordLabel|QLabel|headerWidget|Label",
        "addAlbumButton|QPushButton|headerWidget|Add to my favourites",
        "albumTrackList|QListView|horizontalWidget1|",
        "moreAlbumsLabel|QLabel|horizontalWidget1|More Albums",
        "errorPage|QWidget|deezerStackedViews|",
    });
}

// Runs once for each row of elements_data().
void TestDeezerForm::elements()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);
    // The search goes through the whole tree. Requiring exactly one hit catches both a missing
    // widget and a name used twice, and makes the first() below valid, since a failed comparison
    // leaves the function.
    const QList<QWidget*> found = m_page->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* w = found.first();
    // Compares the exact class and not just a base: a plain QTabWidget in the place of a
    // TabWidgetNoWheel fails here, although it would do for most calls.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // parentWidget() would not do. Qt puts a scroll area's content into a viewport and a tab's
    // page into an inner stack, so the direct parent is often a widget that the form does not
    // name.
    QWidget* holder = FormProbes::namedHolderOf(w);
    QVERIFY(holder);
    QCOMPARE(holder->objectName(), parentName);
    QCOMPARE(FormProbes::textOf(w), text);
}

// The page itself, the pages of both stacks in order, the tab texts and the
// pages and tabs that setupUi leaves current.
void TestDeezerForm::tabsAndPages()
{
    // The page had no name before setupUi(), so it received the form's own; the last block of this
    // function covers the other case.
    QCOMPARE(m_page->objectName(), QStringLiteral("Deezer"));
    QCOMPARE(m_page->size(), QSize(1010, 775));
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Form"));

    // The count is checked along with the positions, so that a page added at the end is noticed as
    // well.
    QCOMPARE(m_ui.deezerStackedViews->count(), 2);
    QCOMPARE(m_ui.deezerStackedViews->widget(0), m_ui.mainPage);
    QCOMPARE(m_ui.deezerStackedViews->widget(1), m_ui.errorPage);
    // The order matters to code that switches pages by number: charts is 0, search 4 and albumPage
    // 6.
    const QList<QWidget*> content {m_ui.charts, m_ui.recommended, m_ui.radio, m_ui.myMusic,
                                   m_ui.search, m_ui.artistPage, m_ui.albumPage};
    QCOMPARE(m_ui.stackedWidgetContent->count(), content.size());
    for (int i = 0; i < content.size(); ++i)
        QCOMPARE(m_ui.stackedWidgetContent->widget(i), content[i]);

    QCOMPARE(FormProbes::tabTexts(m_ui.deezerChartsTab), QStringList({"Tracks", "Albums", "Artists"}));
    QCOMPARE(FormProbes::tabTexts(m_ui.myMusicTabWidget),
             QStringList({"Playlists", "Favourite Tracks", "Favourite Albums", "Favourite Artists"}));
    QCOMPARE(FormProbes::tabTexts(m_ui.artistTabs), QStringList({"Discography", "Similar Artists"}));
    // Ties the texts above to the pages: the third charts tab, index 2, is "Artists" and has to
    // hold the artists page, and likewise for the last tab of the other two widgets.
    QCOMPARE(m_ui.deezerChartsTab->indexOf(m_ui.artists), 2);
    QCOMPARE(m_ui.myMusicTabWidget->indexOf(m_ui.myArtists), 3);
    QCOMPARE(m_ui.artistTabs->indexOf(m_ui.tab_5), 1);

    QCOMPARE(m_ui.deezerStackedViews->currentWidget(), m_ui.mainPage);
    // Index and widget are both checked, so that moving a page and changing the starting page can
    // be told apart. After setupUi() the search page is in front, not the first page of the stack.
    QCOMPARE(m_ui.stackedWidgetContent->currentIndex(), 4);
    QCOMPARE(m_ui.stackedWidgetContent->currentWidget(), m_ui.search);
    // This tab widget starts on its second tab, "Albums", while the two others start on their
    // first.
    QCOMPARE(m_ui.deezerChartsTab->currentIndex(), 1);
    QCOMPARE(m_ui.deezerChartsTab->currentWidget(), m_ui.albums);
    QCOMPARE(m_ui.myMusicTabWidget->currentWidget(), m_ui.myPlaylists);
    QCOMPARE(m_ui.artistTabs->currentWidget(), m_ui.tab_4);

    // A page that already has a name keeps it.
    QWidget named;
    // Has to come before setupUi(), which sets the object name only while it is empty.
    named.setObjectName(QStringLiteral("deezerPage"));
    // A separate Ui_Deezer, because setting up m_ui a second time would turn its pointers away
    // from m_page's widgets.
    Ui_Deezer other;
    other.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("deezerPage"));
}

// Spacing, margins and size constraints the page's sizing relies on, and
// the order of the side bar and of the centred columns.
void TestDeezerForm::layouts()
{
    // One layout with the values expected of it. The layouts listed with it are those where all
    // four margins count; for the others single sides are checked further down.
    struct Box {
        QLayout* layout;
        int spacing; // -1: not checked
        QMargins margins;
    };
    // Margins are given as left, top, right, bottom, so {15, 15, 15, 40} leaves 40 pixels below
    // the content and 15 on the other sides.
    const QList<Box> boxes {
        {m_ui.horizontalLayout_5, -1, {0, 0, 0, 0}},
        {m_ui.horizontalLayout_2, 0, {0, 0, 0, 0}},
        {m_ui.verticalLayout_3, 0, {0, 0, 0, 0}},
        {m_ui.verticalLayout_6, 0, {15, 15, 15, 40}},
        {m_ui.verticalLayout_8, 0, {0, 0, 0, 0}},
        {m_ui.myMusicTabLayout2, 0, {0, 0, 0, 0}},
        {m_ui.verticalLayout_5, -1, {0, 0, 0, 0}},
        {m_ui.horizontalLayout_6, 0, {0, 0, 0, 0}},
        {m_ui.headerLayout_2, 0, {0, 0, 0, 0}},
        {m_ui.verticalLayout_38, -1, {9, 9, 9, 0}},
        {m_ui.verticalLayout_34, 10, {9, 16, 9, 9}},
        {m_ui.horizontalLayout_16, 0, {0, 0, 0, 0}},
        {m_ui.albumHeaderLayout, 0, {0, 0, 0, 0}},
    };
    for (const Box& box : boxes) {
        // Skips the layouts marked -1, such as horizontalLayout_5; their margins are still
        // compared.
        if (box.spacing >= 0)
            QCOMPARE(box.layout->spacing(), box.spacing);
        QCOMPARE(box.layout->contentsMargins(), box.margins);
    }
    // From here on only the sides that are named are checked; the others may change without
    // failing this test.
    QCOMPARE(m_ui.verticalLayout_11->spacing(), 8);
    QCOMPARE(m_ui.verticalLayout_11->contentsMargins().left(), 6);
    QCOMPARE(m_ui.verticalLayout_11->contentsMargins().right(), 6);
    QCOMPARE(m_ui.horizontalLayout_7->spacing(), 6);
    QCOMPARE(m_ui.horizontalLayout_7->contentsMargins().right(), 0);
    QCOMPARE(m_ui.picLayout_2->contentsMargins().right(), 10);
    QCOMPARE(m_ui.albumArtLayout->contentsMargins().right(), 10);
    QCOMPARE(m_ui.gridLayout_12->contentsMargins().top(), 10);
    // The two directions differ, 0 across and 6 down, so they are read one by one:
    // QGridLayout::spacing() returns -1 when they are unequal.
    QCOMPARE(m_ui.gridLayout_12->horizontalSpacing(), 0);
    QCOMPARE(m_ui.gridLayout_12->verticalSpacing(), 6);
    QCOMPARE(m_ui.gridLayout_4->horizontalSpacing(), 0);
    QCOMPARE(m_ui.gridLayout_4->verticalSpacing(), 6);
    QCOMPARE(m_ui.horizontalLayout_18->contentsMargins().bottom(), 10);
    QCOMPARE(m_ui.verticalLayout_2->spacing(), 10);
    QCOMPARE(m_ui.verticalLayout_2->contentsMargins().top(), 10);
    // A box layout in spite of its name, as placeholders() checks, so a single spacing value is
    // enough.
    QCOMPARE(m_ui.artistRelatedGrid_2->spacing(), 10);
    QCOMPARE(m_ui.artistRelatedGrid_2->contentsMargins().top(), 10);
    QCOMPARE(m_ui.verticalLayout_39->contentsMargins().left(), 9);
    QCOMPARE(m_ui.verticalLayout_39->contentsMargins().bottom(), 0);

    // These decide who controls the size of the widget that holds a layout. SetFixedSize holds it
    // at the layout's size hint, SetMinimumSize keeps it from shrinking below the layout's
    // minimum, and SetNoConstraint leaves it to code outside the layout. Swapping one for another
    // can undo a size that the page sets by hand.
    QCOMPARE(m_ui.verticalLayout_5->sizeConstraint(), QLayout::SetNoConstraint);
    QCOMPARE(m_ui.horizontalLayout_9->sizeConstraint(), QLayout::SetMinimumSize);
    QCOMPARE(m_ui.verticalLayout_35->sizeConstraint(), QLayout::SetMinimumSize);
    QCOMPARE(m_ui.verticalLayout_34->sizeConstraint(), QLayout::SetMinimumSize);
    QCOMPARE(m_ui.albumHeaderLayout->sizeConstraint(), QLayout::SetFixedSize);
    QCOMPARE(m_ui.horizontalLayout_16->sizeConstraint(), QLayout::SetNoConstraint);
    QCOMPARE(m_ui.moreAlbumsGrid->sizeConstraint(), QLayout::SetMinimumSize);

    // The side bar: logo, the page's side bar, the user block.
    QCOMPARE(m_ui.verticalLayout_3->itemAt(0)->layout(), m_ui.verticalLayout_6);
    QCOMPARE(m_ui.verticalLayout_3->itemAt(1)->layout(), m_ui.sidebarLayout);
    QCOMPARE(m_ui.verticalLayout_3->itemAt(2)->layout(), m_ui.verticalLayout_11);
    QCOMPARE(m_ui.horizontalLayout_2->itemAt(0)->widget(), m_ui.deezerSidebarLayout);
    QCOMPARE(m_ui.horizontalLayout_2->itemAt(1)->widget(), m_ui.stackedWidgetContent);
    // Both centred columns sit between two growing spacers.
    for (QBoxLayout* row : {static_cast<QBoxLayout*>(m_ui.horizontalLayout_4),
                            static_cast<QBoxLayout*>(m_ui.horizontalLayout_16)}) {
        // Spacer, column, spacer: a fourth item in the row would push the column out of the
        // middle.
        QCOMPARE(row->count(), 3);
        QVERIFY(row->itemAt(0)->spacerItem());
        QVERIFY(row->itemAt(2)->spacerItem());
        QVERIFY(row->itemAt(0)->expandingDirections() & Qt::Horizontal);
    }
    QCOMPARE(m_ui.horizontalLayout_4->itemAt(1)->layout(), m_ui.verticalLayout_35);
    QCOMPARE(m_ui.horizontalLayout_16->itemAt(1)->layout(), m_ui.verticalLayout_34);
    // With stretches 1, 0 and 1 the spare width goes to the spacers in equal parts: 200 pixels too
    // many become 100 on either side, and the column gets none of them. A stretch above 0 in the
    // middle would make the column grow with the window.
    QCOMPARE(m_ui.horizontalLayout_16->stretch(0), 1);
    QCOMPARE(m_ui.horizontalLayout_16->stretch(1), 0);
    QCOMPARE(m_ui.horizontalLayout_16->stretch(2), 1);
    // The album column: header, track list, "More Albums", the grid.
    QCOMPARE(m_ui.verticalLayout_34->itemAt(0)->widget(), m_ui.headerWidget);
    QCOMPARE(m_ui.verticalLayout_34->itemAt(1)->widget(), m_ui.albumTrackList);
    QCOMPARE(m_ui.verticalLayout_34->itemAt(2)->widget(), m_ui.moreAlbumsLabel);
    QCOMPARE(m_ui.verticalLayout_34->itemAt(3)->layout(), m_ui.moreAlbumsGrid);
    // itemAtPosition() takes row before column, so this is the fourth row of the first column.
    QCOMPARE(m_ui.gridLayout_12->itemAtPosition(3, 0)->layout(), m_ui.horizontalLayout_18);
    QCOMPARE(m_ui.gridLayout_4->itemAtPosition(2, 0)->widget(), m_ui.recordLabel);
    QCOMPARE(m_ui.gridLayout_4->itemAtPosition(4, 0)->layout(), m_ui.horizontalLayout);
    // The album page's content has no layout of its own.
    QVERIFY(!m_ui.scrollAreaContents->layout());
    // With no layout above it, the column stays at the geometry that setupUi() gives it until code
    // moves or resizes it. Its 800 by 600 matches the minimum size of scrollAreaContents.
    QCOMPARE(m_ui.horizontalWidget1->geometry(), QRect(0, 0, 800, 600));
}

// The layouts left for the page: empty, or holding only their label.
void TestDeezerForm::placeholders()
{
    // The layouts are cast to QLayout so that the braced list has one element type for the loop.
    for (QLayout* empty : {static_cast<QLayout*>(m_ui.sidebarLayout), static_cast<QLayout*>(m_ui.tracksGridLayout),
                           static_cast<QLayout*>(m_ui.albumsGridLayout),
                           static_cast<QLayout*>(m_ui.artistsGridLayout),
                           static_cast<QLayout*>(m_ui.recommendedGridLayout),
                           static_cast<QLayout*>(m_ui.gridViewLayout), static_cast<QLayout*>(m_ui.myTracksLayout),
                           static_cast<QLayout*>(m_ui.artistAlbumsGrid),
                           static_cast<QLayout*>(m_ui.artistRelatedGrid_2),
                           static_cast<QLayout*>(m_ui.moreAlbumsGrid)}) {
        // The layout's name is passed as the message, since the line number alone would not tell
        // which of the ten failed.
        QVERIFY2(empty->count() == 0, qPrintable(empty->objectName()));
        // Several are called grids but are box layouts: widgets are appended to them in order,
        // without a row or column.
        QVERIFY(qobject_cast<QBoxLayout*>(empty));
    }
    // The label is the first item here, so a view that is appended later gets index 1 and code
    // that clears the layout meets the label too.
    QCOMPARE(m_ui.myAlbumsLayout->count(), 1);
    QCOMPARE(m_ui.myAlbumsLayout->itemAt(0)->widget(), m_ui.NoAlbumLabel);
    QCOMPARE(m_ui.myArtistsLayout->count(), 1);
    QCOMPARE(m_ui.myArtistsLayout->itemAt(0)->widget(), m_ui.noArtistLabel);
    QCOMPARE(m_ui.searchView->count(), 1);
    QCOMPARE(m_ui.searchView->itemAt(0)->widget(), m_ui.noSearchResults);
    // Looks for the layout that holds searchView, starting from verticalLayout_10, and expects
    // that one itself, with no other layout in between.
    QCOMPARE(FormProbes::layoutHolderOf(m_ui.verticalLayout_10, m_ui.searchView), m_ui.verticalLayout_10);
    QCOMPARE(m_ui.errorPage->layout(), m_ui.horizontalLayout_3);
    // The error page has its layout but nothing in it, so whatever is to appear there must be
    // added by code.
    QCOMPARE(m_ui.horizontalLayout_3->count(), 0);
    // An input mask would limit a playlist's name to a fixed pattern of characters and length.
    QVERIFY(m_ui.playlistName->inputMask().isEmpty());
}

// Sizes, scroll bars and list modes of the views the page sizes itself.
void TestDeezerForm::sizesAndViews()
{
    // Fixed keeps the logo at the width of its size hint, however wide the side bar is.
    QCOMPARE(m_ui.deezerLogo->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(m_ui.myPicture->minimumSize(), QSize(64, 64));
    QCOMPARE(m_ui.username->minimumWidth(), 80);
    QCOMPARE(m_ui.accountType->minimumSize(), QSize(180, 50));
    // Wrapping goes with the minimum of 180 by 50 above: a longer message breaks into lines inside
    // that space instead of widening the side bar.
    QVERIFY(m_ui.accountType->wordWrap());
    QCOMPARE(m_ui.accountType->alignment(), Qt::AlignCenter);
    QCOMPARE(m_ui.myMusicTabWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // Equal minimum and maximum pin the label to 160 by 160, and scaled contents then stretch a
    // picture of another size to fill it.
    QCOMPARE(m_ui.playlistPicture->minimumSize(), QSize(160, 160));
    QCOMPARE(m_ui.playlistPicture->maximumSize(), QSize(160, 160));
    QVERIFY(m_ui.playlistPicture->hasScaledContents());
    QCOMPARE(m_ui.playlistPicture->indent(), 0);
    // AlignLeading and AlignLeft are the same value in Qt, so what is expected here is simply left
    // and top.
    QCOMPARE(m_ui.playlistNameLabel->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    // With the bar shown at all times, the width left for the content does not jump when a
    // playlist grows past the visible height.
    QCOMPARE(m_ui.scrollArea_2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The scroll area resizes its content to the viewport by itself; compare scrollArea below,
    // where this is off.
    QVERIFY(m_ui.scrollArea_2->widgetResizable());
    QCOMPARE(m_ui.scrollArea_2->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    QCOMPARE(m_ui.scrollAreaWidgetContents_2->sizePolicy().horizontalStretch(), 1);
    // The list has no bars of its own because scrollArea_2 around it does the scrolling. It
    // therefore has to be made tall enough for its rows, or the last ones could not be reached by
    // a bar.
    QCOMPARE(m_ui.playlistTracksList->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_ui.playlistTracksList->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Adjust makes the list lay out its items again when it is resized, whereas albumTrackList
    // below uses Fixed and does not.
    QCOMPARE(m_ui.playlistTracksList->resizeMode(), QListView::Adjust);
    QCOMPARE(m_ui.playlistTracksList->lineWidth(), 0);

    QCOMPARE(m_ui.artistScrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(m_ui.artistScrollArea->widgetResizable());
    // The same minimum and maximum fix the height at 170, which leaves 10 pixels beyond the 160 of
    // the picture.
    QCOMPARE(m_ui.artistHeaderWidget->minimumHeight(), 170);
    QCOMPARE(m_ui.artistHeaderWidget->maximumHeight(), 170);
    QCOMPARE(m_ui.artistPicture_2->maximumSize(), QSize(160, 160));
    QCOMPARE(m_ui.artistNameLabel_2->maximumWidth(), 550);
    QCOMPARE(m_ui.artistTabs->minimumWidth(), 600);
    // Tab texts are shown in full and not shortened with dots when room is scarce.
    QCOMPARE(m_ui.artistTabs->elideMode(), Qt::ElideNone);
    QCOMPARE(m_ui.artistTabs->tabShape(), QTabWidget::Rounded);
    // A limit and not a fixed height: the list may be shorter, but with many tracks it stays at
    // 150.
    QCOMPARE(m_ui.artistTopTracksList_2->maximumHeight(), 150);
    QCOMPARE(m_ui.artistTopTracksList_2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(m_ui.mostPlayedLabel->font().bold());
    QVERIFY(m_ui.albumsLabel->font().bold());
    QVERIFY(!m_ui.artistRadioButton_2->icon().isNull());

    // Here the content keeps its own size and does not follow the viewport, so its width and
    // height have to be set by code when the page or the track list changes.
    QVERIFY(!m_ui.scrollArea->widgetResizable());
    QCOMPARE(m_ui.scrollArea->minimumSize(), QSize(100, 100));
    QCOMPARE(m_ui.scrollArea->sizePolicy().verticalStretch(), 1);
    QCOMPARE(m_ui.scrollAreaContents->minimumSize(), QSize(800, 600));
    // The size that setupUi() leaves, which lies above the minimum of 800 by 600 and holds until
    // something resizes the widget.
    QCOMPARE(m_ui.scrollAreaContents->size(), QSize(837, 764));
    QCOMPARE(m_ui.albumTrackList->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_ui.albumTrackList->resizeMode(), QListView::Fixed);
    // In batched mode the list lays out its items in portions between events, so the positions of
    // later rows may not be known directly after the model is filled.
    QCOMPARE(m_ui.albumTrackList->layoutMode(), QListView::Batched);
    QCOMPARE(m_ui.albumTrackList->frameShadow(), QFrame::Plain);
    QCOMPARE(m_ui.albumTrackList->sizeIncrement(), QSize(1, 1));
}

// The client's sheet paints the form's grounds and draws the add button's
// picture; the page's pictures are compiled in.
void TestDeezerForm::styleRules()
{
    // The sheet is applied before the form is built, and an empty result would mean that it was
    // not found, which would make the colour and font checks below pointless.
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
    // A picture that is missing from the resources loads as a null pixmap of size 0 by 0, so the
    // size check covers its presence too.
    QCOMPARE(QPixmap(QStringLiteral(":/deezer/colour-logo")).size(), QSize(120, 32));
    QCOMPARE(QPixmap(QStringLiteral(":/deezer/icon-radio")).size(), QSize(16, 16));
    // Builds one name for each button state, for instance ":/pushbuttons/add-small-hover".
    for (const char* state : {"normal", "hover", "pressed", "disabled"})
        QVERIFY(!QPixmap(QStringLiteral(":/pushbuttons/add-small-%1").arg(state)).isNull());

    // A local form instead of m_page, as it is shown on screen and must be made after the sheet
    // was applied. It is destroyed at the end of the function, together with the widgets that ui
    // points to.
    QWidget page;
    Ui_Deezer ui;
    ui.setupUi(&page);
    page.show();
    // The window has to be on screen before it is rendered, since layouts and style are settled by
    // then.
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // The sample lies at half the width in the last row but one: in a side bar 775 pixels high
    // that is y = 773.
    const QImage sidebar = WidgetProbes::render(ui.deezerSidebarLayout);
    QVERIFY(WidgetProbes::near(sidebar.pixelColor(sidebar.width() / 2, sidebar.height() - 2), QColor("#eaeaea")));

    // setupUi() leaves the search page in front, and a page behind it in the stack is hidden and
    // might not have its final size.
    ui.stackedWidgetContent->setCurrentWidget(ui.charts);
    // Beside the tab bar the charts page's own ground shows.
    const QImage charts = WidgetProbes::render(ui.charts);
    // Three pixels from the right edge and three from the top, so x = 797 if the page is 800 wide.
    QVERIFY(WidgetProbes::near(charts.pixelColor(charts.width() - 3, 3), QColor("#575757")));

    // pixelSize() returns -1 for a font whose size is given in points, so a match shows that the
    // size was set in pixels.
    QCOMPARE(ui.artistNameLabel_2->font().pixelSize(), 21);
    QCOMPARE(ui.mostPlayedLabel->font().pixelSize(), 13);
    // Accepts any weight above normal, so the exact degree of boldness is left open.
    QVERIFY(ui.moreAlbumsLabel->font().weight() > QFont::Normal);
    QCOMPARE(QColor(ui.albumTitleLabel->palette().color(QPalette::WindowText)), QColor(Qt::black));

    // The button lies two levels deep, on a tab of a page, and both have to be current before it
    // can become visible.
    ui.stackedWidgetContent->setCurrentWidget(ui.myMusic);
    ui.myMusicTabWidget->setCurrentWidget(ui.myPlaylists);
    QTRY_VERIFY(ui.commitNewPlaylist->isVisible());
    QCOMPARE(ui.commitNewPlaylist->iconSize(), QSize(18, 18));
    // The grey disc of ":/pushbuttons/add-small-normal".
    const QImage button = WidgetProbes::render(ui.commitNewPlaylist);
    // Looks over the whole button for the disc's grey instead of testing one point, so the
    // position of the picture inside the button does not matter. A null box means that no pixel
    // came near the colour and the picture was not drawn.
    QVERIFY(!WidgetProbes::boundingBox(button, [](QColor c) { return WidgetProbes::near(c, QColor("#7a7a7a")); })
                 .isNull());
    // The sheet belongs to the application and not to this form, so it is taken off again to leave
    // later widgets unstyled.
    qApp->setStyleSheet(QString());
}

// This class is defined in the source file as well, so its moc code is included after it.
ORVANE_GUI_TEST_MAIN(TestDeezerForm)
#include "tst_deezerform.moc"
