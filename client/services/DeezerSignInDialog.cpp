/*
 * Supplies the Deezer side of a sign-in dialog built on StreamingSignInDialog: the form, the log
 * texts and the account storage, which it passes on to the page.
 */
#include "DeezerSignInDialog.h"

#include "DeezerController.h"
#include "DeezerWidget.h"
#include "Platform.h"

#include <QDebug>

DeezerSignInDialog::DeezerSignInDialog(DeezerWidget* page)
    : StreamingSignInDialog(page, page->controller())
    , m_deezerPage(page)
{
    buildForm<DeezerController>(m_ui, &Ui_DeezerSignIn::deezerLoginErrorLabel, QStringLiteral(":/deezer/logo-lg"));
    // The sign-up link opens in the desktop's browser.
    connect(m_ui.label, &QLabel::linkActivated, this, [](const QString& link) { openUrl(link); });
}

bool DeezerSignInDialog::run(DeezerWidget* page)
{
    DeezerSignInDialog dialog(page);
    dialog.setFixedSize(800, 500);
    dialog.setWindowTitle(tr("deezer Sign-in"));
    // 1 is QDialog::Accepted; a rejected dialog gives 0 and so false.
    return dialog.exec() == 1;
}

void DeezerSignInDialog::reject()
{
    // Storing a default-made UserData is what forgets the account, and it happens before the base
    // class's reject() runs.
    storeForCurrentUser(UserData());
    ToplevelDialog::reject();
}

StreamingSignInDialog::UserData DeezerSignInDialog::storedData(int userId)
{
    return m_deezerPage->getDeezerUserData(userId);
}

bool DeezerSignInDialog::storeData(int userId, const UserData& data)
{
    return m_deezerPage->setDeezerUserData(userId, data);
}

void DeezerSignInDialog::logLoginFailed()
{
    qWarning() << "Deezer login failed";
}

const char* DeezerSignInDialog::storeFailedLine() const
{
    return "DeezerWidget::showSignIn: failed to write user data";
}
