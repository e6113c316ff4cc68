#include "TestMain.h"

#include "DeezerPageFixture.h"

#include "ClientImageCache.h"
#include "DCController.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerPlaylist.h"
#include "DeezerUser.h"
#include "DeezerWidget.h"
#include "DeezerWidgetPrivate.h"
#include "GridView.h"
#include "ShellPieces.h"
#include "WhatsHotCategoryWidget.h"
#include "client/model/ItemRoles.h"
#include "util/SettingsKeys.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Upper limit of one polled wait. The QTRY macros return as soon as their condition holds, so the
// full 30 seconds are spent only when a check fails.
const int DEEZER_LISTS_WAIT_MS = 30000;

using DeezerBuilder = std::function<VariantTableModel*(DeezerWidget::DeezerWidgetPrivate*, QVariantList)>;

// The text must have an array at its top level. Malformed JSON or a bare object gives an empty
// list and no error, so a typo in a literal shows up as missing rows.
QVariantList deezerRows(const char* json)
{
    return QJsonDocument::fromJson(json).array().toVariantList();
}

// The rows a view or grid shows; -1 without a model.
template <typename View>
int deezerRowsShown(View* view)
{
    // The -1 keeps "no model yet" apart from an empty model's 0, which lets a QTRY wait start
    // before the view has been given a model.
    return view->model() ? view->model()->rowCount() : -1;
}

// Dereferences the model, so a caller must already know there is one; deezerRowsShown() is the
// helper that copes with none.
QVariant deezerFirstRole(QAbstractItemModel* model, int role)
{
    return model->index(0, 0).data(role);
}

}

// Needed for the builder column in builders_data() and its QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(DeezerBuilder)

// The Deezer page's lists and its album, artist and playlist pages, filled
// from the web stand-in as the Deezer API on the one-host test network.
class TestDeezerLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void builders_data();
    void builders();
    void routing();
    void search();
    void libraryTexts();
    void libraryPaging();
    void playlists_data();
    void playlists();
    void albumPage();
    void artistPage();
    void refreshesKeepModels();

private:
    DeezerWidget* open() { return m_fixture.open(); }
    // Usable only between init() and cleanup(), while m_page is set.
    DeezerWidget::DeezerWidgetPrivate* state() { return m_page->state(); }
    void setAnswers();
    // Counts whole entries equal to the target, so the caller spells out the method as well, as in
    // "GET /2.0/editorial/132/selection".
    int count(const QString& target) { return m_deezer.targets().count(target); }

    // Declared ahead of the three references below because they bind to its members, and members
    // are initialised in declaration order.
    DeezerTest::PageFixture m_fixture;
    DeezerTest::StandIn& m_deezer = m_fixture.deezer;
    std::unique_ptr<ServiceTest::WebStandIn>& m_check = m_fixture.check;
    StreamingTest::Shell& m_shell = m_fixture.shell;
    ShellPieces m_pieces;
    // Borrowed from the fixture, which closes the page in cleanup(); null between tests.
    DeezerWidget* m_page = nullptr;
};

void TestDeezerLists::initTestCase()
{
    // A skip raised in initTestCase() skips the test functions of the whole class, not just this
    // one.
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    // Registers a pointer to a member of this object, so cleanupTestCase() has to clear it before
    // the object goes.
    ShellPieces::setInstance(&m_pieces);
    // start() reports failure as a text, and an empty text means success; the text doubles as the
    // failure message.
    const QString failed = m_fixture.start("Dz-Lists-7");
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestDeezerLists::init()
{
    // The order counts: reset() drops what the previous test had set, setAnswers() puts the
    // defaults back, and only then may the page open, since it asks for radio channels and
    // categories straight away.
    m_deezer.web->reset();
    m_check->reset();
    setAnswers();
    m_page = open();
    QVERIFY(m_page);
}

// Qt Test runs this after a failed test too, so the next row does not inherit an open page. The
// pointer is cleared first and so does not dangle once the fixture closes the page.
void TestDeezerLists::cleanup()
{
    m_page = nullptr;
    m_fixture.close();
}

void TestDeezerLists::cleanupTestCase()
{
    ShellPieces::setInstance(nullptr);
    m_shell.stop();
}

void TestDeezerLists::setAnswers()
{
    ServiceTest::WebStandIn& web = *m_deezer.web;
    // Two categories, which is why routing() waits for two entries in the picks chooser and finds
    // "Pop", id 132, at index 1.
    web.set("/2.0/editorial", R"({"data":[{"id":0,"name":"All"},{"id":132,"name":"Pop"}]})");
    web.set("/2.0/radio", R"({"data":[{"id":6,"title":"Radio Six","picture":"http://p/6"}]})");
    web.set("/2.0/editorial/132/charts", R"({"tracks":{"data":[{"id":1,"title":"T"}]},"albums":{"data":[]},)"
                                         R"("artists":{"data":[]}})");
    web.set("/oauth/user_auth.php", R"({"access_token":"tok-7","expires":3600})");
    web.set("/2.0/user/me", R"({"id":7,"name":"Carol D","status":2})");
    // The signed-in user's lists are empty by default, so rows in a favourites list can come only
    // from a test that set them.
    for (const char* list : {"charts", "playlists", "albums", "artists", "tracks"})
        web.set(QStringLiteral("/2.0/user/me/%1").arg(list), R"({"data":[]})");
    // An album of two tracks by artist 9, whose discography has three
    // albums, and artist 9 itself with a radio.
    web.set("/2.0/album/500", R"({"id":500,"title":"Blue Hour","artist":{"id":9,"name":"Nine %2"},)"
                              R"("release_date":"2001-02-03","label":"Lbl","cover":"",)"
                              R"("tracks":{"data":[{"id":11,"title":"One","duration":61},)"
                              R"({"id":12,"title":"Two","duration":62}]}})");
    web.set("/2.0/artist/9/albums", R"({"data":[{"id":500,"title":"Blue Hour"},{"id":501,"title":"B"},)"
                                    R"({"id":502,"title":"C"}]})");
    web.set("/2.0/artist/9/related", R"({"data":[{"id":10,"name":"Ten"}]})");
    // These numbers give the "3 albums | 40 fans" line in artistPage(), and "radio":true is what
    // lets the radio button become enabled there.
    web.set("/2.0/artist/9", R"({"id":9,"name":"Nine","nb_album":3,"nb_fan":40,"radio":true,"picture":""})");
    web.set("/2.0/artist/9/top", R"({"data":[{"id":11,"title":"One"},{"id":12,"title":"Two"},)"
                                 R"({"id":13,"title":"Three"}]})");
    m_check->set("/check", "fine");
}

// Each builder's roles from one row: nested key paths, uniform values and
// the appended id; a missing key gives an empty value.
void TestDeezerLists::builders_data()
{
    QTest::addColumn<DeezerBuilder>("builder");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariantMap>("roles");
    using P = DeezerWidget::DeezerWidgetPrivate;
    // Wraps a pointer to a member function in a std::function, so that the private builders can
    // travel as values in a data column and be called with whichever state the test row has open.
    const auto b = [](VariantTableModel* (P::*f)(QVariantList)) {
        return DeezerBuilder([f](P* p, QVariantList rows) { return (p->*f)(rows); });
    };
    using namespace ItemRoles;
    // QVariantMap keys are strings, so the role numbers are stored as text and builders() turns
    // them back with toInt(). An invalid QVariant as the value means the role must come out empty.
    const auto roles = [](std::initializer_list<std::pair<int, QVariant>> list) {
        QVariantMap map;
        for (const auto& pair : list)
            map.insert(QString::number(pair.first), pair.second);
        return map;
    };
    // The row says "readable":false, yet "true" is expected: this builder gives a uniform value,
    // where "tracks" below reads the row. The artwork is the nested album.cover, and the album
    // title stays empty although the row has one.
    QTest::newRow("editorial tracks") << b(&P::createEditorialTracksModel) << "Song"
                                      << roles({{IdRole, 1}, {FirstLineRole, "Song"}, {SecondLineRole, "Art"},
                                                {ArtworkIdRole, "http://c/1"}, {DurationRole, 200},
                                                {PlayableRole, "true"}, {DeezerKindRole, "track"},
                                                {AlbumTitleRole, QVariant()}});
    QTest::newRow("album tracks") << b(&P::createAlbumTracksModel) << "Song"
                                  << roles({{IdRole, 1}, {ArtworkIdRole, "http://a/1"}, {PlayableRole, false},
                                            {DurationRole, 200}, {DeezerKindRole, "track"}});
    QTest::newRow("tracks") << b(&P::createTracksModel) << "Song"
                            << roles({{IdRole, 1}, {SecondLineRole, "Art"}, {ArtworkIdRole, "http://c/1"},
                                      {PlayableRole, false}, {AlbumTitleRole, "Alb"}, {DeezerKindRole, "track"}});
    // The row has a duration of 200, but an album must not expose it, hence the empty
    // DurationRole.
    QTest::newRow("albums") << b(&P::createAlbumsModel) << "Song"
                            << roles({{IdRole, 1}, {SecondLineRole, "Art"}, {ArtworkIdRole, "http://cv"},
                                      {DeezerKindRole, "album"}, {DurationRole, QVariant()}});
    QTest::newRow("artist albums") << b(&P::createArtistAlbumModel) << "Song"
                                   << roles({{IdRole, 1}, {ArtworkIdRole, "http://cv"}, {DeezerKindRole, "album"}});
    QTest::newRow("artists") << b(&P::createArtistsModel) << "Name"
                             << roles({{IdRole, 1}, {FirstLineRole, "Name"}, {ArtworkIdRole, "http://pic"},
                                       {DeezerKindRole, "artist"}, {SecondLineRole, QVariant()}});
    QTest::newRow("radio") << b(&P::createRadioStationsModel) << "Song"
                           << roles({{IdRole, 1}, {ArtworkIdRole, "http://pic"}, {DeezerKindRole, "radio"}});
    QTest::newRow("playlists") << b(&P::createPlaylistsModel) << "Song"
                               << roles({{IdRole, 1}, {FirstLineRole, "Song"}, {DeezerKindRole, "playlist"}});
    // The id is that of the nested author, 4, and not the row's own 1; the second line and the
    // artwork come from the author too.
    QTest::newRow("comments") << b(&P::createCommentsModel) << "Hi"
                              << roles({{IdRole, 4}, {SecondLineRole, "Ann"}, {ArtworkIdRole, "http://ann"},
                                        {DeezerKindRole, "comment"}});
}

void TestDeezerLists::builders()
{
    QFETCH(DeezerBuilder, builder);
    QFETCH(QString, display);
    QFETCH(QVariantMap, roles);
    // The first row serves several builders at once and holds different values under similar keys
    // (cover, picture, artwork, album.cover), so reading the wrong key shows in the comparison.
    // The second row is bare, to exercise missing keys on an append.
    const QVariantList rows = deezerRows(
        R"([{"id":1,"title":"Song","name":"Name","text":"Hi","duration":200,"readable":false,"cover":"http://cv",)"
        R"("picture":"http://pic","artwork":"http://a/1","artist":{"name":"Art"},)"
        R"("album":{"cover":"http://c/1","title":"Alb"},"author":{"id":4,"name":"Ann","picture":"http://ann"}},)"
        R"({"id":2,"title":"Other","name":"Other","text":"Yo"}])");
    VariantTableModel* model = builder(state(), QVariantList {rows.first()});
    // Stays attached to the model for the rest of the test, so the row insertion made by
    // appendMoreData() below is checked for consistent signals as well.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Ownership by the private state is what refreshesKeepModels() relies on when it counts the
    // state's direct children.
    QCOMPARE(model->parent(), state());
    QCOMPARE(model->columnCount(), 1);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
    QCOMPARE(model->index(0, 0).data().toString(), display);
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        // Values are compared as text, so an id of 1 matches whether the model holds a number or a
        // string, and false matches "false".
        const QVariant value = deezerFirstRole(model, it.key().toInt());
        if (it.value().isNull())
            QVERIFY2(value.toString().isEmpty(), qPrintable(it.key()));
        else
            QCOMPARE(value.toString(), it.value().toString());
    }
    // A further page appends; uniform values hold for it too.
    model->setCanFetchMore(true);
    model->appendMoreData(QVariantList {rows.last()});
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data(ItemRoles::DeezerKindRole), model->index(0, 0).data(ItemRoles::DeezerKindRole));
    // Only the comments builder displays "Hi". It reads author.id, which the second row lacks, so
    // its id becomes 0; the other builders read the row's own id, 2.
    QCOMPARE(model->index(1, 0).data(ItemRoles::IdRole).toInt(), display == "Hi" ? 0 : 2);
}

// Replies land on their lists; the categories fill both choosers and a
// choice asks the stand-in.
void TestDeezerLists::routing()
{
    DeezerWidget::DeezerWidgetPrivate* d = state();
    DeezerController* deezer = DeezerController::instance();
    const QVariantList two = deezerRows(R"([{"id":1,"title":"A","name":"A"},{"id":2,"title":"B","name":"B"}])");
    // Three different sizes, 2, 1 and 0 rows, so that lists handed to the wrong grid would be
    // noticed. The checks follow without an event loop in between and therefore need the signal to
    // be delivered directly.
    emit deezer->whatsHotChanged(two, two.mid(0, 1), QVariantList());
    QCOMPARE(d->chartsTracksGrid->model()->rowCount(), 2);
    QCOMPARE(deezerFirstRole(d->chartsTracksGrid->model(), ItemRoles::DeezerKindRole).toString(), "track");
    QCOMPARE(d->chartsAlbumsGrid->model()->rowCount(), 1);
    QCOMPARE(deezerFirstRole(d->chartsAlbumsGrid->model(), ItemRoles::DeezerKindRole).toString(), "album");
    QCOMPARE(d->chartsArtistsGrid->model()->rowCount(), 0);
    emit deezer->recommendsChanged(two);
    QCOMPARE(deezerFirstRole(d->picksGrid->model(), ItemRoles::DeezerKindRole).toString(), "album");
    // Radio channels and categories come from the stand-in on opening.
    QTRY_COMPARE_WITH_TIMEOUT(deezerRowsShown(d->radioGrid), 1, DEEZER_LISTS_WAIT_MS);
    QCOMPARE(deezerFirstRole(d->radioGrid->model(), ItemRoles::DeezerKindRole).toString(), "radio");
    auto* charts = d->chartsCategories->findChild<QComboBox*>();
    auto* picks = d->picksCategories->findChild<QComboBox*>();
    QTRY_COMPARE_WITH_TIMEOUT(picks->count(), 2, DEEZER_LISTS_WAIT_MS);
    QCOMPARE(picks->itemText(1), QStringLiteral("Pop"));
    // The charts chooser starts with "General" (id 0).
    QVERIFY(charts->count() >= 1);
    QCOMPARE(charts->itemText(0), QStringLiteral("General"));
    QCOMPARE(charts->itemData(0, ItemRoles::IdRole).toInt(), 0);
    // Index 1 is "Pop" with id 132, so the choice must produce a request for editorial/132.
    // setAnswers() has no answer for that path; only the request itself is checked.
    picks->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial/132/selection") >= 1, DEEZER_LISTS_WAIT_MS);
}

void TestDeezerLists::search()
{
    DeezerWidget::DeezerWidgetPrivate* d = state();
    QLabel* none = d->form.noSearchResults;
    // The last argument says whether a further page exists. The label is tested with isHidden(),
    // which reports its own hide flag and does not depend on the window being on screen.
    d->createSearchModel(QVariantList(), "tracks", false);
    QCOMPARE(none->text(), QStringLiteral("\n \n \n No Results"));
    QVERIFY(!none->isHidden());
    d->createSearchModel(deezerRows(R"([{"id":1,"title":"A"}])"), "albums", true);
    QVERIFY(none->isHidden());
    auto* model = qobject_cast<VariantTableModel*>(d->searchGrid->model());
    QVERIFY(model);
    QCOMPARE(deezerFirstRole(model, ItemRoles::DeezerKindRole).toString(), "album");
    // Fetching is possible because the model was created with true as the last argument. The next
    // signal must then extend this same model from one row to two, not replace it.
    QVERIFY(model->canFetchMore(QModelIndex()));
    emit DeezerController::instance()->moreSearch(deezerRows(R"([{"id":2,"title":"B"}])"));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data(ItemRoles::IdRole).toInt(), 2);
    // Another category: an empty grid, no roles.
    d->createSearchModel(deezerRows(R"([{"id":1,"title":"A"}])"), "playlists", false);
    QCOMPARE(d->searchGrid->model()->rowCount(), 0);
    // The label follows the rows passed in, of which there was one, and not the empty grid.
    QVERIFY(none->isHidden());
    // The models replaced went (the parentless empty one included).
    QPointer<QAbstractItemModel> empty = d->searchGrid->model();
    d->createSearchModel(QVariantList(), "artists", false);
    // An object released with deleteLater() lives until its DeferredDelete event is delivered.
    // Sending those events here makes the deletion happen now, so the QPointer can show it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(empty.isNull());
}

void TestDeezerLists::libraryTexts()
{
    DeezerWidget::DeezerWidgetPrivate* d = state();
    // Calls the slots directly, with false for "no next page", so the texts are tested without
    // signing in.
    d->userAlbumsLoaded(false);
    d->userArtistsLoaded(false);
    QCOMPARE(d->form.NoAlbumLabel->text(), QStringLiteral("\n \n \nYou have no favourite albums"));
    QCOMPARE(d->form.noArtistLabel->text(), QStringLiteral("\n \n \n You have no favourite atrists"));
    QVERIFY(!d->form.NoAlbumLabel->isHidden());
    QVERIFY(!d->form.noArtistLabel->isHidden());
    // Without a next page the lists fetch nothing more.
    QVERIFY(!d->favouriteAlbumsGrid->model()->canFetchMore(QModelIndex()));
    QVERIFY(!d->favouriteArtistsGrid->model()->canFetchMore(QModelIndex()));
    // An empty playlist list loads no playlist.
    d->userPlaylistsLoaded(false);
    // Id 0 means that no playlist has been asked for since the page opened.
    QCOMPARE(d->playlist->getId(), 0);
}

// Signed in: a favourite-albums page with a "next" asks exactly that URL
// on a fetch and appends its rows; one without asks nothing.
void TestDeezerLists::libraryPaging()
{
    const QString next = m_deezer.web->base() + "/2.0/user/me/albums?index=1&limit=1";
    m_deezer.web->set("/2.0/user/me/albums",
                      QJsonDocument(QJsonObject {{"data", QJsonArray {QJsonObject {{"id", 31}, {"title", "Fav"}}}},
                                                 {"next", next}})
                          .toJson(QJsonDocument::Compact));
    // The list calls the playlists P1 and P2 while their own answers say First and Second. The
    // name label therefore shows that a playlist was really loaded and not just copied from the
    // list.
    m_deezer.web->set("/2.0/user/me/playlists", R"({"data":[{"id":41,"title":"P1"},{"id":42,"title":"P2"}]})");
    m_deezer.web->set("/2.0/playlist/41", R"({"id":41,"title":"First","duration":10,"tracks":{"data":[]}})");
    m_deezer.web->set("/2.0/playlist/42", R"({"id":42,"title":"Second","duration":10,"tracks":{"data":[]}})");
    // Signing in runs in the background and sets off the library requests, so the answers above
    // must be in place before this call.
    m_shell.controller->switchUser(5);
    QTRY_VERIFY_WITH_TIMEOUT(DeezerController::instance()->loggedIn(), DEEZER_LISTS_WAIT_MS);
    DeezerWidget::DeezerWidgetPrivate* d = state();
    QTRY_COMPARE_WITH_TIMEOUT(deezerRowsShown(d->favouriteAlbumsGrid), 1, DEEZER_LISTS_WAIT_MS);
    QVERIFY(d->form.NoAlbumLabel->isHidden());
    // The first playlist is loaded and selected as the list arrives; a
    // click loads another.
    QTRY_COMPARE_WITH_TIMEOUT(d->form.playlistNameLabel->text(), QStringLiteral("First"), DEEZER_LISTS_WAIT_MS);
    QListView* playlists = d->form.playlistsListView;
    QCOMPARE(playlists->selectionModel()->selectedIndexes(), QModelIndexList {playlists->model()->index(0, 0)});
    // Emits the signal alone, which leaves the selection as it was; only the loading of the second
    // playlist is tested.
    emit playlists->clicked(playlists->model()->index(1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(d->form.playlistNameLabel->text(), QStringLiteral("Second"), DEEZER_LISTS_WAIT_MS);

    QAbstractItemModel* albums = d->favouriteAlbumsGrid->model();
    QVERIFY(albums->canFetchMore(QModelIndex()));
    // Also empties the request log, as the count below needs: the first albums request from the
    // sign-in would otherwise be counted too. The new albums answer carries no "next".
    m_deezer.web->reset();
    setAnswers();
    m_deezer.web->set("/2.0/user/me/albums", R"({"data":[{"id":32,"title":"More"}]})");
    albums->fetchMore(QModelIndex());
    QTRY_COMPARE_WITH_TIMEOUT(albums->rowCount(), 2, DEEZER_LISTS_WAIT_MS);
    QCOMPARE(albums->index(1, 0).data(ItemRoles::IdRole).toInt(), 32);
    QStringList asked;
    for (const QJsonValue& v : m_deezer.web->log())
        asked << v.toObject().value("path").toString();
    // filter() matches substrings, so this finds albums requests with any query and requires
    // exactly one. The next check pins the start of its query and lets further parameters follow.
    QVERIFY2(asked.filter("/2.0/user/me/albums").size() == 1, qPrintable(asked.join(' ')));
    QVERIFY2(asked.filter("/2.0/user/me/albums").first().startsWith("/2.0/user/me/albums?index=1&limit=1"),
             qPrintable(asked.join(' ')));
}

void TestDeezerLists::playlists_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("subtext");
    // 3725 is 1 * 3600 + 2 * 60 + 5, so minutes and seconds are padded to two digits once hours
    // are shown. Below an hour the minutes are not padded: 187 is 3 * 60 + 7 and gives 3:07.
    QTest::newRow("hours") << 3725 << "Total duration: 1:02:05";
    QTest::newRow("below an hour") << 3599 << "Total duration: 59:59";
    QTest::newRow("minutes") << 187 << "Total duration: 3:07";
    QTest::newRow("nothing") << 0 << "Total duration: 0:00";
}

// A playlist's header and tracks: its subtext, and the pane as high as its
// tracks need or as the scroll area, whichever is more.
void TestDeezerLists::playlists()
{
    QFETCH(int, duration);
    QFETCH(QString, subtext);
    m_deezer.web->set("/2.0/playlist/41",
                      QStringLiteral(R"({"id":41,"title":"Mix","duration":%1,"picture":"",)"
                                     R"("tracks":{"data":[{"id":1,"title":"A"},{"id":2,"title":"B"}]}})")
                          .arg(duration)
                          .toUtf8());
    DeezerWidget::DeezerWidgetPrivate* d = state();
    QScrollArea* area = d->form.scrollArea_2;
    // The pane is what its two tracks need (226) when the area is lower,
    // the area's height otherwise.
    const int areaHeight = duration == 0 ? 400 : 100;
    // Minimum and maximum are set alike so that a layout pass cannot change the height before the
    // pane is measured against it.
    area->setMinimumHeight(areaHeight);
    area->setMaximumHeight(areaHeight);
    area->resize(area->width(), areaHeight);
    d->playlist->id(41);
    QTRY_COMPARE_WITH_TIMEOUT(d->form.playlistSubtext->text(), subtext, DEEZER_LISTS_WAIT_MS);
    QCOMPARE(d->form.playlistNameLabel->text(), QStringLiteral("Mix"));
    QVERIFY(d->form.playlistPicture->pixmap() && !d->form.playlistPicture->pixmap()->isNull());
    QTRY_COMPARE_WITH_TIMEOUT(deezerRowsShown(d->form.playlistTracksList), 2, DEEZER_LISTS_WAIT_MS);
    // With the area at 100 this gives 226, the need of the two tracks; the row with duration 0
    // uses an area of 400 and gives 400. One data table thus covers both branches.
    const int expected = qMax(226, area->height());
    QCOMPARE(d->form.scrollAreaWidgetContents_2->minimumHeight(), expected);
    QCOMPARE(d->form.scrollAreaWidgetContents_2->maximumHeight(), expected);
}

// The album page: cleared on opening, built once both lists are in (in
// either order), the header refreshed alone by a later isLoaded(), and
// its content sized to the scroll area.
void TestDeezerLists::albumPage()
{
    DeezerWidget::DeezerWidgetPrivate* d = state();
    const Ui_Deezer& form = d->form;
    // The slot takes a model index and not an id, so a one-row model is built just to carry id 500
    // in its roles.
    VariantTableModel* albums = d->createAlbumsModel(deezerRows(R"([{"id":500,"title":"Blue Hour"}])"));
    d->onAlbumSelected(albums->index(0, 0));
    QCOMPARE(form.stackedWidgetContent->currentWidget(), form.albumPage);
    // Nothing has returned to the event loop since the selection, so no reply can have arrived;
    // this and the next two checks see the cleared page.
    QCOMPARE(form.albumTitleLabel->text(), QString());
    QVERIFY(!form.addAlbumButton->isEnabled());
    QVERIFY(form.albumArt->pixmap() && !form.albumArt->pixmap()->isNull());
    QTRY_COMPARE_WITH_TIMEOUT(form.albumTitleLabel->text(), QStringLiteral("Blue Hour"), DEEZER_LISTS_WAIT_MS);
    // The artist's name contains a literal %2. Filling "%1 | %2" with two chained arg() calls
    // would put the date into the name as well and give "Nine 2001-02-03 | 2001-02-03"; the
    // expected text demands that the name stays untouched.
    QCOMPARE(form.albumSubtextLabel->text(), QStringLiteral("Nine %2 | 2001-02-03"));
    QCOMPARE(form.recordLabel->text(), QStringLiteral("Lbl"));
    QVERIFY(form.addAlbumButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(deezerRowsShown(form.albumTrackList) == 2 && deezerRowsShown(d->moreAlbumsGrid) == 3,
                             DEEZER_LISTS_WAIT_MS);
    QVERIFY(!form.horizontalWidget1->isHidden());
    QCOMPARE(form.moreAlbumsLabel->text(), QStringLiteral("More Albums from Nine %2"));
    // The content is fixed in size, with equal minimum and maximum: the viewport width less the
    // scroll bar, and the summed heights of its parts plus 55. The track list is as high as its
    // rows together; for an empty model the row hint is -1, and -1 * 0 still gives the 0 that is
    // wanted.
    const auto checkSizes = [&] {
        QScrollArea* area = form.scrollArea;
        const int width = area->viewport()->width() - area->verticalScrollBar()->width();
        const int height = form.albumTrackList->minimumHeight() + form.headerWidget->height()
            + d->moreAlbumsGrid->height() + form.moreAlbumsLabel->height() + 55;
        QCOMPARE(form.horizontalWidget1->minimumSize(), QSize(width, height));
        QCOMPARE(form.horizontalWidget1->maximumSize(), QSize(width, height));
        QCOMPARE(form.scrollAreaContents->maximumSize(), QSize(width, height));
        const int tracks = deezerRowsShown(form.albumTrackList);
        QCOMPARE(form.albumTrackList->minimumHeight(), form.albumTrackList->sizeHintForRow(0) * tracks);
        QCOMPARE(d->moreAlbumsGrid->maximumSize(), d->moreAlbumsGrid->sceneRect().size().toSize());
    };
    checkSizes();
    // Rules out the size formulas agreeing merely because everything is zero.
    QVERIFY(form.albumTrackList->minimumHeight() > 0);

    // Either order builds once, on the second arrival.
    DeezerAlbum* album = d->album;
    for (bool tracksFirst : {true, false}) {
        m_deezer.web->set("/2.0/album/600", R"({"id":600})");
        // From here to the end of the pass the event loop does not run, so the real reply for
        // album 600 cannot interfere and the signals emitted by hand are the only arrivals.
        d->onAlbumSelected(d->createAlbumsModel(deezerRows(R"([{"id":600}])"))->index(0, 0));
        QCOMPARE(d->moreAlbumsGrid->model(), nullptr);
        QCOMPARE(form.albumTrackList->model(), nullptr);
        QCOMPARE(form.albumTrackList->maximumHeight(), 1);
        emit(tracksFirst ? album->newTrackList() : album->newAlbums());
        // One list alone must not build the page; the models appear with the second signal.
        QCOMPARE(d->moreAlbumsGrid->model(), nullptr);
        emit(tracksFirst ? album->newAlbums() : album->newTrackList());
        QVERIFY(d->moreAlbumsGrid->model());
        // A QPointer becomes null if the model is deleted, whereas a raw address could be reused
        // by a rebuilt model and hide the change.
        QPointer<QAbstractItemModel> built = form.albumTrackList->model();
        QVERIFY(qobject_cast<VariantTableModel*>(built));
        // A later isLoaded() only refreshes the header.
        emit album->isLoaded();
        QCOMPARE(form.albumTrackList->model(), built.data());
        checkSizes();
    }
}

// The artist page: the radio button waits for the artist's answer; the
// three lists build once, whatever their order; a tab switch sizes the
// tabs to the page shown.
void TestDeezerLists::artistPage()
{
    DeezerWidget::DeezerWidgetPrivate* d = state();
    const Ui_Deezer& form = d->form;
    // The row holds nothing but the id, so the name, counts and radio flag shown later must come
    // from the artist's own answer.
    d->onArtistSelected(d->createArtistsModel(deezerRows(R"([{"id":9}])"))->index(0, 0));
    QCOMPARE(form.stackedWidgetContent->currentWidget(), form.artistPage);
    QVERIFY(!form.artistRadioButton_2->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(form.artistRadioButton_2->isEnabled(), DEEZER_LISTS_WAIT_MS);
    QCOMPARE(form.numbersLabel_2->text(), QStringLiteral("3 albums | 40 fans"));
    QTRY_COMPARE_WITH_TIMEOUT(deezerRowsShown(form.artistTopTracksList_2), 3, DEEZER_LISTS_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(d->relatedArtistsGrid->model() && d->artistAlbumsGrid->model(), DEEZER_LISTS_WAIT_MS);
    QVERIFY(!form.horizontalWidget->isHidden());
    QCOMPARE(form.mostPlayedLabel->text(), QStringLiteral("Top Tracks"));
    // The name is the artist's when its answer came before the lists.
    QVERIFY(QStringLiteral("More Albums from Nine").startsWith(form.albumsLabel->text()));
    // Together with the check before it, this accepts the label with the name "Nine" and also
    // without any name, because the replies may arrive in either order.
    QVERIFY(form.albumsLabel->text().startsWith(QStringLiteral("More Albums from ")));

    DeezerArtist* artist = d->artist;
    // The numbers in the orders below are positions in this list: {2, 0, 1} fires newAlbums, then
    // newTopTracks, then newRelatedArtists.
    const QList<void (DeezerArtist::*)()> signalsOf
        = {&DeezerArtist::newTopTracks, &DeezerArtist::newRelatedArtists, &DeezerArtist::newAlbums};
    // The six permutations of three signals, so no arrival order is left untested.
    const QList<QList<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    m_deezer.web->set("/2.0/artist/70", R"({"id":70})");
    for (const QList<int>& order : orders) {
        d->onArtistSelected(d->createArtistsModel(deezerRows(R"([{"id":70}])"))->index(0, 0));
        QVERIFY(!form.artistRadioButton_2->isEnabled());
        for (int i = 0; i < 3; ++i) {
            // Runs before each of the three signals, so the grid must still be without a model
            // after none, one and two arrivals; only the third may build it.
            QCOMPARE(d->artistAlbumsGrid->model(), nullptr);
            (artist->*signalsOf.at(order.at(i)))();
        }
        QVERIFY(d->artistAlbumsGrid->model());
        QVERIFY(!form.artistTabs->isHidden());
    }
    // The tabs take the page shown, 50 higher.
    for (int tab : {1, 0}) {
        // Going to tab 1 first and then back to 0 makes both steps real changes if tab 0 is
        // current; QTabWidget does not emit currentChanged when the index stays the same.
        form.artistTabs->setCurrentIndex(tab);
        QWidget* shown = form.artistTabs->widget(tab);
        QCOMPARE(form.artistTabs->maximumHeight(), shown->maximumHeight() + 50);
        QCOMPARE(shown->minimumHeight(), shown->maximumHeight());
        // The surrounding widget must follow the new tab height: header plus tabs plus 18.
        QCOMPARE(form.horizontalWidget->maximumHeight(),
                 form.artistHeaderWidget->height() + form.artistTabs->height() + 18);
    }
}

// Refreshes with unchanged answers leave each list with its one model.
void TestDeezerLists::refreshesKeepModels()
{
    DeezerWidget::DeezerWidgetPrivate* d = state();
    const QVariantList rows = deezerRows(R"([{"id":1,"title":"A","name":"A"}])");
    // One full round of refreshes through the page's slots. The deferred deletions are delivered
    // at the end, so models that were replaced are gone before anything is counted.
    const auto refreshOnce = [&] {
        d->createWhatsHotModels(rows, rows, rows);
        d->onRecommendedChanged(rows);
        d->onTopRadioStationsChanged(rows);
        d->onCategoriesChanged();
        d->createSearchModel(rows, "tracks", false);
        d->userPlaylistsLoaded(false);
        d->userAlbumsLoaded(false);
        d->userArtistsLoaded(false);
        d->userTracksLoaded(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Builders parent their models to the private state, so a model left behind by a refresh
    // remains visible here as a direct child.
    const auto models = [d] { return d->findChildren<VariantTableModel*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    // The first round sets the baseline, after each list has received its model. One model left
    // behind per round would make the final count the baseline plus 100.
    refreshOnce();
    const int first = models();
    for (int i = 0; i < 100; ++i)
        refreshOnce();
    QCOMPARE(models(), first);
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included below for its
// slots to be found and linked.
ORVANE_GUI_TEST_MAIN(TestDeezerLists)
#include "tst_deezerlists.moc"
