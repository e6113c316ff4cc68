/*
 * Drives the firmware update dialog through download, install, commit, cancel and failure, reading
 * the outcome from its widgets, from the updater's signals, from the paths the host was asked for
 * and from the events the players report. A test publishes a feed with setFeed(), waits for the
 * check in checked(), and either lets the dialog start the download or finishes it beforehand with
 * downloaded(). Dialog and tests share one updater instance, and the host and the two players live
 * for the whole run, so init() puts them back to a known state before each test.
 */
#include "TestMain.h"

#include "LocalPellor.h"
#include "LogCapture.h"
#include "PellorUpdaterTestSupport.h"
#include "UpdateHostStandIn.h"
#include "UpdatePrompterRecorder.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PellorUpdater.h"
#include "client/updates/PellorsUpdateDialog.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "util/Settings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using PellorUpdaterTest::Item;

// The firmware update dialog with the real manager, the update host
// stand-in serving the feed and files, and two stand-in players of one
// older R1 firmware on 127.0.0.1.
class TestPellorsUpdateDialog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<LocalPellor> m_p1;
    std::unique_ptr<LocalPellor> m_p2;
    // Set once both players have been seen as registered. The players outlive the single tests, so
    // later runs of init() skip that wait.
    bool m_registered = false;

    // Asked for anew on each use, since init() restarts the instance between tests and a stored
    // pointer could outlive it.
    static PellorUpdater* updater() { return PellorUpdater::instance(); }
    QList<LocalPellor*> players() const { return {m_p1.get(), m_p2.get()}; }

    // The R1 1.2.10 feed. Its rootfs is served from /files/ unless another
    // path of the host is given (a missing file answers 404, /hold/ stalls).
    void setFeed(const QString& rootfsPath = QString(), int kernelSize = 300001,
                 int rootfsSize = 700001)
    {
        // The kernel is put on the host on each call, the rootfs only at its default path. With
        // another path the item still carries rootfsSize bytes for the feed, while the host's
        // answer for that path is left to the test.
        const QString files = m_host->base() + "/files/R1/";
        Item item {"1.2.10", files + "kernel", QByteArray(kernelSize, 'k'),
                   rootfsPath.isEmpty() ? files + "rootfs" : m_host->base() + rootfsPath,
                   QByteArray(rootfsSize, 'r')};
        m_host->putFile(QUrl(item.kernelUrl).path(), item.kernel);
        if (rootfsPath.isEmpty())
            m_host->putFile(QUrl(item.rootfsUrl).path(), item.rootfs);
        m_host->set("/updates/R1/appcast.xml", PellorUpdaterTest::feed({item}));
    }
    void checked()
    {
        // The spy has to exist before the check starts, or an early signal would be missed. Only
        // the first emission is compared, and it must carry exactly false, true.
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        QCOMPARE(available.first(), (QVariantList {false, true}));
    }
    // Leaves the updater with the firmware already fetched, so that a dialog created afterwards
    // can begin to install with accept() at once.
    void downloaded()
    {
        setFeed();
        checked();
        QSignalSpy ready(updater(), &PellorUpdater::readyToUpdate);
        updater()->downloadUpdates();
        QVERIFY(ready.wait(30000));
    }

    // Yields null when the box has no Ok button, as after setFirstRun(), so the first-run tests
    // look at the box itself instead.
    static QPushButton* okButton(PellorsUpdateDialog* d)
    {
        return d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    static QString statusText(PellorsUpdateDialog* d)
    {
        return d->findChild<QLabel*>("statusText")->text();
    }
    static QListWidget* list(PellorsUpdateDialog* d)
    {
        return d->findChild<QListWidget*>("pellorsList");
    }
    // A missing row reads as an empty string, which lets tests wait for a row with isEmpty()
    // instead of handling a null item.
    static QString rowText(PellorsUpdateDialog* d, const LocalPellor& p)
    {
        QListWidgetItem* item = d->itemForNode(QUuid(p.uuid()));
        return item ? item->text() : QString();
    }
    // Needs a player that is registered already: the node is used without a null check. init()
    // sees to that for the two shared players.
    static QString nameOf(const LocalPellor& p)
    {
        return NodeFactory::instance()->getNode(QUuid(p.uuid()))->name();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 5000);
        m_p1.reset(new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.5"}));
        m_p2.reset(new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.5"}));
        for (LocalPellor* p : players())
            QVERIFY(p->isReady());
    }

    // The updater is restarted while the players and the host still exist. The players go next and
    // the host, which served them, last.
    void cleanupTestCase()
    {
        PellorUpdater::restartInstanceForTest();
        m_p1.reset();
        m_p2.reset();
        m_host.reset();
    }

    void init()
    {
        PellorUpdater::restartInstanceForTest();
        // Deletes what earlier tests left to deleteLater(), such as a closed dialog, before the
        // new test starts. Deferred deletions are not otherwise sure to have run by now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Together with removing the update folder below, this keeps a test from finding firmware
        // that an earlier one downloaded; the download tests rely on starting without it.
        Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES,
                                       QByteArray());
        m_host->reset();
        QDir(PEUpdateTest::updateFolder()).removeRecursively();
        for (LocalPellor* p : players()) {
            // Losing a shared player makes the remaining tests skip here instead of each failing
            // on its own timeouts.
            if (!m_p1->isReady() || !m_p2->isReady())
                QSKIP("a player stand-in is gone");
            // The players keep running across tests, so an empty script replaces the states that
            // the previous test gave them.
            QVERIFY(p->commandDone("update-states []"));
            p->clear();
        }
        if (!m_registered) {
            QVERIFY(UpdateTestPlayers::registered(*m_p1, "1.2.5"));
            QVERIFY(UpdateTestPlayers::registered(*m_p2, "1.2.5"));
            m_registered = true;
        }
    }

    void formatKBytes_data()
    {
        QTest::addColumn<int>("kb");
        QTest::addColumn<QString>("text");
        // The values sit on both sides of the unit change: 1023 is still given in Kb and 1024 is
        // the first in Mb.
        QTest::newRow("zero") << 0 << "0Kb";
        QTest::newRow("under a MB") << 1023 << "1023Kb";
        QTest::newRow("one MB") << 1024 << "1Mb";
        // 5000 / 1024 is about 4.88; the fraction is dropped, not rounded up to 5.
        QTest::newRow("whole MB only") << 5000 << "4Mb";
    }
    void formatKBytes()
    {
        QFETCH(int, kb);
        QFETCH(QString, text);
        QCOMPARE(PellorsUpdateDialog::formatKBytes(kb), text);
    }

    // Download on opening, install, restart: both players committed.
    void wholeRun()
    {
        setFeed();
        checked();
        // Closing deletes this dialog, so it lives on the heap and the QPointer turns null when it
        // is gone. The last check of the test depends on that.
        QPointer<PellorsUpdateDialog> dialog = new PellorsUpdateDialog(nullptr);
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QSignalSpy committed(updater(), &PellorUpdater::updatesCommitted);
        dialog->setPollInterval(100);
        dialog->show();
        // Opening started the download: no click.
        QVERIFY(updater()->isDownloading());
        QVERIFY2(statusText(dialog).startsWith("Downloading firmware updates for your devices: "),
                 qPrintable(statusText(dialog)));
        QCOMPARE(okButton(dialog)->text(), QString("Downloading"));
        QVERIFY(!okButton(dialog)->isEnabled());
        QVERIFY(dialog->findChild<QProgressBar*>("downloadProgress")->isVisibleTo(dialog));
        // The Ok button's label follows the stage of the update: Downloading, Install, Installing,
        // then Restart Pellors. Waiting for the label is therefore waiting for the stage.
        QTRY_COMPARE_WITH_TIMEOUT(okButton(dialog)->text(), QString("Install"), 30000);
        QVERIFY(okButton(dialog)->isEnabled());
        QCOMPARE(statusText(dialog),
                 QString("Updates are ready to install, click 'Install' to begin."));
        // The requests show that the files really came from the host and not from an earlier
        // download.
        QVERIFY(m_host->paths().contains("/files/R1/kernel"));
        QVERIFY(m_host->paths().contains("/files/R1/rootfs"));

        okButton(dialog)->click();
        // Checked without returning to the event loop, so the click itself must start the polling.
        QVERIFY(dialog->isPolling());
        QCOMPARE(okButton(dialog)->text(), QString("Installing"));
        for (LocalPellor* p : players()) {
            QVERIFY(!p->waitFor("update-begun", {}, 20000).isEmpty());
            // State 2 is the running transfer and 100 the finished one, the same codes that
            // rows_data() maps to row texts.
            QVERIFY(!p->waitFor("update-progress",
                                [](const QJsonObject& e) { return e.value("state") == 2; }, 30000)
                         .isEmpty());
            QVERIFY(!p->waitFor("update-progress",
                                [](const QJsonObject& e) { return e.value("state") == 100; },
                                30000)
                         .isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(okButton(dialog)->text(), QString("Restart\nPellors"), 20000);
        QVERIFY(okButton(dialog)->isEnabled());
        QVERIFY(dialog->findChild<QLabel*>("updateMsg")->isVisibleTo(dialog));
        QVERIFY(!dialog->isPolling());
        QCOMPARE(list(dialog)->count(), 2);

        // The second click commits. Both signals are counted directly afterwards with no wait, so
        // they must be emitted before click() returns.
        okButton(dialog)->click();
        QCOMPARE(committed.size(), 1);
        QCOMPARE(accepted.size(), 1);
        for (LocalPellor* p : players())
            QVERIFY(!p->waitFor("update-committed", {}, 20000).isEmpty());
        // Deletion on close is deferred to the event loop, hence a wait and not a plain check.
        QTRY_VERIFY(dialog.isNull());
    }

    // The row of a player answering a scripted state while the other is
    // still transferring (so nothing can be committed).
    void rows_data()
    {
        // The states column is a JSON list of answers, each [state, message, percent]. A %1 in the
        // row column is replaced by the player's name in rows().
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("row");
        QTest::newRow("0") << R"([[0, "", 0]])" << "%1 - Waiting to update to 1.2.10";
        QTest::newRow("1") << R"([[1, "", 0]])" << "Starting update...";
        QTest::newRow("2") << R"([[2, "", 37]])" << "%1 - Transferring updates 37%";
        QTest::newRow("100") << R"([[100, "", 100]])"
                             << "%1 - updates transferred to Pellor. Waiting to finish";
        // These four codes share one failure text, whereas -13, although negative too, is expected
        // as a bad update state.
        for (int failed : {-10, -11, -12, -15})
            QTest::newRow(qPrintable(QString::number(failed)))
                << QString(R"([[%1, "failed", 0]])").arg(failed)
                << "%1 - transfer and verification of updates failed";
        QTest::newRow("-13") << R"([[-13, "", 0]])" << "%1: bad update state:-13";
        QTest::newRow("7") << R"([[7, "", 0]])" << "%1: bad update state:7";
        // An answer without its third element is still accepted and counts as 0 percent;
        // malformedStatus() has the answers that are refused.
        QTest::newRow("missing percent") << R"([[2, ""]])" << "%1 - Transferring updates 0%";
    }
    void rows()
    {
        QFETCH(QString, states);
        QFETCH(QString, row);
        downloaded();
        QVERIFY(m_p1->commandDone("update-states " + states));
        QVERIFY(m_p2->commandDone(R"(update-states [[2, "", 10]])"));
        PellorsUpdateDialog dialog(nullptr);
        // The dialog is on the stack here, so Qt must not delete it when it closes.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.setPollInterval(100);
        // The dialog is never shown: with the firmware downloaded beforehand, accept() alone
        // starts the installation.
        dialog.accept();
        QVERIFY(dialog.isPolling());
        // QString::arg() prints a warning when the text has no place marker, as with "Starting
        // update...", so it is called only where there is one.
        const QString expected = row.contains("%1") ? row.arg(nameOf(*m_p1)) : row;
        QTRY_COMPARE_WITH_TIMEOUT(rowText(&dialog, *m_p1), expected, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rowText(&dialog, *m_p2),
                                  QString("%1 - Transferring updates 10%").arg(nameOf(*m_p2)),
                                  20000);
        // Nothing to commit: polling goes on, Ok is not "Restart".
        QVERIFY(dialog.isPolling());
        QCOMPARE(okButton(&dialog)->text(), QString("Installing"));
        // Created after both rows have appeared, so the signal it waits for comes from a later
        // poll and proves that polling continues.
        QSignalSpy polled(&dialog, &PellorsUpdateDialog::guiNeedsUpdating);
        QVERIFY(polled.wait(5000));
        updater()->abortUpdates();
    }

    // A download whose sizes add up to less than 1 KB: a busy bar, 0%.
    void totalUnderOneKByte()
    {
        // The two files make 20 bytes, and 20 / 1024 is 0 in whole Kb. The held rootfs keeps the
        // download from finishing before the checks below.
        setFeed("/hold/10/5/R1/rootfs", 10, 10);
        checked();
        PellorsUpdateDialog dialog(nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        // No show() was needed: constructing the dialog is enough to start the download.
        QVERIFY(updater()->isDownloading());
        QCOMPARE(statusText(&dialog),
                 QString("Downloading firmware updates for your devices: 0% done. (0Kb of 0Kb)"));
        QProgressBar* bar = dialog.findChild<QProgressBar*>("downloadProgress");
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, which also
        // avoids a percentage of a zero total.
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        updater()->cancelDownload();
    }

    // Cancel while downloading: No keeps dialog and transfer, Yes cancels
    // the download and closes.
    void cancelWhileDownloading()
    {
        UpdatePrompterRecorder prompter;
        setFeed("/hold/700001/1000/R1/rootfs");
        checked();
        QPointer<PellorsUpdateDialog> dialog = new PellorsUpdateDialog(nullptr);
        dialog->show();
        QVERIFY(updater()->isDownloading());
        // The rootfs transfer is under way (held by the host).
        QTRY_VERIFY_WITH_TIMEOUT(m_host->paths().contains("/hold/700001/1000/R1/rootfs"), 30000);
        prompter.answers = {QMessageBox::No};
        // Must be set up before the key press. It is a check as well, because QTest fails the test
        // if the announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, "PellorsUpdateDialog: rejected while updates applying");
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(prompter.questions,
                 QStringList {"Cancel updating: This will abandon the update process"});
        // Runs a deletion that might already be queued, so that the dialog found alive below has
        // truly been kept and is not just waiting to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(updater()->isDownloading());

        prompter.answers = {QMessageBox::Yes};
        QTest::ignoreMessage(QtWarningMsg, "PellorsUpdateDialog: rejected while updates applying");
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(prompter.questions.size(), 2);
        QVERIFY(!updater()->isDownloading());
        QTRY_VERIFY(dialog.isNull());
        // The updater no longer downloading is only the client's view; the host must also see the
        // held connection closed.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->closed().contains("/hold/700001/1000/R1/rootfs"), 30000);
    }

    // Cancel while installing: Yes aborts the update on both players.
    void cancelWhileInstalling()
    {
        UpdatePrompterRecorder prompter;
        downloaded();
        // Holding both players at 10 percent keeps the installation from finishing before the
        // dialog is rejected.
        for (LocalPellor* p : players())
            QVERIFY(p->commandDone(R"(update-states [[2, "", 10]])"));
        QPointer<PellorsUpdateDialog> dialog = new PellorsUpdateDialog(nullptr);
        dialog->accept();
        QVERIFY(updater()->applyingUpdates());
        prompter.answers = {QMessageBox::Yes};
        QTest::ignoreMessage(QtWarningMsg, "PellorsUpdateDialog: rejected while updates applying");
        dialog->reject();
        QCOMPARE(prompter.questions.size(), 1);
        for (LocalPellor* p : players())
            QVERIFY(!p->waitFor("update-aborted", {}, 20000).isEmpty());
        QTRY_VERIFY(dialog.isNull());
    }

    // A firmware file answering 404: "Update failure", the dialog closes.
    void downloadFailure()
    {
        UpdatePrompterRecorder prompter;
        // setFeed() puts no rootfs on the host when it is given a path, so this 404 answer stays
        // in place.
        m_host->set("/files/R1/missing-rootfs", "STATUS 404 Not found.");
        setFeed("/files/R1/missing-rootfs");
        checked();
        QPointer<PellorsUpdateDialog> dialog = new PellorsUpdateDialog(nullptr);
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        QSignalSpy needsUpdating(dialog.data(), &PellorsUpdateDialog::guiNeedsUpdating);
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(prompter.warnings.size(), 1, 30000);
        QCOMPARE(prompter.warnings.first(),
                 QString("Update failure: Unable to download firmware updates at this time. "
                         "Please check your network connection settings, or try again later."));
        // The dialog rejects itself once, and without the question that a cancel by the user
        // brings up.
        QCOMPARE(rejected.size(), 1);
        QVERIFY(needsUpdating.size() >= 1);
        QVERIFY(prompter.questions.isEmpty());
        QTRY_VERIFY(dialog.isNull());
    }

    // An answer that is not [state, message, ...] with a numeric state
    // leaves the row as it was.
    void malformedStatus_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("one element") << "[5]";
        QTest::newRow("text state") << R"(["2", "", 50])";
    }
    void malformedStatus()
    {
        QFETCH(QString, answer);
        downloaded();
        // The script holds two answers: the first gives the 40 percent row, the second is the
        // malformed one for the reload below.
        QVERIFY(m_p1->commandDone(QString(R"(update-states [[2, "", 40], %1])").arg(answer)));
        PellorsUpdateDialog dialog(nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        const QString row = QString("%1 - Transferring updates 40%").arg(nameOf(*m_p1));
        QTRY_COMPARE_WITH_TIMEOUT(rowText(&dialog, *m_p1), row, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rowText(&dialog, *m_p2).isEmpty(), 20000);
        LogCapture log;
        // accept() is not called in this test, so the second round of answers is requested by
        // hand. Both rows were awaited first, so that the valid answers are in before it.
        QMetaObject::invokeMethod(&dialog, "reloadList");
        QTRY_VERIFY_WITH_TIMEOUT(
            log.warnings().join('\n').contains("ignoring malformed update status"), 20000);
        QCOMPARE(rowText(&dialog, *m_p1), row);
        QCOMPARE(list(&dialog)->count(), 2);
    }

    // A player gone mid-install: the list empties, the others' rows come
    // back with the next replies once the manager has dropped it.
    void playerVanishes()
    {
        // A third player is used because killing a shared one would make init() skip the later
        // tests. It is registered before the check so that the update includes it.
        LocalPellor gone({"--hardware-version", "R1", "--software-version", "1.2.5"});
        QVERIFY(gone.isReady());
        QVERIFY(UpdateTestPlayers::registered(gone, "1.2.5"));
        downloaded();
        for (LocalPellor* p : {m_p1.get(), m_p2.get(), &gone})
            QVERIFY(p->commandDone(R"(update-states [[2, "", 10]])"));
        PellorsUpdateDialog dialog(nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.setPollInterval(100);
        dialog.accept();
        QTRY_COMPARE_WITH_TIMEOUT(list(&dialog)->count(), 3, 20000);
        // Clearing a list widget resets its model. The spy catches this even if the rows return
        // before the count could be seen at 0.
        QSignalSpy cleared(list(&dialog)->model(), &QAbstractItemModel::modelReset);
        LogCapture log;
        const QString warning = QString("reloadList node \"%1\" has vanished, will clear list")
                                    .arg(QUuid(gone.uuid()).toString());
        gone.kill();
        QTRY_VERIFY_WITH_TIMEOUT(log.warnings().contains(warning), 20000);
        QVERIFY(cleared.size() >= 1);
        // The row count means something only after the updater has dropped the player; until then
        // the list may be emptied again.
        QTRY_VERIFY_WITH_TIMEOUT(!updater()->devicesToUpdate().contains(QUuid(gone.uuid())), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(list(&dialog)->count(), 2, 20000);
        QVERIFY(!rowText(&dialog, *m_p1).isEmpty());
        QVERIFY(!rowText(&dialog, *m_p2).isEmpty());
        updater()->abortUpdates();
    }

    // The wizard's page: no buttons, driven through accept(); a commit
    // empties the list and the page stays, as it does on a failed download.
    void firstRun()
    {
        downloaded();
        QPointer<PellorsUpdateDialog> page = new PellorsUpdateDialog(nullptr);
        page->setPollInterval(100);
        QSignalSpy needsUpdating(page.data(), &PellorsUpdateDialog::guiNeedsUpdating);
        QTest::ignoreMessage(QtWarningMsg,
            "PellorsUpdateDialog::setFirstRun: no discovery, new players will not show");
        page->setFirstRun();
        QDialogButtonBox* box = page->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(box->buttons().isEmpty());
        QVERIFY(needsUpdating.size() >= 1);
        page->accept();
        QVERIFY(box->buttons().isEmpty());
        // There is no Ok button whose label could be watched, so the visible message is the sign
        // that both players are done.
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QLabel*>("updateMsg")->isVisibleTo(page), 30000);
        QVERIFY(!page->isPolling());
        // Polling has emitted this signal as well, so the count is taken just before the commit
        // and must have grown when accept() returns.
        const int replies = needsUpdating.size();
        page->accept();
        QVERIFY(needsUpdating.size() > replies);
        // Emptied by the commit (a reply still on its way may add a row later).
        QCOMPARE(list(page)->count(), 0);
        for (LocalPellor* p : players())
            QVERIFY(!p->waitFor("update-committed", {}, 20000).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page);
        // The page did not close and so did not delete itself; the test has to.
        delete page;
    }
    void firstRunDownloadFailure()
    {
        UpdatePrompterRecorder prompter;
        m_host->set("/files/R1/missing-rootfs", "STATUS 404 Not found.");
        setFeed("/files/R1/missing-rootfs");
        checked();
        QPointer<PellorsUpdateDialog> page = new PellorsUpdateDialog(nullptr);
        QTest::ignoreMessage(QtWarningMsg,
            "PellorsUpdateDialog::setFirstRun: no discovery, new players will not show");
        // The constructor has already started the download, but its failure is reported through
        // the event loop, so the page is in first-run mode by the time the warning appears.
        page->setFirstRun();
        QTRY_COMPARE_WITH_TIMEOUT(prompter.warnings.size(), 1, 30000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page);
        QVERIFY(page->findChild<QDialogButtonBox*>("buttonBox")->buttons().isEmpty());
        delete page;
    }
};

ORVANE_GUI_TEST_MAIN(TestPellorsUpdateDialog)
#include "tst_pellorsupdatedialog.moc"
