// A media server's page through the library controller, against the small
// media server of the UPnP tests (tests/upnp/fake_media_server.py) on
// 127.0.0.1, with the room on two player stand-ins: the content models,
// searches and their answers, pages that arrive late, the now-playing mark
// and the server's departure.
#include "TestMain.h"

#include "DlnaTestRoom.h"
#include "MediaServerLoader.h"

#include "AlbumsController.h"
#include "BreadCrumb.h"
#include "DLNAContainerPage.h"
#include "DLNAContentBrowser.h"
#include "DLNATrackId.h"
#include "DLNAViewController.h"
#include "ItemRoles.h"
#include "PageStack.h"
#include "Settings.h"
#include "Spinner.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "We7Delegate.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestDlnaBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void containerColumns();
    void pagesAndPlayIcon();
    void searchCriteria_data();
    void searchCriteria();
    void quickSearchesAndClear();
    void delayedPages();
    void silentServerSpinner();
    void nowPlayingMark();
    void serverLeaves();

private:
    DLNAContentBrowser* browser() const
    {
        return qobject_cast<DLNAContentBrowser*>(m_room.controller->widget()->widget(4));
    }
    DLNAContainerPage* top() const
    {
        return qobject_cast<DLNAContainerPage*>(browser()->findChild<PageStack*>()->top());
    }
    // The rows of the top page, column 0.
    QStringList titles() const
    {
        QStringList out;
        QAbstractItemModel* model = top()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    QStringList headers() const
    {
        QStringList out;
        for (int column = 0; column < 4; ++column)
            out << top()->model()->headerData(column, Qt::Horizontal).toString();
        return out;
    }
    // Opens the root's child container by a double-click on its row.
    DLNAContainerPage* open(const QString& title);
    void doubleClick(DLNAContainerPage* page, int row)
    {
        emit page->doubleClicked(page->model()->index(row, 1));
    }
    // The Search requests the server got.
    QList<QJsonObject> searches();

    QTemporaryDir m_dir;
    QProcess* m_server = nullptr;
    int m_port = 0;
    UPnPDevice* m_device = nullptr;
    DlnaTestRoom m_room;
};

void TestDlnaBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QByteArray line;
    m_server = OrvaneTest::startPython("upnp/fake_media_server.py", {}, &line);
    QVERIFY(line.startsWith("PORT "));
    m_port = line.mid(5).trimmed().toInt();
}

void TestDlnaBrowser::cleanupTestCase()
{
    if (m_server) {
        m_server->kill();
        m_server->waitForFinished();
        delete m_server;
    }
}

// Each test opens a server of its own, on a room of fresh players.
void TestDlnaBrowser::init()
{
    const QString folder = m_dir.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(m_room.start(folder));
    m_device = OrvaneTest::loadMediaServer(QUrl(QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(m_port)));
    QVERIFY(m_device);
    m_room.controller->launchDLNABrowser(m_device);
    QVERIFY(browser());
    QVERIFY(qobject_cast<DLNAViewController*>(m_room.controller->currentViewController()));
    QTRY_COMPARE_WITH_TIMEOUT(browser()->contentDirectory()->rootDir()->allChildrenRetrieved(), true, 10000);
}

void TestDlnaBrowser::cleanup()
{
    m_room.stop();
    delete m_device;
    m_device = nullptr;
}

DLNAContainerPage* TestDlnaBrowser::open(const QString& title)
{
    const int row = titles().indexOf(title);
    if (row < 0)
        return nullptr;
    DLNAContainerPage* before = top();
    doubleClick(before, row);
    if (!QTest::qWaitFor([&] { return top() != before; }, 5000))
        return nullptr;
    return top();
}

QList<QJsonObject> TestDlnaBrowser::searches()
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/log").arg(m_port)))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(5000);
    QList<QJsonObject> out;
    for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array()) {
        if (entry.toObject().value("action") == "Search")
            out << entry.toObject().value("args").toObject();
    }
    return out;
}

// The root lists its containers in the server's order with the general
// columns; a music album shows its own, with durations as times. Clicking
// a header keeps the order; every model passes the model tester.
void TestDlnaBrowser::containerColumns()
{
    const QStringList root {"big", "stuck", "dups", "flaky", "slow", "mute", "album"};
    QCOMPARE(titles(), root);
    QCOMPARE(headers(), (QStringList {"Name", "Album", "Artist", "Children"}));
    QAbstractItemModel* model = top()->model();
    QAbstractItemModelTester rootTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->index(0, 3).data().toInt(), 250);
    QCOMPARE(model->index(0, 0).data(ItemRoles::ArtworkIdRole).toString(), QString(":library-icon/musicfolder"));
    QCOMPARE(model->headerData(0, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 300);
    QCOMPARE(model->headerData(3, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 100);
    QCOMPARE(model->headerData(3, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool(), true);
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
    QVERIFY(model->index(6, 0).data(ItemRoles::DlnaPlayableRole).toBool());
    QVERIFY(!model->index(0, 0).data(ItemRoles::DlnaPlayableRole).toBool());
    QTest::mouseClick(top()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(top()->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    QCOMPARE(titles(), root);

    // 900 px wide the columns before the last narrow alike, so that
    // "Children" stays in sight without scrolling; wide, they are the model's.
    DLNAContainerPage* page = top();
    // The page is not shown: its resizes are delivered here.
    auto resizeTo = [page](int width) {
        const QSize old = page->size();
        page->resize(width, 600);
        QResizeEvent resized(page->size(), old);
        QCoreApplication::sendEvent(page, &resized);
    };
    resizeTo(900);
    QHeaderView* header = page->horizontalHeader();
    const int room = 900 - 2 * page->frameWidth() - page->verticalScrollBar()->sizeHint().width();
    QVERIFY2(header->sectionPosition(3) + 100 <= room, qPrintable(QString::number(header->sectionPosition(3))));
    QCOMPARE(header->sectionSize(0), header->sectionSize(1));
    resizeTo(1400);
    for (int column = 0; column < 3; ++column)
        QCOMPARE(header->sectionSize(column), 300);

    DLNAContainerPage* album = open("album");
    QVERIFY(album);
    QCOMPARE(album->pageName(), QString("album"));
    QTRY_COMPARE_WITH_TIMEOUT(album->model()->rowCount(), 3, 10000);
    QAbstractItemModelTester albumTester(album->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(headers(), (QStringList {"Track", "Artist", "Duration", "Position"}));
    QStringList durations;
    for (int row = 0; row < 3; ++row)
        durations << album->model()->index(row, 2).data().toString();
    QCOMPARE(durations, (QStringList {"1:05", "1:02:05", "3:25"}));
    QCOMPARE(album->model()->index(1, 3).data().toInt(), 2);
    QCOMPARE(album->model()->index(0, 1).data().toString(), QString("Artist 1"));
    QVERIFY(!album->model()->index(0, 4).data().isValid());
    QTest::mouseClick(album->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(album->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
    QCOMPARE(titles(), (QStringList {"Track 1", "Track 2", "Track 3"}));
}

// An opened container hides the page beneath it and leaves the crumbs in
// sight; its crumb brings that page back. The rows are tiles without a row
// header; a track plays from the icon on its artwork.
void TestDlnaBrowser::pagesAndPlayIcon()
{
    PageStack* stack = browser()->findChild<PageStack*>();
    DLNAContainerPage* root = top();
    QVERIFY(root->verticalHeader()->isHidden());
    DLNAContainerPage* album = open("album");
    QVERIFY(album);
    QVERIFY(root->isHidden());
    QVERIFY(album->isVisible());
    auto* box = stack->findChild<QWidget*>(QStringLiteral("breadcrumbbox"));
    QTRY_COMPARE(album->geometry().top(), box->geometry().bottom() + 1);
    QTRY_COMPARE_WITH_TIMEOUT(album->model()->rowCount(), 3, 10000);

    QWidget* window = album->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* delegate = qobject_cast<We7Delegate*>(album->itemDelegate());
    QVERIFY(delegate);
    const QPoint icon = delegate->playIconRect(album->visualRect(album->model()->index(1, 0))).center().toPoint();
    QMouseEvent move(QEvent::MouseMove, icon, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(album->viewport(), &move);
    QTest::mouseClick(album->viewport(), Qt::LeftButton, {}, icon);
    QStringList ids;
    for (UPnPCDObject* child : album->shownContainer()->children())
        ids << dnlaBuildTrackId(child);
    QVERIFY(m_room.bothGot(1, DlnaTestRoom::description(ids, 1)));

    const QList<BreadCrumb*> crumbs = stack->findChildren<BreadCrumb*>();
    auto rootCrumb = std::find_if(crumbs.begin(), crumbs.end(), [](BreadCrumb* c) { return c->depth() == 1; });
    QVERIFY(rootCrumb != crumbs.end());
    QTest::mouseClick(*rootCrumb, Qt::LeftButton);
    QCOMPARE(top(), root);
    QVERIFY(root->isVisible());
}

void TestDlnaBrowser::searchCriteria_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("openFirst");
    QTest::newRow("word at the root") << "blue" << "blue" << "";
    QTest::newRow("quote and backslash") << "say \"hi\\" << "say \\\"hi\\\\" << "";
    QTest::newRow("a typed %2 in the album") << "50%2" << "50%2" << "album";
}

// The typed text goes, escaped, into all three places of the criteria,
// with RequestedCount 200 and the top page's container; the answer lists its
// items only, each once.
void TestDlnaBrowser::searchCriteria()
{
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(QString, openFirst);
    if (!openFirst.isEmpty())
        QVERIFY(open(openFirst));
    const int before = searches().size();
    m_room.controller->search(typed);
    QTRY_COMPARE_WITH_TIMEOUT(titles(), (QStringList {"Hit " + typed, "Track 2"}), 10000);
    QAbstractItemModelTester tester(top()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(headers(), (QStringList {"Name", "Album", "Artist", "Children"}));
    const QList<QJsonObject> sent = searches().mid(before);
    QCOMPARE(sent.size(), 1);
    const QString criteria = QString("(dc:title contains \"%1\") or (upnp:album contains \"%1\") or "
                                     "(upnp:artist contains \"%1\")")
                                 .arg(value);
    QCOMPARE(sent.first().value("SearchCriteria").toString(), criteria);
    QCOMPARE(sent.first().value("RequestedCount").toString(), QString("200"));
    QCOMPARE(sent.first().value("ContainerID").toString(), openFirst.isEmpty() ? QString("0") : openFirst);
}

// Of two quick searches only the second shows, also when the first answers
// last; clearing brings back the container's list and drops an answer that
// comes after.
void TestDlnaBrowser::quickSearchesAndClear()
{
    UPnPContentDirectory* directory = browser()->contentDirectory();
    QSignalSpy answers(directory, &UPnPContentDirectory::searchResults);
    m_room.controller->search("late one");
    m_room.controller->search("two");
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 2, 10000);
    QCOMPARE(answers.at(0).at(0).toString(), DLNAViewController::searchCriteria("two"));
    QCOMPARE(titles(), (QStringList {"Hit two", "Track 2"}));

    m_room.controller->search("late three");
    m_room.controller->search(QString());
    const QStringList root {"big", "stuck", "dups", "flaky", "slow", "mute", "album"};
    QCOMPARE(titles(), root);
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 3, 10000);
    QCOMPARE(titles(), root);
    QCOMPARE(headers(), (QStringList {"Name", "Album", "Artist", "Children"}));
}

// A container whose pages come late: the spinner shows after 400 ms and
// goes with the first page. Three double-clicks on a track while pages are
// still coming play the whole container once, from its first track, after
// the last page.
void TestDlnaBrowser::delayedPages()
{
    QElapsedTimer clock;
    DLNAContainerPage* before = top();
    // From the click: the spinner's timer starts while the click is handled,
    // which on a loaded machine takes a while.
    clock.start();
    doubleClick(before, titles().indexOf("slow"));
    QTRY_VERIFY_WITH_TIMEOUT(top() != before, 5000);
    DLNAContainerPage* slow = top();
    QPointer<Spinner> spinner = slow->busyIndicator();
    QVERIFY(spinner);
    // Hidden at first, shown once 400 ms have passed (a coarse timer may
    // fire a little early).
    QVERIFY(!spinner->isVisible() || clock.elapsed() >= 350);
    QTRY_VERIFY_WITH_TIMEOUT(!spinner || spinner->isVisible(), 5000);
    if (spinner)
        QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(slow->model()->rowCount() > 0, 10000);
    QVERIFY(!spinner);
    QVERIFY(!slow->busyIndicator());

    auto* container = slow->shownContainer();
    QVERIFY(!container->allChildrenRetrieved());
    for (int i = 0; i < 3; ++i)
        doubleClick(slow, 1);
    QCOMPARE(m_room.streamCount(0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(container->allChildrenRetrieved(), 20000);
    QStringList ids;
    for (UPnPCDObject* child : container->children())
        ids << dnlaBuildTrackId(child);
    QCOMPARE(ids.size(), 250);
    QVERIFY(m_room.bothGot(1, DlnaTestRoom::description(ids)));
    // Nothing more comes: a second description would have followed the first.
    QVERIFY(m_room.players[0]->commandDone("playback {}"));
    QCOMPARE(m_room.streamCount(0), 1);
    QCOMPARE(m_room.streamCount(1), 1);
}

// A container that answers nothing for 4 s: the spinner goes after 2 s.
void TestDlnaBrowser::silentServerSpinner()
{
    DLNAContainerPage* page = open("mute");
    QVERIFY(page);
    QElapsedTimer clock;
    clock.start();
    QPointer<Spinner> spinner = page->busyIndicator();
    QVERIFY(spinner);
    QTRY_VERIFY_WITH_TIMEOUT(!spinner, 3500);
    QVERIFY(!page->shownContainer()->allChildrenRetrieved() || clock.elapsed() >= 1500);
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 3, 10000);
}

// A player's report of one of this server's tracks marks its row, in the
// album's list and in search results; a track of another server marks none.
void TestDlnaBrowser::nowPlayingMark()
{
    DLNAContainerPage* album = open("album");
    QVERIFY(album);
    QTRY_COMPARE_WITH_TIMEOUT(album->model()->rowCount(), 3, 10000);
    auto marked = [&] { return DlnaTestRoom::markedRows(top()->model()); };
    QCOMPARE(marked(), QList<int>());
    UPnPCDObject* second = album->shownContainer()->children().at(1);
    QSignalSpy changed(album->model(), &QAbstractItemModel::dataChanged);
    QVERIFY(m_room.reportTrack(dnlaBuildTrackId(second)));
    QTRY_COMPARE_WITH_TIMEOUT(marked(), QList<int>({1}), 10000);
    QVERIFY(!changed.isEmpty());

    QString other = dnlaBuildTrackId(album->shownContainer()->children().at(2));
    other.replace(m_device->uuid(), "0c0c0c0c-0000-0000-0000-000000000000");
    QVERIFY(m_room.reportTrack(other));
    QTRY_COMPARE_WITH_TIMEOUT(marked(), QList<int>(), 10000);
}

// When the server's device goes, the library returns to the albums.
void TestDlnaBrowser::serverLeaves()
{
    QPointer<DLNAContentBrowser> page = browser();
    delete m_device;
    m_device = nullptr;
    QVERIFY(qobject_cast<AlbumsController*>(m_room.controller->currentViewController()));
    QTRY_VERIFY(!page);
}

ORVANE_GUI_TEST_MAIN(TestDlnaBrowser)
#include "tst_dlnabrowser.moc"
