#pragma once

#include "StreamingSignInDialog.h"
#include "ui_DeezerSignIn.h"

class DeezerWidget;

// The dialog in which the selected system user signs in to Deezer with an
// e-mail address. Cancel, or closing the form, forgets the stored account
// of that user.
class DeezerSignInDialog : public StreamingSignInDialog
{
    Q_OBJECT
public:
    explicit DeezerSignInDialog(DeezerWidget* page);

    // Runs the dialog for the page at 800 x 500; whether a login was
    // confirmed. The page's sign-in runner.
    static bool run(DeezerWidget* page);

    // For tests and screenshots: the form.
    const Ui_DeezerSignIn& form() const { return m_ui; }

public slots:
    void reject() override;

protected:
    UserData storedData(int userId) override;
    bool storeData(int userId, const UserData& data) override;
    void logLoginFailed() override;
    const char* storeFailedLine() const override;

private:
    Ui_DeezerSignIn m_ui;
    DeezerWidget* m_deezerPage;
};
