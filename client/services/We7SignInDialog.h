#pragma once

#include "StreamingSignInDialog.h"
#include "ui_We7SignIn.h"

class We7Widget;

// The dialog in which the selected system user signs in to we7. Cancel ends
// it with 0 and keeps the stored account.
class We7SignInDialog : public StreamingSignInDialog
{
    Q_OBJECT
public:
    explicit We7SignInDialog(We7Widget* page);

    // For tests and screenshots: the form.
    const Ui_We7SignIn& form() const { return m_ui; }

protected:
    UserData storedData(int userId) override;
    bool storeData(int userId, const UserData& data) override;
    void logLoginFailed() override;
    const char* storeFailedLine() const override;

private:
    Ui_We7SignIn m_ui;
    We7Widget* m_we7Page;
};
