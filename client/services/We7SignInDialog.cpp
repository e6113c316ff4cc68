/*
 * Supplies the we7 parts of the shared sign-in dialog: the form, the page's stored account data
 * and the log texts.
 */
#include "We7SignInDialog.h"

#include "We7Controller.h"
#include "We7Widget.h"

#include <QDebug>

// The page is asked for its controller at once, so it must not be null.
We7SignInDialog::We7SignInDialog(We7Widget* page)
    : StreamingSignInDialog(page, page->controller())
    , m_we7Page(page)
{
    // The error label is named by member pointer, since the form type belongs to this class.
    buildForm<We7Controller>(m_ui, &Ui_We7SignIn::we7LoginErrorLabel, QStringLiteral(":/we7/logo-2012"));
}

StreamingSignInDialog::UserData We7SignInDialog::storedData(int userId)
{
    return m_we7Page->getWe7UserData(userId);
}

bool We7SignInDialog::storeData(int userId, const UserData& data)
{
    return m_we7Page->setWe7UserData(userId, data);
}

void We7SignInDialog::logLoginFailed()
{
    qWarning() << "onWe7LoginRequestComplete" << "we7 login failed";
}

const char* We7SignInDialog::storeFailedLine() const
{
    return "We7Widget::showSignIn: failed to write user data";
}
