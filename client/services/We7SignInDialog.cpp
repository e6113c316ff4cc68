#include "We7SignInDialog.h"

#include "We7Controller.h"
#include "We7Widget.h"

#include <QDebug>

We7SignInDialog::We7SignInDialog(We7Widget* page)
    : StreamingSignInDialog(page, page->controller())
    , m_we7Page(page)
{
    auto* root = new QWidget(this);
    m_ui.setupUi(root);
    setUp({root, m_ui.logo, m_ui.signInHeader, m_ui.username, m_ui.password, m_ui.we7LoginErrorLabel,
           m_ui.signin, m_ui.cancel},
          QStringLiteral(":/we7/logo-2012"), We7Controller::instance(), &We7Controller::loginRequestComplete);
}

StreamingSignInDialog::UserData We7SignInDialog::storedData(int userId)
{
    return m_we7Page->getWe7UserData(userId);
}

bool We7SignInDialog::storeData(int userId, const UserData& data)
{
    return m_we7Page->setWe7UserData(userId, data);
}

void We7SignInDialog::login(const QString& username, const QString& password)
{
    We7Controller::instance()->login(username, password);
}

void We7SignInDialog::logLoginFailed()
{
    qWarning() << "onWe7LoginRequestComplete" << "we7 login failed";
}

const char* We7SignInDialog::storeFailedLine() const
{
    return "We7Widget::showSignIn: failed to write user data";
}
