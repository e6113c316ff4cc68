// Screens of the streaming sign-in dialogs: we7 and Deezer, idle and after a
// refused login.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "DeezerSignInDialog.h"
#include "DeezerWidget.h"
#include "We7SignInDialog.h"
#include "We7Widget.h"

#include <QLineEdit>

namespace {

// Builds the we7 and Deezer sign-in dialogs, each in an idle and a refused state chosen by a bool.
// A screen function makes a controller, switches it to a user, puts a streaming page on it and
// makes the dialog from that page. streamingSignInLook then sets size and title and, for the
// refused state, fills in the fields and delivers the refusal by a direct call in place of a
// server's answer.
const bool streamingSignInResourcesReady = (initClientResources(), true);

void streamingSignInLook(ToplevelDialog* dialog, const QString& title, bool failed, const QString& name)
{
    dialog->setFixedSize(800, 500);
    dialog->setWindowTitle(title);
    if (failed) {
        // Both dialogs must contain line edits with exactly these object names, as the lookup
        // result is used at once. The fields are filled before the refusal is delivered.
        dialog->findChild<QLineEdit*>(QStringLiteral("username"))->setText(name);
        dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("wrong"));
        // Called by name because ToplevelDialog is the static type here; the dialog's own class
        // has to offer the slot. On the same thread it runs before invokeMethod returns. A renamed
        // slot would still compile and only fail at run time.
        QMetaObject::invokeMethod(dialog, "onLoginRequestComplete", Q_ARG(bool, false));
    }
}

QWidget* we7SignInScreen(bool failed)
{
    ScreenCatalogue::useClientStyle();
    auto* controller = new DCController;
    controller->switchUser(3);
    auto* page = new We7Widget(controller);
    auto* dialog = new We7SignInDialog(page);
    streamingSignInLook(dialog, QStringLiteral("we7 Sign-in"), failed, QStringLiteral("anna"));
    return dialog;
}

QWidget* deezerSignInScreen(bool failed)
{
    ScreenCatalogue::useClientStyle();
    auto* controller = new DCController;
    controller->switchUser(3);
    QString landing;
    auto* page = new DeezerWidget(controller, nullptr, &landing);
    auto* dialog = new DeezerSignInDialog(page);
    streamingSignInLook(dialog, QStringLiteral("deezer Sign-in"), failed, QStringLiteral("anna@example.org"));
    return dialog;
}

const ScreenCatalogue::Registration we7SignInIdle(
    QStringLiteral("we7-signin-idle"), QSize(), [] { return we7SignInScreen(false); });
const ScreenCatalogue::Registration we7SignInFailed(
    QStringLiteral("we7-signin-failed"), QSize(), [] { return we7SignInScreen(true); });
const ScreenCatalogue::Registration deezerSignInIdle(
    QStringLiteral("deezer-signin-idle"), QSize(), [] { return deezerSignInScreen(false); });
const ScreenCatalogue::Registration deezerSignInFailed(
    QStringLiteral("deezer-signin-failed"), QSize(), [] { return deezerSignInScreen(true); });

}
