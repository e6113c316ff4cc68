/*
 * Clicks the first-run wizard through from its welcome page to Finish and checks that a folder of
 * three generated WAV files ends up in the master's source list. Set-up brings up the master, the
 * source process and discovery in that order and stops at the first that fails, so the test case
 * can rely on connected nodes. Scripted dialog pieces answer the boxes and the folder chooser,
 * which would otherwise wait for a user. Clean-up takes back the process-wide hooks while the
 * members they point to still exist.
 */
#include "TestMain.h"
#include "TestNetwork.h"

#include "../model/UserStandIn.h"
#include "ClientResources.h"
#include "ClientStartupRun.h"
#include "Discovery.h"
#include "FirstRun.h"
#include "LibraryNetnsSupport.h"
#include "LocalSourceControl.h"
#include "Node.h"
#include "PellorUpdater.h"
#include "ShareMusicDialog.h"
#include "ShellPieces.h"
#include "SourceProcess.h"
#include "UpdateHostStandIn.h"

#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// Boxes answered Yes, the folder chooser as scripted.
class FirstRunMusicPieces : public ShellPieces
{
public:
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::Yes;
    }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString&,
        const QString&, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::Yes;
    }
    QString existingDirectory(QWidget*, const QString&, const QString&) override
    {
        // Each call uses up one queued path; with none left it returns a null string, which is
        // what Qt's own chooser gives on cancel.
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList folders;
};

}

// The wizard's last page with OrvaneSource and discovery on h1 and the
// stand-in master on h2: a music folder added, Next imports it, Finish ends
// the wizard.
class TestFirstRunMusicOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void folderImportedThenFinish();

private:
    QPushButton* button(FirstRun& wizard, const char* name) { return wizard.findChild<QPushButton*>(name); }

    // Members are destroyed in reverse order, so the source process object goes first, and the
    // directory and network outlive the rest.
    TestNetwork m_net;
    QTemporaryDir m_dir;
    FirstRunMusicPieces m_pieces;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<StandIn> m_master;
    std::unique_ptr<Discovery> m_discovery;
    SourceProcess m_source;
};

void TestFirstRunMusicOnNetwork::initTestCase()
{
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
    initClientResources();
    LibraryNetns::initSettings(m_dir);
    m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
    QVERIFY(m_host);
    Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 10000);
    ShellPieces::setInstance(&m_pieces);
    // The master already has a user, so the wizard's users page can be passed with Next alone.
    m_master.reset(new StandIn(m_net, "h2", UserStandIn::masterWithUsers({"Bob"})
                                                + QStringList {"--name", "Kitchen", "--interval", "1000", "--quiet"}));
    QVERIFY(m_master->isReady());
    QVERIFY2(m_source.start(), m_source.errorOutput().constData());
    m_discovery.reset(new Discovery(nullptr));
    QVERIFY(m_discovery->init());
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 60000);
    // Must hold before the next check, which dereferences the local source.
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->localSource(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m_discovery->localSource()->isConnected(), 30000);
    Discovery* discovery = m_discovery.get();
    // The node is looked up at each call, so a replaced one is picked up. The raw pointer requires
    // the provider to be cleared before discovery is destroyed.
    LocalSourceControl::setNodeProvider([discovery] { return discovery->localSource(); });
}

void TestFirstRunMusicOnNetwork::cleanupTestCase()
{
    LocalSourceControl::setNodeProvider(LocalSourceControl::NodeProvider());
    ShellPieces::setInstance(nullptr);
    PellorUpdater::restartInstanceForTest();
    // Null when set-up was skipped or failed early, as Qt Test runs this slot even then.
    if (m_discovery)
        m_discovery->shutdown();
}

void TestFirstRunMusicOnNetwork::folderImportedThenFinish()
{
    const QString folder = m_dir.filePath("Music");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(LibraryNetns::writeSilentWav(QString("%1/Track %2.wav").arg(folder).arg(i), 44100, 16));

    FirstRun wizard(nullptr, m_discovery.get(), nullptr);
    wizard.setModal(false);
    wizard.show();
    QSignalSpy finished(&wizard, &ToplevelDialog::finished);
    QPushButton* next = button(wizard, "firstRunNext");
    // Five clicks lead from the welcome page over master, updates, rooms and users to the music
    // page. Clicking a disabled button does nothing, so without the wait a click would be lost and
    // the walk would end a page short.
    for (int step = 0; step < 5; ++step) {
        QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 30000);
        next->click();
    }
    auto* page = wizard.findChild<ShareMusicDialog*>("importMusic");
    QVERIFY(page);
    auto* add = page->findChild<QToolButton*>("addButton");
    QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 30000);
    // Queued before the click, or the chooser would return an empty path.
    m_pieces.folders << folder;
    add->click();
    QTRY_VERIFY_WITH_TIMEOUT(page->changesToApply(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(next->text(), QString("Next"), 30000);
    QVERIFY(next->isEnabled());

    next->click();
    // Checked straight after the click, without waiting, to catch the state at the start of the
    // import: with a folder added, this Next must not end the wizard yet.
    QCOMPARE(finished.size(), 0);
    QVERIFY(page->isApplying());
    QCOMPARE(next->text(), QString("Importing"));
    QVERIFY(!next->isEnabled());
    QVERIFY(!button(wizard, "firstRunBack")->isEnabled());
    QVERIFY(!button(wizard, "quit")->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!page->isApplying(), 120000);
    QCOMPARE(next->text(), QString("Finish"));
    QVERIFY(next->isEnabled() && button(wizard, "quit")->isEnabled());
    next->click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);
    QVERIFY(FirstRun::haveFirstRun());
    QCOMPARE(ClientStartupRun::iniValue(Settings::settingsPath(), "desktop", "done-first-run"),
             QStringLiteral("true"));

    // OrvaneSource imported the folder: the master lists it with its tracks.
    auto listedTracks = [this] {
        const QVariantList sources = m_discovery->master()->synchronousCall("listSources", {0}).toList();
        for (const QVariant& source : sources) {
            if (source.toMap().value("name") == "Music")
                return source.toMap().value("numTracks").toInt();
        }
        // Tells a folder not listed yet from one listed with 0 tracks.
        return -1;
    };
    // The lambda asks the master again on every retry, so the count may reach 3 some time after
    // the wizard has closed.
    QTRY_COMPARE_WITH_TIMEOUT(listedTracks(), 3, 120000);
}

ORVANE_GUI_TEST_MAIN(TestFirstRunMusicOnNetwork)
#include "tst_firstrun_music_netns.moc"
