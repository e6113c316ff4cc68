#include "TestMain.h"

#include "AdminDialogTestSupport.h"
#include "LocalPellor.h"
#include "LocalSourceControl.h"
#include "LocalSourceTestSupport.h"
#include "PellorUpdaterTestSupport.h"
#include "PellorsUpdateDialog.h"
#include "RecordingNode.h"
#include "UpdateHostStandIn.h"
#include "UpdateTestPlayers.h"

#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

using namespace AdminDialogTest;

namespace {

// The settings file as Python's configparser reads it: "section/key" to
// the value's text.
QVariantMap adminStoredSettings()
{
    // A separate process sees only what has reached the disk, so a value held just in memory would
    // not pass. Setting optionxform to str keeps the case of the keys, which configparser would
    // otherwise lower.
    QProcess python;
    python.start("python3", {"-c", R"(
import configparser, json, sys
parser = configparser.RawConfigParser()
parser.optionxform = str
parser.read(sys.argv[1])
print(json.dumps({s + "/" + k: v for s in parser.sections() for k, v in parser.items(s)}))
)",
                             Settings::settingsPath()});
    // A failed or late run yields a map with the single key "error", so the caller's comparison
    // fails instead of seeing an empty file.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {{"error", QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().toVariantMap();
}

// The keys whose stored text differs between two reads.
QStringList adminChangedKeys(const QVariantMap& before, const QVariantMap& after)
{
    QStringList changed;
    // Keys of both reads are joined, so an added or removed key counts as changed: {a: 1} against
    // {a: 1, b: 2} gives {b}. Sorting lets callers compare with a fixed list.
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (before.value(key) != after.value(key))
            changed << key;
    changed.sort();
    return changed;
}

// Stores the value, or drops the key for an invalid one (its default then
// holds).
void adminStore(const Settings::Key& key, const QVariant& value)
{
    if (value.isValid()) {
        Settings::setValueForKey(key, value);
        return;
    }
    QSettings file(Settings::settingsPath(), QSettings::IniFormat);
    file.remove(key.name());
    // Writes the removal out now, before the dialog is built or Python reads the file.
    file.sync();
}

QString adminUpdateLabel(AdminDialog& dialog)
{
    // Called by name and, within one thread, run before invokeMethod() returns, so the label is
    // current without waiting for the dialog's own refresh.
    QMetaObject::invokeMethod(&dialog, "updateUi");
    return widget<QLabel>(dialog, "updateLabel")->text();
}

}

// The administration dialog offscreen without players on the network: the
// settings it shows and stores, the firmware update state from the real
// manager (update host stand-in and a stand-in player of older firmware on
// 127.0.0.1) and the desktop source on this computer (a stand-in program).
class TestAdminDialog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<LocalPellor> m_player;

    const Settings::Key m_staging = Settings::SECTION_DESKTOP + Settings::USE_STAGING;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 10000);
        // Must be older than the 1.2.10 that staging() serves. The parts compare as numbers, 5
        // before 10; as plain text the order would be the reverse.
        m_player.reset(new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.5"}));
        QVERIFY(m_player->isReady());
        QVERIFY(UpdateTestPlayers::registered(*m_player, "1.2.5"));
    }

    void cleanupTestCase()
    {
        // The updater is a singleton that outlives the tests, so it is restarted while the player
        // and the host still exist.
        PellorUpdater::restartInstanceForTest();
        m_player.reset();
        m_host.reset();
        // The provider holds the recording node of localSource(), and the program path lies in the
        // temporary directory; neither may remain set.
        LocalSourceControl::setNodeProvider({});
        LocalSourceControl::setProgram(QString());
    }

    // The slider shows the stored volume × 100 rounded.
    void volumeShown_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        // An invalid value makes adminStore() drop the key, so this row shows the default of 0.1.
        QTest::newRow("default") << QVariant() << 10;
        // These values need rounding: 0.29 × 100 is 28.999999999999996 in a double, which would be
        // cut to 28. The next two fall just below 57 and 58 in the same way.
        QTest::newRow("0.29") << QVariant(0.29) << 29;
        QTest::newRow("0.57") << QVariant(0.57) << 57;
        QTest::newRow("0.58") << QVariant(0.58) << 58;
    }

    void volumeShown()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        const Settings::Key volume = Settings::SECTION_DESKTOP + Settings::STARTUP_VOLUME;
        adminStore(volume, stored);
        AdminDialog dialog;
        QSlider* slider = widget<QSlider>(dialog, "initialPellorVolume");
        QCOMPARE(slider->value(), shown);
        // Released where it stands, the stored volume stays what it was.
        emit slider->sliderReleased();
        // Showing a value and releasing the slider must not shift it: 29 / 100.0 gives 0.29 again.
        QCOMPARE(Settings::getValue<double>(volume), shown / 100.0);
    }

    // Opening stores only the staging flag and a true filter-hidef again.
    void openingWrites_data()
    {
        QTest::addColumn<QVariant>("filter");
        QTest::addColumn<QStringList>("written");
        // A missing filter key counts as true and is written out; a stored false is left alone.
        QTest::newRow("filter by default") << QVariant() << QStringList {"desktop/use-staging", "development/filter-hidef"};
        QTest::newRow("filter off") << QVariant(false) << QStringList {"desktop/use-staging"};
    }

    void openingWrites()
    {
        QFETCH(QVariant, filter);
        QFETCH(QStringList, written);
        adminStore(Settings::SECTION_DEVELOPMENT + Settings::FILTER_HIDEF, filter);
        // Without the key in the file, the "false" written on opening shows up as a change. The
        // first read has to follow both stores and precede the dialog.
        adminStore(m_staging, QVariant());
        const QVariantMap before = adminStoredSettings();
        {
            AdminDialog dialog;
            const QVariantMap after = adminStoredSettings();
            QCOMPARE(adminChangedKeys(before, after), written);
            // Python hands back text, so the comparison is with the string and not with a bool.
            QCOMPARE(after.value("desktop/use-staging"), QVariant("false"));
            if (written.size() == 2)
                QCOMPARE(after.value("development/filter-hidef"), QVariant("true"));
            // Two written keys stand for the row in which the filter is on.
            QCOMPARE(widget<QCheckBox>(dialog, "filterHidef")->isChecked(), written.size() == 2);
        }
    }

    // Each check box shows and stores its key.
    void checkBoxes_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("key");
        QTest::newRow("party mode") << "enablePartyMode" << "desktop/enable-party-mode";
        QTest::newRow("we7") << "we7Support" << "app-general/enable-we7";
        QTest::newRow("hi-def filter") << "filterHidef" << "development/filter-hidef";
    }

    void checkBoxes()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, key);
        // Starting from true makes the first click a real change. The file is read while the
        // dialog is open, so storing may not wait for it to close.
        Settings::setValueForKey(Settings::Key(key), true);
        AdminDialog dialog;
        QCheckBox* box = widget<QCheckBox>(dialog, qPrintable(boxName));
        QVERIFY(box->isChecked());
        box->setChecked(false);
        QCOMPARE(adminStoredSettings().value(key), QVariant("false"));
        box->setChecked(true);
        QCOMPARE(adminStoredSettings().value(key), QVariant("true"));
    }

    // Stored staging: opening drops the pending updates and checks the
    // staging feed; Close turns staging off and checks the usual feed.
    void staging()
    {
        PellorUpdaterTest::serveFirmware(*m_host, "R1", "1.2.10", 3001, 9007);
        PellorUpdater* updater = PellorUpdater::instance();
        {
            QSignalSpy available(updater, &PellorUpdater::updatesAvailable);
            // The spy exists before the check starts, so a quick answer is not missed.
            QVERIFY(updater->checkForUpdates(false));
            QVERIFY(available.wait(20000));
        }
        // Makes sure there is something to drop; otherwise the check after opening the dialog
        // would prove nothing.
        QVERIFY(updater->updatesToDownload());

        Settings::setValue<bool>(m_staging, true);
        // Requests before this point are left out through mid(from), since the first check has
        // already asked the host for a feed.
        const int from = m_host->paths().size();
        QPointer<AdminDialog> dialog = new AdminDialog;
        // Tested straight after construction, with no event loop in between: the constructor
        // itself drops the updates.
        QVERIFY(!updater->updatesToDownload());
        QCheckBox* box = widget<QCheckBox>(*dialog, "useStagingForUpdates");
        QVERIFY(box->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(m_host->paths().mid(from).contains("/staging/R1/appcast.xml"), 20000);
        QCOMPARE(adminStoredSettings().value("desktop/use-staging"), QVariant("true"));

        // Counted again before Close, so that only a request made by closing satisfies the wait
        // for the usual feed.
        const int closedFrom = m_host->paths().size();
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!box->isChecked());
        QCOMPARE(adminStoredSettings().value("desktop/use-staging"), QVariant("false"));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->paths().mid(closedFrom).contains("/updates/R1/appcast.xml"), 20000);
        // The usual feed offers the firmware again, and updateState() starts from this state.
        QTRY_VERIFY_WITH_TIMEOUT(updater->updatesToDownload(), 20000);
        delete dialog;
    }

    // The update label follows the manager; "Apply updates" ends the
    // dialog accepted and opens the firmware update dialog.
    void updateState()
    {
        PellorUpdater* updater = PellorUpdater::instance();
        // Relies on staging(), which runs earlier in declaration order and is the one test that
        // serves firmware.
        QTRY_VERIFY_WITH_TIMEOUT(updater->updatesToDownload(), 20000);
        AdminDialog dialog;
        QPushButton* apply = button(dialog, "updatePellors");
        QCOMPARE(adminUpdateLabel(dialog), QString("Download and apply updates"));
        QVERIFY(apply->isEnabled());

        QSignalSpy ready(updater, &PellorUpdater::readyToUpdate);
        updater->downloadUpdates();
        QVERIFY(ready.wait(30000));
        QCOMPARE(adminUpdateLabel(dialog), QString("Click to apply updates to your pellors."));
        QVERIFY(apply->isEnabled());

        apply->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QPointer<PellorsUpdateDialog> firmware;
        // The firmware dialog has no parent to search from, so it is looked for among the
        // top-level windows. Being parentless, it is not deleted along with the administration
        // dialog.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<PellorsUpdateDialog*>(top))
                firmware = candidate;
        QVERIFY(firmware);
        QVERIFY(firmware->isVisible());
        QVERIFY(!firmware->parent());
        firmware->close();
        // The closed dialog deletes itself, which may need the event loop, hence the wait for the
        // guarded pointer to turn null.
        QTRY_VERIFY(firmware.isNull());

        updater->startUpdates();
        QVERIFY(updater->applyingUpdates());
        QCOMPARE(adminUpdateLabel(dialog), QString("Updates in progress."));
        QVERIFY(!apply->isEnabled());
        // Stops and empties the updater, so the label reaches its last state and nothing stays
        // pending for later tests.
        updater->abortUpdates();
        updater->clear();
        QCOMPARE(adminUpdateLabel(dialog), QString("No updates available at the moment."));
        QVERIFY(!apply->isEnabled());
    }

    // Start and stop of a stand-in source program; the box follows at the
    // next refresh. A start that fails warns once.
    void localSource()
    {
        const QString program = m_dir.filePath("OrvaneSource");
        QVERIFY(LocalSourceTest::writeFile(program,
            "#!/usr/bin/python3\nimport time\nwhile True:\n    time.sleep(1)\n", true));
        LocalSourceControl::setProgram(program);
        QList<RecordingNode::Call> calls;
        QElapsedTimer clock;
        clock.start();
        QSharedPointer<RecordingNode> node(new RecordingNode("source", &calls, &clock));
        node->answer("shutdown", QVariant());
        // The source is known while the recorded program runs.
        LocalSourceControl::setNodeProvider([node]() -> QSharedPointer<Node> {
            // The lookup depends on the process itself, so the dialog sees the source appear and
            // vanish with the script, although the node only records calls.
            const qint64 pid = LocalSourceTest::recordedPid();
            return pid > 0 && LocalSourceTest::isRunning(pid) ? node : QSharedPointer<Node>();
        });

        ConfirmationPieces pieces;
        AdminDialog dialog;
        // A short interval, since the button text changes back only at a refresh.
        dialog.setRefreshInterval(100);
        QPushButton* startStop = button(dialog, "startStopLocalSource");
        QLabel* info = widget<QLabel>(dialog, "localSourceInfo");
        QCOMPARE(startStop->text(), QString("Start service"));
        QVERIFY(info->text().startsWith("The Orvane service is not running on your computer."));

        startStop->click();
        // Read before the event loop runs: the click itself must disable the button, so a second
        // start cannot be requested meanwhile.
        QCOMPARE(startStop->text(), QString("Starting..."));
        QVERIFY(!startStop->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QString("Stop service"), 20000);
        QVERIFY(startStop->isEnabled());
        QVERIFY(info->text().startsWith("The Orvane service is installed and running on your computer."));
        QVERIFY(pieces.warnings.isEmpty());
        // Remembered while the program runs, so that after the stop this very process can be
        // checked.
        const qint64 pid = LocalSourceTest::recordedPid();

        // The script just sleeps and cannot hear the recorded "shutdown", so its end shows that
        // the control stops the process as well.
        startStop->click();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, QString("shutdown"));
        QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QString("Start service"), 20000);
        QVERIFY(!LocalSourceTest::isRunning(pid));

        LocalSourceControl::setProgram(m_dir.filePath("missing"));
        startStop->click();
        QCOMPARE(pieces.warnings,
                 (QList<QStringList> {{"Failed to start music source", "Unable to start the Orvane source"}}));
        QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QString("Start service"), 20000);
        QVERIFY(startStop->isEnabled());
        // Counted again after further refreshes: the failed start must not be reported a second
        // time.
        QCOMPARE(pieces.warnings.size(), 1);
    }
};

ORVANE_GUI_TEST_MAIN(TestAdminDialog)
#include "tst_admindialog.moc"
