/*
 * Drives a library row widget offscreen against a scripted item and checks what the row shows and
 * what it asks of the item. Most tests build a ScriptedMusicLibrary, set its fields, attach it
 * with setLibrary() and then look up the row's child widgets by object name. Changes made to the
 * item afterwards reach the row through the item's changed() signal or another setLibrary() call.
 * Message boxes are replaced through the ShellPieces instance, so the test on manual
 * synchronisation can answer a question without a user.
 */
#include "TestMain.h"

#include "ClientResources.h"
#include "MusicLibraryWidget.h"
#include "ScriptedMusicLibrary.h"
#include "ShellPieces.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

// The questions the row asks, answered as scripted.
class RowTestPieces : public ShellPieces
{
public:
    // Construction installs this object as the shared instance and destruction removes it, so it
    // must be alive whenever a row may ask. Declare it before the row in a test, so that it is
    // destroyed after it.
    RowTestPieces() { ShellPieces::setInstance(this); }
    ~RowTestPieces() override { ShellPieces::setInstance(nullptr); }

    // Returns at once with the preset answer, without opening a box, and keeps what was asked for
    // later comparison.
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) override
    {
        questions << title + "|" + text;
        asked = buttons;
        askedDefault = defaultButton;
        return answer;
    }

    // One entry per question, in the form title|text, so a single list comparison checks the
    // count, the titles and the wording.
    QStringList questions;
    QMessageBox::StandardButtons asked;
    QMessageBox::StandardButton askedDefault = QMessageBox::NoButton;
    // Declines unless a test sets another answer.
    QMessageBox::StandardButton answer = QMessageBox::No;
};

// One music library row offscreen with a scripted item.
class TestMusicLibraryWidget : public QObject
{
    Q_OBJECT
private:
    // Gives null when no child of that type has the name. The callers use the result unchecked, so
    // an object name changed in the row must be changed here too.
    template <typename T> static T* part(QWidget* row, const char* name)
    {
        return row->findChild<T*>(QLatin1String(name));
    }

    // The texts of the actions of the menu that a right-click on the name
    // edit opens (empty when none opens).
    static QStringList menuOnNameEdit(MusicLibraryWidget* row)
    {
        QStringList texts;
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        // Sending the event below blocks while the menu is open, so the menu has to be read from a
        // timer that fires inside the menu's own loop. The timer is a local, which ends the
        // polling when the function returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No popup is up yet on this tick; the next one, 10 ms later, looks again.
            if (!menu)
                return;
            seen = true;
            for (QAction* action : menu->actions())
                texts << action->text();
            // Closing the menu ends its loop and lets sendEvent() return. Without this the test
            // would hang.
            menu->close();
        });
        // Must run before the event is sent, since nothing after sendEvent() executes until the
        // menu has closed.
        poll.start();
        QLineEdit* edit = part<QLineEdit>(row, "libraryNameEdit");
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        // A menu runs its own loop, so it has been read and closed by now.
        Q_UNUSED(seen)
        return texts;
    }

private slots:
    // Runs once before all tests; the icon and style sheet tests read from resource paths.
    void initTestCase() { initClientResources(); }

    void placeholdersUntilFirstFill()
    {
        MusicLibraryWidget row(nullptr, nullptr);
        QCOMPARE(part<QLabel>(&row, "libraryIcon")->text(), QString("TextLabel"));
        QCOMPARE(part<QLabel>(&row, "importCount")->text(), QString("TextLabel"));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Without an item: the path, no bar and no menu.
        QVERIFY(part<QWidget>(&row, "libraryPath")->isVisible());
        QVERIFY(!part<QProgressBar>(&row, "importProgress")->isVisible());
        QCOMPARE(menuOnNameEdit(&row), QStringList());
        QCOMPARE(part<QLabel>(&row, "importCount")->text(), QString("TextLabel"));
        QCOMPARE(row.libraryId(), QString());
        // With no item attached, these calls must answer false instead of reaching for one.
        QVERIFY(!row.canBeDeleted() && !row.askAndDelete() && !row.isApplying());

        ScriptedMusicLibrary item;
        QTimer::singleShot(0, &row, [&] { row.setLibrary(&item); });
        MusicLibraryWidget queued(nullptr, nullptr);
        // The zero timer fires only when the event loop runs, so the row still holds its
        // placeholders until the QTRY_COMPARE below spins the loop.
        QTimer::singleShot(0, &queued, [&] { queued.setLibrary(&item); });
        QTRY_COMPARE(queued.findChild<QLabel*>("importCount")->text(), item.sub);
        QCOMPARE(part<QLineEdit>(&queued, "libraryNameEdit")->text(), item.libraryName);
        QVERIFY(!part<QLabel>(&queued, "libraryIcon")->pixmap()->isNull());
        QCOMPARE(part<QLabel>(&queued, "libraryIcon")->pixmap()->size(), QSize(48, 48));
        QCOMPARE(queued.toolTip(), item.status);
        QCOMPARE(queued.libraryId(), item.id);
    }

    // Every icon type the items name is among the row's pictures.
    void icons()
    {
        // A picture that can't be loaded gives a null pixmap of size 0x0, so the size check also
        // catches a missing resource.
        for (const char* type : {"itunes", "musicfolder", "networkdisk", "disk", "usbdisk", "wmp"})
            QCOMPARE(QPixmap(QStringLiteral(":library-icon/") + type).size(), QSize(48, 48));
    }

    void nameEdits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty restores the name") << "" << QStringList() << "Music";
        // The text is erased and typed again, so the edit counts as modified although its content
        // ends up equal to the name. The row therefore has to compare texts to avoid a needless
        // rename.
        QTest::newRow("same text renames nothing") << "Music" << QStringList() << "Music";
        QTest::newRow("new text renames once") << "Records" << QStringList {"Records"} << "Records";
    }
    void nameEdits()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, renames);
        QFETCH(QString, shown);
        ScriptedMusicLibrary item;
        MusicLibraryWidget row(nullptr, nullptr);
        row.setLibrary(&item);
        QSignalSpy clicked(&row, &MusicLibraryWidget::clicked);
        row.show();
        // Waits for an active window, not just an exposed one, because a widget gets keyboard
        // focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&row));
        QLineEdit* edit = part<QLineEdit>(&row, "libraryNameEdit");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Focusing the name selects the row.
        QVERIFY(clicked.count() >= 1);
        edit->selectAll();
        // Clears the edit in every case. For the empty case keyClicks() then types nothing, and
        // Return is pressed on an empty edit.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Return must also make the edit give up the focus.
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(item.renames, renames);
        QCOMPARE(edit->text(), shown);
        // Typing sets the modified flag, so it is false here only if the row has reset it.
        QVERIFY(!edit->isModified());
    }

    void menu_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("available") << true << QStringList {"Rename", "Synchronize library now"};
        QTest::newRow("not available") << false << QStringList {"Rename"};
    }
    void menu()
    {
        QFETCH(bool, available);
        QFETCH(QStringList, actions);
        ScriptedMusicLibrary item;
        // Set before setLibrary(), so the row sees the value from its first fill.
        item.available = available;
        MusicLibraryWidget row(nullptr, nullptr);
        row.setLibrary(&item);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(menuOnNameEdit(&row), actions);
    }

    // The box shows the item's answer: a declined change is undone.
    void availableCheck_data()
    {
        QTest::addColumn<bool>("decline");
        QTest::addColumn<bool>("checked");
        QTest::newRow("accepted") << false << true;
        // The click itself ticks the box first. The item then refuses, and the row has to untick
        // it to match the item: asked true, shown false.
        QTest::newRow("declined") << true << false;
    }
    void availableCheck()
    {
        QFETCH(bool, decline);
        QFETCH(bool, checked);
        ScriptedMusicLibrary item;
        item.available = false;
        item.declineAvailable = decline;
        MusicLibraryWidget row(nullptr, nullptr);
        row.setLibrary(&item);
        QCheckBox* box = part<QCheckBox>(&row, "availableCheck");
        QVERIFY(!box->isChecked());
        box->click();
        // value(0) gives false for an empty list, so a click that never reached the item fails the
        // comparison instead of reading out of range.
        QCOMPARE(item.availableAsks.value(0), true);
        QCOMPARE(box->isChecked(), checked);
        QCOMPARE(item.available, checked);

        // No signal is sent for this change; attaching the same item again must make the row read
        // it afresh.
        item.settable = false;
        row.setLibrary(&item);
        QVERIFY(!box->isEnabled());
    }

    void importing()
    {
        ScriptedMusicLibrary item;
        item.importing = true;
        // A progress bar whose minimum and maximum are both 0 shows a busy indicator, which serves
        // while the total is unknown.
        item.maximum = 0;
        MusicLibraryWidget row(nullptr, nullptr);
        row.setLibrary(&item);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        auto* bar = part<QProgressBar>(&row, "importProgress");
        QVERIFY(bar->isVisible());
        QVERIFY(!part<QWidget>(&row, "libraryPath")->isVisible());
        QCOMPARE(bar->maximum(), 0);

        item.maximum = 40;
        item.value = 10;
        // The fields are plain data, so the row learns of the new values only through this signal.
        // The bar then goes from busy to 10 of 40.
        emit item.changed();
        QCOMPARE(bar->maximum(), 40);
        QCOMPARE(bar->value(), 10);

        item.importing = false;
        item.path = "/srv/music";
        emit item.changed();
        QVERIFY(!bar->isVisible());
        QVERIFY(part<QWidget>(&row, "libraryPath")->isVisible());
        QCOMPARE(part<QWidget>(&row, "libraryPath")->property("text").toString(), item.path);

        // A replaced item no longer reaches the row.
        ScriptedMusicLibrary other;
        // The old item now claims to be importing and signals it; the bar would appear if the row
        // still followed that item.
        row.setLibrary(&other);
        item.importing = true;
        emit item.changed();
        QVERIFY(!bar->isVisible());
    }

    // selectionChanged is emitted only when the state really changes, while clicked follows each
    // call of select(). Traced: setSelected(true) twice gives 1 change, select() on a selected row
    // adds only a click, clearing the property makes 2 changes, and the last select() makes 3
    // changes and 2 clicks.
    void selection()
    {
        MusicLibraryWidget row(nullptr, nullptr);
        QSignalSpy changed(&row, &MusicLibraryWidget::selectionChanged);
        QSignalSpy clicked(&row, &MusicLibraryWidget::clicked);
        row.setSelected(true);
        row.setSelected(true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(row.property("selected").toBool());
        // Called by name through the meta-object, so select must stay a slot or invokable method;
        // a rename would not fail at compile time but in the counts below.
        QMetaObject::invokeMethod(&row, "select");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(clicked.count(), 1);
        row.setProperty("selected", false);
        QCOMPARE(changed.count(), 2);
        QMetaObject::invokeMethod(&row, "select");
        QCOMPARE(changed.count(), 3);
        QCOMPARE(clicked.count(), 2);
    }

    // Under the application's sheet a selected row takes its own background.
    void selectedBackground()
    {
        QFile file(QStringLiteral(":/css/style.css"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        MusicLibraryWidget row(nullptr, nullptr);
        row.resize(436, 86);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Two pixels in from the left edge at half height, to sample the row's background.
        const QPoint inside(2, row.height() / 2);
        // The colour must be absent before selecting, otherwise finding it afterwards would prove
        // nothing.
        QVERIFY(row.grab().toImage().pixelColor(inside) != QColor("#7996bd"));
        row.setSelected(true);
        QTRY_COMPARE(row.grab().toImage().pixelColor(inside), QColor("#7996bd"));
        // The sheet applies to the whole application, so it is cleared for the tests that follow.
        qApp->setStyleSheet(QString());
    }

    // Without a network: the question, then the signal and the item's
    // synchronisation on Yes only.
    void manualSyncQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<int>("syncs");
        QTest::newRow("no") << int(QMessageBox::No) << true << 0 << 0;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << 1 << 1;
        // Availability decides only about the signal: on Yes the item is still told to
        // synchronise, but manualSyncInProgress is not emitted.
        QTest::newRow("yes, not available") << int(QMessageBox::Yes) << false << 0 << 1;
    }
    void manualSyncQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, available);
        QFETCH(int, emitted);
        QFETCH(int, syncs);
        // Declared first so that it outlives the row that asks through it.
        RowTestPieces pieces;
        pieces.answer = QMessageBox::StandardButton(answer);
        ScriptedMusicLibrary item;
        item.available = available;
        MusicLibraryWidget row(nullptr, nullptr);
        row.setLibrary(&item);
        QSignalSpy inProgress(&row, &MusicLibraryWidget::manualSyncInProgress);
        QMetaObject::invokeMethod(&row, "onManualSync");
        QCOMPARE(pieces.questions,
            QStringList {"Pause playback?|Synchronising libraries requires all Rooms to pause "
                         "playback.\nDo you wish to continue with the synchronisation?"});
        QCOMPARE(pieces.asked, QMessageBox::Yes | QMessageBox::No);
        // No is the default button, so pressing Return by accident doesn't pause playback.
        QCOMPARE(pieces.askedDefault, QMessageBox::No);
        QCOMPARE(inProgress.count(), emitted);
        QCOMPARE(item.manualSyncs, syncs);
    }
};

ORVANE_GUI_TEST_MAIN(TestMusicLibraryWidget)
#include "tst_musiclibrarywidget.moc"
