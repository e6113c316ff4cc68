/*
 * Opens the preferences dialog on a temporary settings file, clicks its boxes and checks the
 * widgets, the stored file and the change notifications. Every test function and data row begins
 * with the file removed and Settings initialised again, after which store puts the starting values
 * in place before a dialog is built. Results are read by a separate Python process, so the checks
 * see what has really reached the file and not what Settings holds in memory.
 */
#include "TestMain.h"

#include "PreferencesDialog.h"
#include "Settings.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {

// Records what a setting's change notification delivers.
class PreferencesTestReceiver : public QObject
{
    Q_OBJECT
public:
    // Keeps every delivered value in order, so a test can check how often it was notified as well
    // as with what.
    QVariantList values;
public slots:
    void onChanged(QVariant value) { values << value; }
};

// A file that cannot be opened gives the same empty result as an empty file, so the before and
// after comparison also works when nothing has been stored.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// The preferences dialog on a settings file of the test's own: what each box
// shows and what each toggle stores, read back by Python's configparser.
class TestPreferencesDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    }

    // Qt Test calls this before each test function and each data row. The file has to go before
    // Settings is initialised, or values from the previous row would be loaded again.
    void init()
    {
        QFile::remove(iniPath());
        Settings::initWithIni(iniPath());
    }

    void form()
    {
        PreferencesDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Preferences"));
        QCOMPARE(dialog.size(), QSize(600, 500));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog.minimumSize(), QSize(600, 500));
        QCOMPARE(dialog.maximumSize(), QSize(600, 500));
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        // The dialog is not shown in this test, so isVisible would be false for every child.
        // isHidden is true only for widgets that were hidden explicitly.
        for (const char* hidden : {"housekeepingLabel", "systemHousekeepingCheckBox",
                 "systemHousekeepingTime", "appearanceLabel", "showTickerCheckBox"})
            QVERIFY2(dialog.findChild<QWidget*>(hidden)->isHidden(), hidden);
        QCOMPARE(label(dialog, "preferencesHeaderLabel"), QString("Preferences"));
        QCOMPARE(box(dialog, "dlnaCheckBox")->text(), QString("Enable access to media servers"));
        auto* close = dialog.findChild<QPushButton*>("closeButton");
        QCOMPARE(close->text(), QString("Close"));
        QCOMPARE(close->property("color").toString(), QString("lgray"));
        // The housekeeping time follows its box.
        auto* time = dialog.findChild<QTimeEdit*>("systemHousekeepingTime");
        // Both states are set in turn, so the check does not depend on how the box stood when the
        // dialog opened.
        box(dialog, "systemHousekeepingCheckBox")->setChecked(true);
        QVERIFY(time->isEnabled());
        box(dialog, "systemHousekeepingCheckBox")->setChecked(false);
        QVERIFY(!time->isEnabled());
    }

    void opening_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<bool>("dlna");
        QTest::addColumn<bool>("nonTwonkyShown");
        QTest::addColumn<bool>("nonTwonky");
        // The defaults: no automatic update check, media servers enabled, and servers other than
        // Twonky included.
        QTest::newRow("nothing stored") << QVariantMap() << false << true << true << true;
        // A stored 7 leaves the box unchecked just as 0 does; among these rows only 1 checks it.
        QTest::newRow("auto-update undecided")
            << QVariantMap {{"desktop/auto-update-check", 7}} << false << true << true << true;
        QTest::newRow("auto-update on")
            << QVariantMap {{"desktop/auto-update-check", 1}} << true << true << true << true;
        QTest::newRow("auto-update off")
            << QVariantMap {{"desktop/auto-update-check", 0}} << false << true << true << true;
        // With media servers off the non-Twonky box is hidden but keeps showing its own setting,
        // so it is still checked.
        QTest::newRow("media servers off")
            << QVariantMap {{"desktop/enable-dlna", false}} << false << false << false << true;
        // The box says the opposite of its setting: dlna-only-twonky true means unchecked.
        QTest::newRow("Twonky only")
            << QVariantMap {{"desktop/dlna-only-twonky", true}} << false << true << true << false;
    }

    // Each box shows its setting, and opening writes nothing.
    void opening()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, autoUpdate);
        QFETCH(bool, dlna);
        QFETCH(bool, nonTwonkyShown);
        QFETCH(bool, nonTwonky);
        store(stored);
        // Taken after the starting values are stored, so that any later difference comes from the
        // dialog.
        const QByteArray before = fileBytes(iniPath());

        // The dialog deletes itself when closed, so it must be on the heap, and the QPointer turns
        // null once it is gone.
        QPointer<PreferencesDialog> dialog = new PreferencesDialog(nullptr);
        dialog->show();
        QCOMPARE(box(*dialog, "autoUpdatesCheckbox")->isChecked(), autoUpdate);
        QCOMPARE(box(*dialog, "dlnaCheckBox")->isChecked(), dlna);
        QCOMPARE(!box(*dialog, "nonTwonkyCheckBox")->isHidden(), nonTwonkyShown);
        QCOMPARE(box(*dialog, "nonTwonkyCheckBox")->isChecked(), nonTwonky);

        // "Close" closes the page, and with it the dialog, which goes.
        dialog->findChild<QPushButton*>("closeButton")->click();
        // Polled, since the deletion may need the event loop. The file is compared only
        // afterwards, so a write made while closing would be caught as well.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(fileBytes(iniPath()), before);
    }

    void toggles_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("clicked");
        // The expected values are strings because readIni returns the text found in the file.
        QTest::addColumn<QVariantMap>("written");
        QTest::addColumn<bool>("nonTwonkyShown");
        QTest::addColumn<bool>("nonTwonky");
        QTest::addColumn<QVariantList>("twonkyNotified");

        // auto-update-check is an int setting: 1 and 0, never true or false.
        QTest::newRow("auto-update on") << QVariantMap() << "autoUpdatesCheckbox"
                                        << QVariantMap {{"desktop/auto-update-check", "1"}} << true
                                        << true << QVariantList();
        QTest::newRow("auto-update off")
            << QVariantMap {{"desktop/auto-update-check", 1}} << "autoUpdatesCheckbox"
            << QVariantMap {{"desktop/auto-update-check", "0"}} << true << true << QVariantList();
        // Turning media servers off also stores dlna-only-twonky as true, and hides and unchecks
        // the non-Twonky box. The receiver hears true twice here.
        QTest::newRow("media servers off")
            << QVariantMap() << "dlnaCheckBox"
            << QVariantMap {{"desktop/enable-dlna", "false"}, {"desktop/dlna-only-twonky", "true"}}
            << false << false << QVariantList {true, true};
        // The setting is already true and does not change, yet the receiver is still told once. A
        // notification therefore does not prove that the value is a new one.
        QTest::newRow("media servers off, Twonky only already")
            << QVariantMap {{"desktop/dlna-only-twonky", true}} << "dlnaCheckBox"
            << QVariantMap {{"desktop/enable-dlna", "false"}, {"desktop/dlna-only-twonky", "true"}}
            << false << false << QVariantList {true};
        // Turning media servers on shows the non-Twonky box again but leaves dlna-only-twonky as
        // it was, so the box stays unchecked and nobody is notified.
        QTest::newRow("media servers on again")
            << QVariantMap {{"desktop/enable-dlna", false}, {"desktop/dlna-only-twonky", true}}
            << "dlnaCheckBox"
            << QVariantMap {{"desktop/enable-dlna", "true"}, {"desktop/dlna-only-twonky", "true"}}
            << true << false << QVariantList();
        QTest::newRow("non-Twonky servers shown")
            << QVariantMap {{"desktop/dlna-only-twonky", true}} << "nonTwonkyCheckBox"
            << QVariantMap {{"desktop/dlna-only-twonky", "false"}} << true << true
            << QVariantList {false};
        QTest::newRow("non-Twonky servers hidden")
            << QVariantMap() << "nonTwonkyCheckBox"
            << QVariantMap {{"desktop/dlna-only-twonky", "true"}} << true << false
            << QVariantList {true};
    }

    // One click: what the file holds afterwards, the non-Twonky box, and
    // what a receiver connected to dlna-only-twonky heard.
    void toggles()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, clicked);
        QFETCH(QVariantMap, written);
        QFETCH(bool, nonTwonkyShown);
        QFETCH(bool, nonTwonky);
        QFETCH(QVariantList, twonkyNotified);
        // Stored before the receiver is connected, so the starting values do not count as
        // notifications.
        store(stored);
        PreferencesTestReceiver receiver;
        Settings::connectSettingChanged(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY,
            &receiver, SLOT(onChanged(QVariant)));

        PreferencesDialog dialog(nullptr);
        dialog.show();
        // A click flips whatever the box showed on opening, so the stored values decide the
        // direction: with 1 stored, the auto-update click writes 0.
        box(dialog, clicked)->click();
        // Only the keys listed in the row are looked up; other keys in the file are not checked.
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QCOMPARE(readIni(it.key()), it.value().toString());
        QCOMPARE(!box(dialog, "nonTwonkyCheckBox")->isHidden(), nonTwonkyShown);
        QCOMPARE(box(dialog, "nonTwonkyCheckBox")->isChecked(), nonTwonky);
        QCOMPARE(receiver.values, twonkyNotified);
    }

    // Two dialogs at once: each writes the moment its box is toggled.
    void twoDialogs()
    {
        PreferencesDialog first(nullptr);
        PreferencesDialog second(nullptr);
        first.show();
        second.show();
        box(first, "autoUpdatesCheckbox")->click();
        QCOMPARE(readIni("desktop/auto-update-check"), QString("1"));
        box(second, "dlnaCheckBox")->click();
        QCOMPARE(readIni("desktop/enable-dlna"), QString("false"));
        // The second dialog's box did not follow the first and is still unchecked, so this click
        // checks it and writes 1 again. The first dialog's box has been checked since its own
        // click, so the next click there writes 0.
        box(second, "autoUpdatesCheckbox")->click();
        QCOMPARE(readIni("desktop/auto-update-check"), QString("1"));
        box(first, "autoUpdatesCheckbox")->click();
        QCOMPARE(readIni("desktop/auto-update-check"), QString("0"));
    }

private:
    QString iniPath() const { return m_dir.filePath("preferences.ini"); }

    // Searches all descendants by object name and returns null when there is no match. The callers
    // use the result without a check, so the names must match those in the dialog.
    static QCheckBox* box(QWidget& dialog, const QString& name)
    {
        return dialog.findChild<QCheckBox*>(name);
    }
    static QString label(QWidget& dialog, const QString& name)
    {
        return dialog.findChild<QLabel*>(name)->text();
    }

    // Writes through Settings rather than into the file, so the values the dialog reads and those
    // on disk come from the same call. Keys have the form "section/key".
    static void store(const QVariantMap& values)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            Settings::setValue<QVariant>(Settings::Key(it.key()), it.value());
    }

    // The setting ("section/key") as Python's configparser reads the file;
    // "<none>" when it is absent.
    QString readIni(const QString& name) const
    {
        const OrvaneTest::ProcessResult result = OrvaneTest::run("python3",
            {"-c",
                "import configparser, sys\n"
                "c = configparser.ConfigParser()\n"
                "c.read(sys.argv[1])\n"
                "section, key = sys.argv[2].split('/')\n"
                "print(c.get(section, key, fallback='<none>'))\n",
                iniPath(), name});
        // print ends its output with a newline, which has to go before the text can equal an
        // expected value.
        return QString::fromUtf8(result.out).trimmed();
    }

    // The directory and the settings file in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

ORVANE_GUI_TEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
