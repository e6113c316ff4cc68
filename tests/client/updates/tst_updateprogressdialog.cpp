#include "LogCapture.h"
#include "TestMain.h"

#include "client/model/Discovery.h"
#include "client/updates/PellorUpdater.h"
#include "client/updates/UpdateProgressDialog.h"
#include "util/Settings.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QList<UpdateProgressDialog*> progressDialogs()
{
    QList<UpdateProgressDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<UpdateProgressDialog*>(widget))
            dialogs << dialog;
    }
    return dialogs;
}

}

// The wait while the players restart: its window, the two ways it ends, and
// the updater's commit that opens it. Discovery's signal is raised here.
class TestUpdateProgressDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        QCOMPARE(UpdateProgressDialog::masterWait(), 180000);
    }

    void cleanup() { UpdateProgressDialog::setMasterWait(180000); }

    void form()
    {
        Discovery discovery(nullptr);
        QVERIFY(!UpdateProgressDialog::haveInstance());
        {
            UpdateProgressDialog dialog(&discovery);
            QVERIFY(UpdateProgressDialog::haveInstance());
            QCOMPARE(dialog.windowTitle(), QString("Update in Progress"));
            QCOMPARE(dialog.size(), QSize(350, 160));
            QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
            QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
            auto* label = dialog.findChild<QLabel*>("pleasewait");
            QCOMPARE(label->text(),
                QString("Your Pellors are being restarted to complete the update. \n \n This could "
                        "take a few minutes, please wait..."));
            QVERIFY(label->wordWrap());
            QCOMPARE(label->alignment(), Qt::AlignCenter);
            auto* bar = dialog.findChild<QProgressBar*>("progressBar");
            QCOMPARE(bar->maximum(), 0);
            QVERIFY(!bar->isTextVisible());
        }
        QVERIFY(!UpdateProgressDialog::haveInstance());
    }

    void ends_data()
    {
        QTest::addColumn<bool>("masterFound");
        QTest::newRow("master found") << true;
        QTest::newRow("no master within the wait") << false;
    }

    // Shown, it ends by the first of a master found and the wait; either way
    // it is gone and haveInstance() is false again.
    void ends()
    {
        QFETCH(bool, masterFound);
        Discovery discovery(nullptr);
        if (!masterFound)
            UpdateProgressDialog::setMasterWait(300);
        LogCapture log;
        QPointer<UpdateProgressDialog> dialog = new UpdateProgressDialog(&discovery);
        dialog->show();
        QVERIFY(UpdateProgressDialog::haveInstance());
        if (masterFound)
            emit discovery.foundMaster();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 30000);
        QVERIFY(!UpdateProgressDialog::haveInstance());
        QCOMPARE(log.warnings().contains("UpdateProgressDialog::onTimeout: master was not found"),
            !masterFound);
    }

    // A master found ends the wait: its time-out goes with the dialog.
    void foundMasterCancelsTimeout()
    {
        Discovery discovery(nullptr);
        UpdateProgressDialog::setMasterWait(400);
        LogCapture log;
        QPointer<UpdateProgressDialog> dialog = new UpdateProgressDialog(&discovery);
        dialog->show();
        emit discovery.foundMaster();
        QTRY_VERIFY(dialog.isNull());
        // A mark set well past the wait: the dialog's time-out would have
        // fired before it.
        bool pastWait = false;
        QTimer::singleShot(800, [&pastWait] { pastWait = true; });
        QTRY_VERIFY(pastWait);
        QVERIFY(!log.text().contains("master was not found"));
    }

    // A commit opens one dialog, shown; a second commit while it is up
    // raises the same one.
    void commitOpensDialog()
    {
        Discovery discovery(nullptr);
        PellorUpdater* updater = PellorUpdater::instance();
        UpdateProgressDialog::openOnCommit(updater, &discovery);
        emit updater->updatesCommitted();
        QVERIFY(UpdateProgressDialog::haveInstance());
        QCOMPARE(progressDialogs().size(), 1);
        QPointer<UpdateProgressDialog> dialog = progressDialogs().first();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->parentWidget());
        emit updater->updatesCommitted();
        QCOMPARE(progressDialogs().size(), 1);
        emit discovery.foundMaster();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!UpdateProgressDialog::haveInstance());
        PellorUpdater::restartInstanceForTest();
    }

private:
    QTemporaryDir m_dir;
};

ORVANE_GUI_TEST_MAIN(TestUpdateProgressDialog)
#include "tst_updateprogressdialog.moc"
