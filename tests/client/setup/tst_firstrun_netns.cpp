#include "TestMain.h"
#include "TestNetwork.h"

#include "../model/UserStandIn.h"
#include "PellorUpdaterTestSupport.h"
#include "UpdateHostStandIn.h"
#include "UpdatePrompterRecorder.h"
#include "UpdateTestPlayers.h"

#include "ClientResources.h"
#include "Discovery.h"
#include "FirstRun.h"
#include "LocalSourceControl.h"
#include "Node.h"
#include "NodeFactory.h"
#include "PellorUpdater.h"
#include "PellorsUpdateDialog.h"
#include "SelectMasterDialog.h"
#include "ShareMusicDialog.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLayout>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QJsonArray>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const int FIRSTRUN_WAIT_MS = 20000;

// Answers every box with `answer` (No unless a test says otherwise), the
// folder chooser with `folders`, and keeps what was asked.
class FirstRunPieces : public ShellPieces
{
public:
    FirstRunPieces() { ShellPieces::setInstance(this); }
    ~FirstRunPieces() override { ShellPieces::setInstance(nullptr); }

    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + ": " + text;
        return answer;
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + ": " + text;
        return answer;
    }
    QString existingDirectory(QWidget*, const QString&, const QString&) override
    {
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }

    QStringList boxes;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList folders;
};

}

// The first-run wizard offscreen with the client's discovery on h1, the
// stand-in master "Den" (user "Bob") on h2 and the player "Hall" on h3, the
// firmware feeds on an update host stand-in that offers nothing newer.
class TestFirstRunOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void walkAndBack();
    void finishWithoutLibrary();
    void roomsAndUsersReachThePlayers();
    void nothingPendingOnUpdatePage();
    void noMasterKeepsNextOff();
    void lostMasterRewinds();
    // Before the firmware cases, whose feeds offer updates.
    void refusedLibraryEndsImport();
    void firmwareWalk();
    void firmwareFileMissing();
    // Last: the application's quit ends every event loop of this thread.
    void quitEndsWithZero();

private:
    QWidget* page() const;
    QString pageName() const { return page() ? page()->objectName() : QString(); }
    QPushButton* button(const char* name) const { return m_wizard->findChild<QPushButton*>(name); }
    QString buttons() const;
    // Space between the current page and the wizard's right edge.
    int pageRightGap() const;
    void next(const QString& expectedPage);
    void back(const QString& expectedPage);
    // From the welcome page on to the music page with Next.
    void toMusicPage();
    // done-first-run as Python's configparser reads the settings file.
    QString storedDoneFirstRun() const;
    void setMaster(bool on);
    // The player, stopped (byebye), back with the same id on version.
    std::unique_ptr<StandIn> restarted(std::unique_ptr<StandIn> player, const QString& host,
                                       const QString& version);
    QStringList playerArguments(const QString& name, const QString& version) const;

    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<StandIn> m_den;
    std::unique_ptr<StandIn> m_hall;
    std::unique_ptr<Discovery> m_discovery;
    std::unique_ptr<FirstRunPieces> m_pieces;
    std::unique_ptr<FirstRun> m_wizard;
};

void TestFirstRunOnNetwork::initTestCase()
{
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
    QVERIFY(m_dir.isValid());
    initClientResources();
    m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
    QVERIFY(m_host);
    Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    m_den.reset(new StandIn(m_net, "h2", playerArguments("Den", "1.2.5")));
    m_hall.reset(new StandIn(m_net, "h3", playerArguments("Hall", "1.2.5")));
    QVERIFY(m_den->isReady() && m_hall->isReady());
    m_discovery.reset(new Discovery(nullptr));
    QVERIFY(m_discovery->init());
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->rooms().contains(QUuid(m_hall->uuid())), FIRSTRUN_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->master()
                                 && m_discovery->master()->id() == QUuid(m_den->uuid()),
                             FIRSTRUN_WAIT_MS);
    for (StandIn* player : {m_den.get(), m_hall.get()})
        QVERIFY(UpdateTestPlayers::waitForVersion(QUuid(player->uuid()), "1.2.5"));
}

void TestFirstRunOnNetwork::init()
{
    if (!m_net.isValid())
        return;
    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::HAVE_FIRST_RUN, false);
    m_pieces.reset(new FirstRunPieces);
    QVERIFY(!FirstRun::isActive());
    m_wizard.reset(new FirstRun(nullptr, m_discovery.get(), nullptr));
    m_wizard->setModal(false);
    m_wizard->show();
    QVERIFY(FirstRun::isActive());
}

void TestFirstRunOnNetwork::cleanup()
{
    m_wizard.reset();
    m_pieces.reset();
    if (m_den && !m_discovery->haveMaster())
        setMaster(true);
}

void TestFirstRunOnNetwork::cleanupTestCase()
{
    m_wizard.reset();
    PellorUpdater::restartInstanceForTest();
    m_discovery.reset();
    m_den.reset();
    m_hall.reset();
    m_host.reset();
}

QWidget* TestFirstRunOnNetwork::page() const
{
    auto* contents = m_wizard->findChild<QWidget*>("contents");
    // Replaced pages go later; the current one is the last one added.
    QWidget* current = nullptr;
    for (QObject* child : contents->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && contents->layout()->indexOf(widget) >= 0)
            current = widget;
    }
    return current;
}

QString TestFirstRunOnNetwork::buttons() const
{
    auto state = [this](const char* name) {
        QPushButton* b = button(name);
        return QString("%1 %2").arg(b->text(), b->isEnabled() ? "on" : "off");
    };
    return QStringList {state("quit"), state("firstRunBack"), state("firstRunNext")}.join(", ");
}

int TestFirstRunOnNetwork::pageRightGap() const
{
    QWidget* current = page();
    const int right = current->mapTo(m_wizard.get(), QPoint(current->width(), 0)).x();
    return m_wizard->width() - right;
}

void TestFirstRunOnNetwork::next(const QString& expectedPage)
{
    QVERIFY2(button("firstRunNext")->isEnabled(), qPrintable(pageName()));
    button("firstRunNext")->click();
    QCOMPARE(pageName(), expectedPage);
}

void TestFirstRunOnNetwork::toMusicPage()
{
    next("selectMaster");
    next("checkForUpdates");
    next("manageRooms");
    next("addUser");
    // The master's user "Bob" is listed: Next on.
    QTRY_VERIFY_WITH_TIMEOUT(button("firstRunNext")->isEnabled(), FIRSTRUN_WAIT_MS);
    next("importMusic");
}

void TestFirstRunOnNetwork::back(const QString& expectedPage)
{
    QVERIFY2(button("firstRunBack")->isEnabled(), qPrintable(pageName()));
    button("firstRunBack")->click();
    QCOMPARE(pageName(), expectedPage);
}

QString TestFirstRunOnNetwork::storedDoneFirstRun() const
{
    QProcess python;
    python.start("python3", {"-c",
                             "import configparser, sys\n"
                             "c = configparser.ConfigParser()\n"
                             "c.read(sys.argv[1])\n"
                             "print(c.get('desktop', 'done-first-run', fallback='missing'))",
                             Settings::settingsPath()});
    if (!python.waitForFinished(30000))
        return "python did not finish";
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

void TestFirstRunOnNetwork::setMaster(bool on)
{
    m_den->command(on ? "master on" : "master off");
    QTRY_COMPARE_WITH_TIMEOUT(m_discovery->haveMaster(), on, FIRSTRUN_WAIT_MS);
}

QStringList TestFirstRunOnNetwork::playerArguments(const QString& name, const QString& version) const
{
    QStringList arguments {"--name", name, "--hardware-version", "R1", "--software-version",
                           version, "--interval", "1000", "--quiet"};
    if (name == "Den")
        arguments += UserStandIn::masterWithUsers({"Bob"});
    return arguments;
}

std::unique_ptr<StandIn> TestFirstRunOnNetwork::restarted(std::unique_ptr<StandIn> player,
    const QString& host, const QString& version)
{
    const QString uuid = player->uuid();
    const QString name = host == "h2" ? "Den" : "Hall";
    player.reset();
    std::unique_ptr<StandIn> back(
        new StandIn(m_net, host, playerArguments(name, version) + QStringList {"--uuid", QUuid(uuid).toString(QUuid::WithoutBraces)}));
    return back;
}

// Welcome, master (known and checked: Next goes on without a box), update
// page (nothing newer: on to the rooms), then Back creates each earlier page
// anew, down to the welcome page.
void TestFirstRunOnNetwork::walkAndBack()
{
    QCOMPARE(m_wizard->windowTitle(), QString("Welcome to Orvane"));
    QCOMPARE(m_wizard->size(), QSize(800, 550));
    QCOMPARE(pageName(), QString("welcome-noreg"));
    QCOMPARE(buttons(), QString("Quit on, Back off, Next on"));
    const QPixmap* image = m_wizard->findChild<QLabel*>("firstRunImage")->pixmap();
    QVERIFY(image && !image->isNull());
    QVERIFY(m_wizard->findChild<QLabel*>("welcomeHeaderLabel"));

    next("selectMaster");
    QCOMPARE(buttons(), QString("Quit on, Back on, Next on"));
    // The setup pages stay clear of the wizard's right edge, as its
    // buttons do.
    QTRY_VERIFY2(pageRightGap() >= 20, qPrintable(QString::number(pageRightGap())));
    QPointer<QWidget> master = page();
    next("checkForUpdates");
    QCOMPARE(m_pieces->boxes, QStringList());
    QTRY_VERIFY2(pageRightGap() >= 20, qPrintable(QString::number(pageRightGap())));
    QPointer<QWidget> updates = page();
    next("manageRooms");
    QCOMPARE(buttons(), QString("Quit on, Back on, Next on"));
    QTRY_VERIFY2(pageRightGap() >= 20, qPrintable(QString::number(pageRightGap())));

    back("checkForUpdates");
    QVERIFY(page() != updates.data());
    QTRY_VERIFY(updates.isNull());
    back("selectMaster");
    QVERIFY(page() != master.data());
    QTRY_VERIFY(master.isNull());
    back("welcome-noreg");
    QCOMPARE(buttons(), QString("Quit on, Back off, Next on"));
    QCOMPARE(Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::HAVE_FIRST_RUN), false);
}

// All the way to the music page; Next with no library added finishes: the
// wizard ends with 1 and done-first-run is stored as true.
void TestFirstRunOnNetwork::finishWithoutLibrary()
{
    QSignalSpy finished(m_wizard.get(), &ToplevelDialog::finished);
    toMusicPage();
    QCOMPARE(button("firstRunNext")->text(), QString("Next"));
    button("firstRunNext")->click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);
    QVERIFY(FirstRun::haveFirstRun());
    QCOMPARE(storedDoneFirstRun(), QString("true"));
}

// A room renamed on the rooms page and a user added on the users page reach
// the stand-ins through Next.
void TestFirstRunOnNetwork::roomsAndUsersReachThePlayers()
{
    next("selectMaster");
    next("checkForUpdates");
    next("manageRooms");
    auto* name = page()->findChild<QLineEdit*>("nameEdit");
    QVERIFY(name);
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QString("Den"), FIRSTRUN_WAIT_MS);
    const int renamesFrom = m_den->events().size();
    name->setText("Den Room");
    QTest::keyClick(name, Qt::Key_Return);
    next("addUser");
    const QJsonObject rename = m_den->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "rename"; }, FIRSTRUN_WAIT_MS,
        renamesFrom);
    QCOMPARE(rename.value("params").toArray(), QJsonArray {"Den Room"});

    auto* users = page()->findChild<QListView*>("userView");
    QTRY_COMPARE_WITH_TIMEOUT(users->model()->rowCount(), 1, FIRSTRUN_WAIT_MS);
    const int usersFrom = m_den->events().size();
    page()->findChild<QToolButton*>("addButton")->click();
    QVERIFY(users->model()->setData(users->model()->index(1, 0), "Ann"));
    const QJsonObject added = m_den->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "addUser"; }, FIRSTRUN_WAIT_MS,
        usersFrom);
    QCOMPARE(added.value("params").toArray(), QJsonArray {"Ann"});
    QTRY_VERIFY_WITH_TIMEOUT(button("firstRunNext")->isEnabled(), FIRSTRUN_WAIT_MS);
    next("importMusic");
}

// The update page told to update its buttons with nothing pending reads
// "Restart\nPellors" with Back off (the manager can commit nothing); Next
// still goes on to the rooms.
void TestFirstRunOnNetwork::nothingPendingOnUpdatePage()
{
    next("selectMaster");
    next("checkForUpdates");
    auto* updates = qobject_cast<PellorsUpdateDialog*>(page());
    QVERIFY(updates);
    QVERIFY(!PellorUpdater::instance()->updatesToApply());
    emit updates->guiNeedsUpdating();
    QCOMPARE(buttons(), QString("Quit on, Back off, Restart\nPellors on"));
    next("manageRooms");
    QCOMPARE(button("firstRunNext")->text(), QString("Next"));
}

// No master and no player checked: Next stays off on the master page until
// a master announces itself.
void TestFirstRunOnNetwork::noMasterKeepsNextOff()
{
    setMaster(false);
    next("selectMaster");
    auto* master = qobject_cast<SelectMasterDialog*>(page());
    QVERIFY(master);
    QVERIFY(!master->changesToApply());
    QVERIFY(!button("firstRunNext")->isEnabled());
    setMaster(true);
    QTRY_VERIFY_WITH_TIMEOUT(button("firstRunNext")->isEnabled(), FIRSTRUN_WAIT_MS);
    QCOMPARE(pageName(), QString("selectMaster"));
    QVERIFY(button("firstRunBack")->isEnabled());
}

// The master lost on the users page: the wizard logs its rewind and shows a
// new master page; one Back returns to the welcome page.
void TestFirstRunOnNetwork::lostMasterRewinds()
{
    next("selectMaster");
    next("checkForUpdates");
    next("manageRooms");
    next("addUser");
    QTest::ignoreMessage(QtDebugMsg, "lost master, re-winding to select master page");
    m_den->command("master off");
    QTRY_COMPARE_WITH_TIMEOUT(pageName(), QString("selectMaster"), FIRSTRUN_WAIT_MS);
    back("welcome-noreg");
}

// Both players on an older firmware: Next on the update page downloads,
// installs and restarts them, the buttons following the manager; the
// master's restart then rewinds the wizard to the master page.
void TestFirstRunOnNetwork::firmwareWalk()
{
    PellorUpdaterTest::serveFirmware(*m_host, "R1", "1.2.10", 300001, 900007);
    PellorUpdater* updater = PellorUpdater::instance();
    next("selectMaster");
    next("checkForUpdates");
    auto* updates = qobject_cast<PellorsUpdateDialog*>(page());
    QVERIFY(updates);
    updates->setPollInterval(200);
    QTRY_VERIFY_WITH_TIMEOUT(updater->updatesToApply(), FIRSTRUN_WAIT_MS);

    QStringList seen;
    connect(updates, &PellorsUpdateDialog::guiNeedsUpdating, this, [&] {
        if (seen.isEmpty() || seen.last() != buttons())
            seen << buttons();
    });
    button("firstRunNext")->click();
    QCOMPARE(pageName(), QString("checkForUpdates"));
    QCOMPARE(buttons(), QString("Quit on, Back off, Next off"));
    QTRY_COMPARE_WITH_TIMEOUT(buttons(), QString("Quit on, Back off, Install on"), 30000);
    QVERIFY2(seen.contains("Quit on, Back off, Downloading off"), qPrintable(seen.join(" | ")));

    button("firstRunNext")->click();
    QTRY_COMPARE_WITH_TIMEOUT(buttons(), QString("Quit on, Back off, Restart\nPellors on"), 30000);
    QVERIFY2(seen.contains("Quit on, Back off, Installing off"), qPrintable(seen.join(" | ")));
    for (StandIn* player : {m_den.get(), m_hall.get()})
        QVERIFY(!player->waitFor("update-begun", {}, 1000).isEmpty());

    const int denFrom = m_den->events().size();
    const int hallFrom = m_hall->events().size();
    button("firstRunNext")->click();
    QVERIFY(!m_den->waitFor("update-committed", {}, FIRSTRUN_WAIT_MS, denFrom).isEmpty());
    QVERIFY(!m_hall->waitFor("update-committed", {}, FIRSTRUN_WAIT_MS, hallFrom).isEmpty());
    QCOMPARE(pageName(), QString("checkForUpdates"));

    // The players restart on the new firmware: the master gone, the wizard
    // goes back to the master page; back, a new update page has nothing to
    // install and Next goes on to the rooms.
    QTest::ignoreMessage(QtDebugMsg, "lost master, re-winding to select master page");
    m_hall = restarted(std::move(m_hall), "h3", "1.2.10");
    m_den = restarted(std::move(m_den), "h2", "1.2.10");
    QTRY_COMPARE_WITH_TIMEOUT(pageName(), QString("selectMaster"), FIRSTRUN_WAIT_MS);
    // A connection attempt that neither answers nor fails (a player caught
    // mid-restart) ends only at the node's 20 s connect time-out; the next
    // announcement then reaches the player: an upper bound.
    const int restartWaitMs = 45000;
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), restartWaitMs);
    for (StandIn* player : {m_den.get(), m_hall.get()})
        QVERIFY(UpdateTestPlayers::waitForVersion(QUuid(player->uuid()), "1.2.10", restartWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(button("firstRunNext")->isEnabled(), FIRSTRUN_WAIT_MS);
    next("checkForUpdates");
    QVERIFY(page() != updates);
    QVERIFY(!updater->updatesToApply());
    next("manageRooms");
    back("checkForUpdates");
    back("selectMaster");
    back("welcome-noreg");
    PellorUpdater::instance()->clear();
}

// The feed names firmware files the host doesn't have (404): the download
// fails, the page stays with its warning, and Next goes on to the rooms.
void TestFirstRunOnNetwork::firmwareFileMissing()
{
    UpdatePrompterRecorder prompter;
    const QString files = m_host->base() + "/missing/R1/";
    const PellorUpdaterTest::Item item {"1.2.11", files + "kernel", QByteArray(1000, 'k'),
                                       files + "rootfs", QByteArray(3000, 'r')};
    m_host->set("/updates/R1/appcast.xml", PellorUpdaterTest::feed({item}));
    PellorUpdater* updater = PellorUpdater::instance();
    next("selectMaster");
    next("checkForUpdates");
    QTRY_VERIFY_WITH_TIMEOUT(updater->updatesToApply(), FIRSTRUN_WAIT_MS);
    button("firstRunNext")->click();
    QTRY_COMPARE_WITH_TIMEOUT(prompter.warnings.size(), 1, FIRSTRUN_WAIT_MS);
    QVERIFY(prompter.warnings.first().startsWith("Update failure: "));
    QCOMPARE(pageName(), QString("checkForUpdates"));
    // Nothing left pending: the manager can commit nothing, which the
    // buttons show as a restart.
    QCOMPARE(buttons(), QString("Quit on, Back off, Restart\nPellors on"));
    // A check still under way may offer the update again; each Next then
    // fails the same way until none is left and Next goes on.
    for (int tries = 0; tries < 5 && pageName() == "checkForUpdates"; ++tries) {
        QTRY_VERIFY_WITH_TIMEOUT(button("firstRunNext")->isEnabled(), FIRSTRUN_WAIT_MS);
        button("firstRunNext")->click();
    }
    QCOMPARE(pageName(), QString("manageRooms"));
    updater->clear();
}

// A desktop source on this host that refuses every library ("addSource"
// answers an empty text): the import gives up after its tries, and the
// wizard comes back from "Importing" with Next, Back and Quit on; nothing
// is marked done.
void TestFirstRunOnNetwork::refusedLibraryEndsImport()
{
    StandIn desk(m_net, "h1", {"--type", "computerSource", "--name", "Desk", "--interval", "1000", "--quiet"});
    QVERIFY(desk.isReady());
    desk.command("answer addSource \"\"");
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->localSource() && m_discovery->localSource()->isConnected(),
                             FIRSTRUN_WAIT_MS);
    Discovery* discovery = m_discovery.get();
    LocalSourceControl::setNodeProvider([discovery] { return discovery->localSource(); });
    const QString folder = m_dir.filePath("Refused");
    QVERIFY(QDir().mkpath(folder));
    m_pieces->answer = QMessageBox::Yes;
    m_pieces->folders << folder;
    QSignalSpy finished(m_wizard.get(), &ToplevelDialog::finished);

    toMusicPage();
    auto* music = qobject_cast<ShareMusicDialog*>(page());
    QVERIFY(music);
    auto* add = music->findChild<QToolButton*>("addButton");
    QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), FIRSTRUN_WAIT_MS);
    add->click();
    QTRY_VERIFY_WITH_TIMEOUT(music->changesToApply(), FIRSTRUN_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(buttons(), QString("Quit on, Back on, Next on"), FIRSTRUN_WAIT_MS);

    const int callsFrom = desk.events().size();
    button("firstRunNext")->click();
    QCOMPARE(buttons(), QString("Quit off, Back off, Importing off"));
    QTRY_COMPARE_WITH_TIMEOUT(buttons(), QString("Quit on, Back on, Next on"), 60000);
    QVERIFY(!music->isApplying());
    QCOMPARE(OrvaneTest::rpcCalls(desk, "addSource", callsFrom).size(), 3);
    QVERIFY2(m_pieces->boxes.contains("Adding music library failed: Unable to add library 'Refused' at the moment"),
             qPrintable(m_pieces->boxes.join('\n')));
    QCOMPARE(pageName(), QString("importMusic"));
    QCOMPARE(finished.size(), 0);
    QVERIFY(!FirstRun::haveFirstRun());
    LocalSourceControl::setNodeProvider(LocalSourceControl::NodeProvider());
}

// Quit ends exec() with 0 and leaves done-first-run false; the wizard is
// gone from the top-level widgets once deleted.
void TestFirstRunOnNetwork::quitEndsWithZero()
{
    QTimer::singleShot(0, button("quit"), &QPushButton::click);
    QCOMPARE(m_wizard->exec(), 0);
    QVERIFY(!FirstRun::haveFirstRun());
    QCOMPARE(storedDoneFirstRun(), QString("false"));
    m_wizard.reset();
    QVERIFY(!FirstRun::isActive());
}

ORVANE_GUI_TEST_MAIN(TestFirstRunOnNetwork)
#include "tst_firstrun_netns.moc"
