#pragma once

#include "StreamingUserData.h"
#include "ToplevelDialog.h"

#include <functional>

class DCController;
class QLabel;
class QLineEdit;
class QPushButton;
class ScalingPixmapLabel;
class UserModel;

// What the we7 and Deezer sign-in dialogs share: a frameless modal dialog
// that shows whose account is set up, takes the service's user name and
// password, starts the login through the service client, stores the typed
// credentials (not yet valid) for the selected system user and ends with 1
// only once the service confirms. Return or Enter in the form or on the page
// signs in like the Sign-in button.
class StreamingSignInDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    using UserData = StreamingUserData;

    // The widgets of a service's form, filled by its setupUi.
    struct Form
    {
        QWidget* root = nullptr;
        ScalingPixmapLabel* logo = nullptr;
        QLabel* header = nullptr;
        QLineEdit* username = nullptr;
        QLineEdit* password = nullptr;
        QLabel* errorLabel = nullptr;
        QPushButton* signin = nullptr;
        QPushButton* cancel = nullptr;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void accept() override;
    void usersModelChanged();

protected:
    StreamingSignInDialog(QWidget* page, DCController* controller);
    // Builds the service's form (the forms name their widgets alike but for
    // the error label) into a plain widget that becomes the central one and
    // wires it: the logo, the buttons, the header template, the user model,
    // the login through the service client and its answer (the client's
    // loginRequestComplete(bool)) and the watched page; then fills header
    // and fields.
    template <typename Client, typename Ui>
    void buildForm(Ui& ui, QLabel* Ui::*errorLabel, const QString& logo)
    {
        auto* root = new QWidget(this);
        ui.setupUi(root);
        setUpForm({root, ui.logo, ui.signInHeader, ui.username, ui.password, ui.*errorLabel, ui.signin, ui.cancel},
                  logo);
        Client* client = Client::instance();
        m_login = [client](const QString& username, const QString& password) { client->login(username, password); };
        connect(client, &Client::loginRequestComplete, this, &StreamingSignInDialog::onLoginRequestComplete);
        finishSetUp();
    }

    // The service's side.
    virtual UserData storedData(int userId) = 0;
    virtual bool storeData(int userId, const UserData& data) = 0;
    // The warnings logged when a login fails and when storing fails.
    virtual void logLoginFailed() = 0;
    virtual const char* storeFailedLine() const = 0;

    // Stores the record for the current user, logging a failure.
    void storeForCurrentUser(const UserData& data);

    DCController* m_controller;

private slots:
    void updateUi();
    void onLoginRequestComplete(bool success);

private:
    void setUpForm(const Form& form, const QString& logo);
    void finishSetUp();

    QWidget* m_page;
    Form m_form;
    UserModel* m_users = nullptr;
    QString m_headerTemplate;
    std::function<void(const QString&, const QString&)> m_login;
};
