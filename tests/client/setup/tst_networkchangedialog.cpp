#include "TestMain.h"

#include "NetworkChangeDialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

// The network change warning offscreen, without a main window: what it says
// before and after Quit.
class TestNetworkChangeDialog : public QObject
{
    Q_OBJECT
private slots:
    // "Quitting, please wait..." is said once Quit is pressed, not before.
    void pleaseWaitFollowsQuit()
    {
        QPointer<NetworkChangeDialog> dialog = new NetworkChangeDialog(nullptr, nullptr, nullptr);
        dialog->show();
        auto* wait = dialog->findChild<QLabel*>("pleaseWait");
        auto* quit = dialog->findChild<QPushButton*>("quitButton");
        QVERIFY(wait && quit);
        QCOMPARE(wait->text(), QStringLiteral("Quitting, please wait..."));
        QVERIFY(!wait->isVisible());
        QVERIFY(quit->isEnabled());
        quit->click();
        QVERIFY(wait->isVisible());
        QVERIFY(!quit->isEnabled());
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
    }
};

ORVANE_GUI_TEST_MAIN(TestNetworkChangeDialog)
#include "tst_networkchangedialog.moc"
