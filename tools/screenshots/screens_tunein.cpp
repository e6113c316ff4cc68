// Screens of the TuneIn account: the footer under the TuneIn lists in its
// three displays, and the account dialog idle and after a refused link.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "RadioTimeController.h"
#include "TuneInFooterWidget.h"
#include "TuneInSignInDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the TuneIn footer in three states and the account dialog in two, each registered under
// its own name. The comma expression here runs initClientResources() during static initialisation,
// before the registrations further down. A footer screen makes a controller, switches its user and
// only then builds the footer on it, while a dialog screen can replay a refused link. In both, the
// returned widget owns the controller.
const bool tuneInResourcesReady = (initClientResources(), true);

// The footer at the bottom of a white page. Without a replica and TuneIn the
// screen sets the greeting and the button that the link test would show.
QWidget* tuneInFooterScreen(int user, const QString& name, bool linked)
{
    ScreenCatalogue::useClientStyle();
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* page = new QLabel(QStringLiteral("  Radio stations"));
    page->setStyleSheet(QStringLiteral("background: #ffffff;"));
    // The stretch of 1 gives the spare height to the page, which keeps the footer at the bottom.
    layout->addWidget(page, 1);
    auto* controller = new DCController(window);
    controller->switchUser(user);
    auto* footer = new TuneInFooterWidget(controller, RadioTimeController::instance());
    layout->addWidget(footer);
    // User 0 stands for all users: the footer stays as it was built, and name and linked are not
    // used.
    if (user != 0) {
        for (QLabel* label : footer->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Welcome")))
                label->setText(QStringLiteral("Welcome, %1").arg(name));
        }
        // Just one of the two buttons is left visible. Both must exist under these object names,
        // as the results are used unchecked.
        footer->findChild<QPushButton*>(QStringLiteral("signin"))->setVisible(!linked);
        footer->findChild<QPushButton*>(QStringLiteral("signout"))->setVisible(linked);
    }
    return window;
}

QWidget* tuneInDialogScreen(bool failed)
{
    ScreenCatalogue::useClientStyle();
    auto* controller = new DCController;
    auto* dialog = new TuneInSignInDialog(controller);
    // The dialog's constructor needs the controller, so the controller is made first without a
    // parent and handed to the dialog afterwards.
    controller->setParent(dialog);
    dialog->setFixedSize(800, 500);
    dialog->setWindowTitle(QStringLiteral("Link to TuneIn"));
    if (failed) {
        dialog->findChild<QLineEdit*>(QStringLiteral("username"))->setText(QStringLiteral("anna"));
        // The slot is called by name, so it must keep this name and its bool argument. Within one
        // thread the call is direct, and the dialog has handled the failure before it is returned.
        QMetaObject::invokeMethod(dialog, "onSignInCompleted", Q_ARG(bool, false));
    }
    return dialog;
}

const ScreenCatalogue::Registration tuneInFooterAllUsers(
    QStringLiteral("tunein-footer-all-users"), QSize(760, 120),
    [] { return tuneInFooterScreen(0, QString(), false); });
const ScreenCatalogue::Registration tuneInFooterNotLinked(
    QStringLiteral("tunein-footer-not-linked"), QSize(760, 120),
    [] { return tuneInFooterScreen(3, QStringLiteral("Anna"), false); });
const ScreenCatalogue::Registration tuneInFooterLinked(
    QStringLiteral("tunein-footer-linked"), QSize(760, 120),
    [] { return tuneInFooterScreen(3, QStringLiteral("Anna"), true); });
const ScreenCatalogue::Registration tuneInDialogIdle(
    QStringLiteral("tunein-dialog-idle"), QSize(), [] { return tuneInDialogScreen(false); });
const ScreenCatalogue::Registration tuneInDialogFailed(
    QStringLiteral("tunein-dialog-failed"), QSize(), [] { return tuneInDialogScreen(true); });

}
