#include "TestMain.h"

#include "PellorUpdaterTestSupport.h"
#include "TestNetwork.h"
#include "UpdateHostStandIn.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PellorUpdater.h"
#include "client/updates/PellorsUpdateDialog.h"
#include "util/Settings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

// The firmware update dialog carrying two players through a whole update
// on a test network of two LANs: the dialog, the real manager and the
// update host stand-in on h1 (on both LANs), stand-in players of one older
// R1 firmware on h2 (LAN 0) and h3 (LAN 1); offscreen.
class TestPellorsUpdateDialogNetns : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;

    static QPushButton* okButton(PellorsUpdateDialog* d)
    {
        return d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so without the test network no player is
        // started.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
    }

    // The updater is restarted before the host it downloads from goes away.
    void cleanupTestCase()
    {
        PellorUpdater::restartInstanceForTest();
        m_host.reset();
    }

    void wholeRun()
    {
        StandIn lan0(m_net, "h2", {"--hardware-version", "R1", "--software-version", "1.2.5"});
        StandIn lan1(m_net, "h3", {"--hardware-version", "R1", "--software-version", "1.2.5"});
        const QList<StandIn*> players {&lan0, &lan1};
        QVERIFY(lan0.isReady() && lan1.isReady());
        // Each player must be registered with its firmware version before the check, or the update
        // would not cover it.
        QVERIFY(UpdateTestPlayers::registered(m_net, lan0, "h2", "1.2.5"));
        QVERIFY(UpdateTestPlayers::registered(m_net, lan1, "h3", "1.2.5"));

        PellorUpdaterTest::serveFirmware(*m_host, "R1", "1.2.10", 300001, 900007);

        PellorUpdater* updater = PellorUpdater::instance();
        // Set up ahead of the check so that the signal cannot be missed.
        QSignalSpy available(updater, &PellorUpdater::updatesAvailable);
        QVERIFY(updater->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        QCOMPARE(available.first(), (QVariantList {false, true}));

        QPointer<PellorsUpdateDialog> dialog = new PellorsUpdateDialog(nullptr);
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QSignalSpy committed(updater, &PellorUpdater::updatesCommitted);
        dialog->setPollInterval(200);
        dialog->show();
        QVERIFY(updater->isDownloading());
        QLabel* status = dialog->findChild<QLabel*>("statusText");
        QVERIFY2(status->text().startsWith("Downloading firmware updates for your devices: "),
                 qPrintable(status->text()));
        QTRY_COMPARE_WITH_TIMEOUT(okButton(dialog)->text(), QString("Install"), 30000);
        QStringList paths = m_host->paths();
        QVERIFY(paths.contains("/files/R1/kernel") && paths.contains("/files/R1/rootfs"));

        okButton(dialog)->click();
        QVERIFY(dialog->isPolling());
        for (StandIn* p : players) {
            QVERIFY(!p->waitFor("update-begun", {}, 20000).isEmpty());
            // Each player reports its fetch of either file in an event of its own. The ok flag is
            // compared separately, so a failed fetch shows up as such and not as a timeout.
            for (const char* file : {"rootfs", "kernel"}) {
                const QJsonObject fetched = p->waitFor(
                    "update-fetched", [&](const QJsonObject& e) { return e.value("file") == file; },
                    30000);
                QCOMPARE(fetched.value("ok").toBool(), true);
            }
            QVERIFY(!p->waitFor("update-progress",
                                [](const QJsonObject& e) { return e.value("state") == 100; },
                                30000)
                         .isEmpty());
        }
        // The label changes only when neither player is still transferring, so this also waits for
        // the dialog's next poll after the last event.
        QTRY_COMPARE_WITH_TIMEOUT(okButton(dialog)->text(), QString("Restart\nPellors"), 20000);
        QVERIFY(dialog->findChild<QLabel*>("updateMsg")->isVisibleTo(dialog));
        QVERIFY(!dialog->isPolling());

        okButton(dialog)->click();
        // Counted without a wait: the commit and the closing must both happen within the click.
        QCOMPARE(committed.size(), 1);
        QCOMPARE(accepted.size(), 1);
        for (StandIn* p : players)
            QVERIFY(!p->waitFor("update-committed", {}, 20000).isEmpty());
        // The dialog deletes itself after closing, but only once the event loop runs, so the null
        // pointer is waited for.
        QTRY_VERIFY(dialog.isNull());
    }
};

ORVANE_GUI_TEST_MAIN(TestPellorsUpdateDialogNetns)
#include "tst_pellorsupdatedialog_netns.moc"
