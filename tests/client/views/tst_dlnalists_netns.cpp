// The lists of media servers against servers on a test network: minidlna
// on h2 and advertisers of short descriptions (tests/upnp/media_servers.py
// notifier) on h3; the listener, the navigation bar's scene, the library
// controller and the lists in this program on h1.
#include "TestMain.h"
#include "TestNetwork.h"

#include "../model/DlnaTestServer.h"
#include "DlnaTestRoom.h"

#include "AlbumsController.h"
#include "DLNAContentBrowser.h"
#include "DLNASourceModel.h"
#include "DlnaServerFilter.h"
#include "DlnaWidget.h"
#include "DropDownMenuScene.h"
#include "NavBarDlnaMenu.h"
#include "NavbarDlnaEntry.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SideBarDLNAEntry.h"
#include "SideBarDLNASourceMenu.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <algorithm>

class TestDlnaLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void filters();
    void sharedName();
    void builtInHeadName();
    void manyHeads();
    void sideBarOrder();
    void serverLeaves();

private:
    // An advertiser on h3 with these options, its servers advertised.
    QProcess* advertise(const QStringList& options)
    {
        QProcess* notifier = m_network.start(
            "h3", "python3",
            QStringList {OrvaneTest::testsPath("upnp/media_servers.py"), "notifier", "--address",
                         m_network.address("h3", 0), "--max-age", "1800",
                         "--uuid", QString("5e5e5e5e-0000-4000-8000-%1").arg(++m_uuids * 0x1000, 12, 16, QChar('0'))}
                + options);
        m_notifiers << notifier;
        notifier->write("send\n");
        // A Python start in a test network can take seconds on a loaded machine.
        if (OrvaneTest::readLine(notifier, 30000) != "SENT")
            qWarning() << "the notifier did not start" << options;
        return notifier;
    }
    bool bye(QProcess* notifier)
    {
        notifier->write("bye\n");
        return OrvaneTest::readLine(notifier, 10000) == "SENT";
    }
    bool known(const QString& name) const
    {
        QList<UPnPDevice*> devices;
        m_listener->findMatchingDevices(UPNP_MEDIA_SERVER_URN, devices);
        return std::any_of(devices.begin(), devices.end(), [&](UPnPDevice* d) { return d->name() == name; });
    }
    int entriesNamed(const QString& name) const
    {
        const QList<NavbarDlnaEntry*> entries = m_menu->menuEntries();
        return int(std::count_if(entries.begin(), entries.end(),
                                 [&](NavbarDlnaEntry* e) { return e->objectName() == name; }));
    }
    QStringList heads() const { return m_scene->getHeads(); }
    void release(const QString& head) { m_scene->processButtonReleased_modeTwo(heads().indexOf(head), true); }

    OrvaneTest::TestNetwork m_network;
    QTemporaryDir m_dir;
    DlnaTestServer m_dlna {m_network, m_dir.path()};
    SSDPListener* m_listener = nullptr;
    DropDownMenuScene* m_scene = nullptr;
    NavBarDlnaMenu* m_menu = nullptr;
    DlnaTestRoom m_room;
    QList<QProcess*> m_notifiers;
    int m_uuids = 0;
};

void TestDlnaLists::initTestCase()
{
    const QString unavailable = m_dlna.unavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(m_dlna.makeTracks(3));
    QVERIFY(m_dlna.start(3));

    QVERIFY(m_room.start(m_dir.filePath("client")));
    m_listener = DlnaTestServer::startListener();
    QVERIFY(m_listener->isRunning());
    m_scene = new DropDownMenuScene(nullptr, {"Music", "Queue"}, {{"Albums"}, {}}, DropDownMenuScene::ModeTwo);
    // The menu asks for the media servers itself; the first heads come with
    // the listener's first news.
    m_menu = new NavBarDlnaMenu(m_listener, m_scene, m_room.controller.get(), this);
    QVERIFY(!m_menu->parent());
    QCOMPARE(heads(), (QStringList {"Music", "Queue"}));
    QTRY_VERIFY_WITH_TIMEOUT(heads().contains("Test minidlna"), 20000);
}

void TestDlnaLists::cleanupTestCase()
{
    for (QProcess* notifier : qAsConst(m_notifiers)) {
        notifier->closeWriteChannel();
        notifier->waitForFinished(5000);
        delete notifier;
    }
    delete m_menu;
    delete m_scene;
    m_room.stop();
    delete m_listener;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dlna.stop();
}

void TestDlnaLists::cleanup()
{
    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY, false);
}

// The excluded vendor's server is never listed; with "dlna-only-twonky"
// on, only a model name holding "Twonky" is, and a change of the setting
// applies at once.
void TestDlnaLists::filters()
{
    advertise({"--friendly-name", "Server X", "--model-name", "xTwonky"});
    advertise({"--friendly-name", "Server Y", "--model-name", "twonky"});
    advertise({"--friendly-name", "Twonky Box", "--model-name", "Box"});
    advertise({"--friendly-name", "Vendor Box", "--model-name", "Twonky",
               "--manufacturer-url", DLNA_EXCLUDED_MANUFACTURER_URL.toString()});
    QTRY_VERIFY_WITH_TIMEOUT(known("Server X") && known("Server Y") && known("Twonky Box") && known("Vendor Box"),
                             20000);
    const QStringList all {"Test minidlna", "Server X", "Server Y", "Twonky Box"};
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(all.begin(), all.end(), [&](const QString& h) { return heads().contains(h); }),
                             10000);
    QVERIFY(!heads().contains("Vendor Box"));

    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY, true);
    for (const QString& head : all)
        QCOMPARE(heads().contains(head), head == "Server X");
    QVERIFY(!heads().contains("Vendor Box"));

    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY, false);
    for (const QString& head : all)
        QVERIFY2(heads().contains(head), qPrintable(head));
    // The new heads come last, the earlier ones keep their places.
    QCOMPARE(heads().mid(0, 2), (QStringList {"Music", "Queue"}));
}

// Two servers of one name share a head, which opens the first of them and
// stays while either is listed.
void TestDlnaLists::sharedName()
{
    QProcess* first = advertise({"--friendly-name", "Twin"});
    QTRY_COMPARE_WITH_TIMEOUT(entriesNamed("Twin"), 1, 20000);
    QProcess* second = advertise({"--friendly-name", "Twin"});
    QTRY_COMPARE_WITH_TIMEOUT(entriesNamed("Twin"), 2, 20000);
    QCOMPARE(heads().count("Twin"), 1);
    QTest::ignoreMessage(QtDebugMsg, "launchDLNABrowser: MediaServer device has no ContentDirectory service!");
    release("Twin");

    QVERIFY(bye(first));
    QTRY_COMPARE_WITH_TIMEOUT(entriesNamed("Twin"), 1, 10000);
    QVERIFY(heads().contains("Twin"));
    QVERIFY(bye(second));
    QTRY_COMPARE_WITH_TIMEOUT(entriesNamed("Twin"), 0, 10000);
    QVERIFY(!heads().contains("Twin"));
}

// A server named like a head of the window's own has no head; releasing
// the window's head opens nothing.
void TestDlnaLists::builtInHeadName()
{
    advertise({"--friendly-name", "Queue"});
    QTRY_COMPARE_WITH_TIMEOUT(entriesNamed("Queue"), 1, 20000);
    QCOMPARE(heads().count("Queue"), 1);
    QCOMPARE(m_scene->getUid(heads().indexOf("Queue")), -1);
    DCViewController* before = m_room.controller->currentViewController();
    release("Queue");
    QCOMPARE(m_room.controller->currentViewController(), before);
}

// Past 128 heads the uids stay positive: the 130th server's head opens it.
void TestDlnaLists::manyHeads()
{
    QProcess* notifier = advertise({"--friendly-name", "Many", "--count", "130"});
    auto many = [&] {
        const QStringList now = heads();
        return int(std::count_if(now.begin(), now.end(), [](const QString& h) { return h.startsWith("Many "); }));
    };
    // The listener fetches a few descriptions at a time and skips the
    // rest: the servers advertise again until all are in.
    QElapsedTimer clock;
    clock.start();
    while (!QTest::qWaitFor([&] { return many() == 130; }, 2000) && clock.elapsed() < 90000) {
        notifier->write("send\n");
        QCOMPARE(OrvaneTest::readLine(notifier, 10000), QByteArray("SENT"));
    }
    QCOMPARE(many(), 130);
    const int last = heads().indexOf("Many 130");
    QVERIFY(m_scene->getUid(last) >= 0);
    QTest::ignoreMessage(QtDebugMsg, "launchDLNABrowser: MediaServer device has no ContentDirectory service!");
    release("Many 130");
}

// The side bar's menu orders its servers by name, ignoring case, and
// keeps the listener's order between names equal but for case; the table
// model lists every server in the listener's order.
void TestDlnaLists::sideBarOrder()
{
    DlnaWidget page(m_room.controller.get(), m_listener);
    page.resize(600, 900);
    page.show();
    auto* menu = page.findChild<SideBarDLNASourceMenu*>();
    QVERIFY(menu);
    DLNASourceModel model(m_listener);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"beta", "Alpha", "alpha"}) {
        advertise({"--friendly-name", name});
        QTRY_VERIFY_WITH_TIMEOUT(known(name), 20000);
    }
    auto shown = [&] {
        QList<SideBarDLNAEntry*> entries = menu->serverEntries();
        QList<SideBarDLNAEntry*> picked;
        for (SideBarDLNAEntry* e : entries) {
            if (QStringList {"beta", "Alpha", "alpha"}.contains(e->objectName()))
                picked << e;
        }
        std::sort(picked.begin(), picked.end(), [](SideBarDLNAEntry* a, SideBarDLNAEntry* b) {
            return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
        });
        QStringList names;
        for (SideBarDLNAEntry* e : picked)
            names << e->objectName();
        return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList {"Alpha", "alpha", "beta"}), 10000);

    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    QVERIFY(rows.contains("Test minidlna"));
    QVERIFY(rows.indexOf("beta") < rows.indexOf("Alpha") && rows.indexOf("Alpha") < rows.indexOf("alpha"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Name"));
    std::unique_ptr<UPnPContentDirectory> directory(model.contentDirectoryForIndex(model.index(rows.indexOf("Test minidlna"), 0)));
    QVERIFY(directory);
    QTest::ignoreMessage(QtWarningMsg, "MediaServer deice has no ContentDirectory service!");
    QVERIFY(!model.contentDirectoryForIndex(model.index(rows.indexOf("beta"), 0)));
}

// minidlna's bye-bye takes its head away and, its page open, brings the
// library back to the albums.
void TestDlnaLists::serverLeaves()
{
    release("Test minidlna");
    QPointer<DLNAContentBrowser> page = qobject_cast<DLNAContentBrowser*>(m_room.controller->widget()->widget(4));
    QVERIFY(page);
    DLNASourceModel model(m_listener);
    const int rows = model.rowCount();
    m_dlna.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!heads().contains("Test minidlna"), 20000);
    QVERIFY(qobject_cast<AlbumsController*>(m_room.controller->currentViewController()));
    QTRY_VERIFY(!page);
    QCOMPARE(model.rowCount(), rows - 1);
}

ORVANE_GUI_TEST_MAIN(TestDlnaLists)
#include "tst_dlnalists_netns.moc"
