#include "TestMain.h"

#include "DesktopUpdaterTestSupport.h"
#include "LocalPellor.h"
#include "PellorUpdaterTestSupport.h"
#include "UpdateHostStandIn.h"
#include "UpdatePrompterRecorder.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PellorUpdater.h"
#include "client/updates/PellorsUpdateDialog.h"
#include "client/updates/Updater.h"
#include "util/Settings.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

// The hand-over from a current desktop client to the players' firmware
// check, with the real firmware manager and a stand-in player of the older
// R1 firmware 1.2.5 on 127.0.0.1; offscreen.
class TestDesktopUpdaterPlayers : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<LocalPellor> m_player;
    std::unique_ptr<UpdatePrompterRecorder> m_prompter;

    static PellorsUpdateDialog* shownDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<PellorsUpdateDialog*>(w))
                if (dialog->isVisible())
                    return dialog;
        return nullptr;
    }
    // A check of the desktop feed (never newer) and the firmware check it
    // passes on to, run to their end.
    void check(bool silent)
    {
        QSignalSpy firmware(PellorUpdater::instance(), &PellorUpdater::updatesAvailable);
        Updater::instance()->checkForUpdates(silent);
        QVERIFY(firmware.wait(30000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 5000);
        // No check of its own at init(): each test starts its check.
        Settings::setValue<int>(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK, 0);
        Updater::instance()->reloadSettingsForTest();
        m_player.reset(new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.5"}));
        QVERIFY(m_player->isReady());
        QVERIFY(UpdateTestPlayers::registered(*m_player, "1.2.5"));
    }

    void cleanupTestCase()
    {
        PellorUpdater::restartInstanceForTest();
        m_player.reset();
        m_host.reset();
    }

    void init()
    {
        PellorUpdater::restartInstanceForTest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES,
                                       QByteArray());
        PellorUpdater::restartInstanceForTest();
        Updater::instance()->init();
        m_host->reset();
        m_host->set("/updates/mac/appcast.xml", DesktopUpdaterTest::feed({}));
        m_prompter.reset(new UpdatePrompterRecorder);
    }

    void cleanup()
    {
        if (PellorsUpdateDialog* dialog = shownDialog())
            delete dialog;
        m_prompter.reset();
    }

    // A pending firmware update is offered; Yes opens the firmware dialog.
    void firmwarePendingOffered()
    {
        PellorUpdaterTest::serveFirmware(*m_host, "R1", "1.2.10", 3000, 7000);
        m_prompter->answers << QMessageBox::Yes;
        check(false);
        QCOMPARE(m_prompter->offers, QStringList {"Updates available."});
        QTRY_VERIFY(shownDialog());
        QVERIFY(m_host->paths().contains("/updates/R1/appcast.xml"));
    }

    // No firmware update: said to a visible check only.
    void firmwareCurrent_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("visible") << false;
        QTest::newRow("silent") << true;
    }

    void firmwareCurrent()
    {
        QFETCH(bool, silent);
        PellorUpdaterTest::serveFirmware(*m_host, "R1", "1.2.5", 3000, 7000);
        check(silent);
        QCOMPARE(m_prompter->informations,
                 silent ? QStringList()
                        : QStringList {"No updates available: Your Orvane Pellors are already up to date."});
        QCOMPARE(m_prompter->offers, QStringList());
        QVERIFY(!shownDialog());
    }
};

ORVANE_GUI_TEST_MAIN(TestDesktopUpdaterPlayers)
#include "tst_desktopupdater_players.moc"
