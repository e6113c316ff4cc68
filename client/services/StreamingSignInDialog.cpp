/*
 * Takes a sign-in from the filled form to the service's answer. setUpForm has to run before
 * finishSetUp, because updateUi needs the form, the header template and the user model; m_login
 * has to be set before accept is called. accept starts the login and stores the typed record but
 * leaves the dialog open; onLoginRequestComplete then closes it or makes the form ready for
 * another try.
 */
#include "StreamingSignInDialog.h"

#include "DCController.h"
#include "ScalingPixmapLabel.h"
#include "UserModel.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

StreamingSignInDialog::StreamingSignInDialog(QWidget* page, DCController* controller)
    : ToplevelDialog(page)
    , m_controller(controller)
    , m_page(page)
{
}

void StreamingSignInDialog::setUpForm(const Form& form, const QString& logo)
{
    m_form = form;
    setCentralWidget(form.root);
    form.logo->setPixmap(QPixmap(logo));
    connect(form.signin, &QPushButton::clicked, this, &StreamingSignInDialog::accept);
    connect(form.cancel, &QPushButton::clicked, this, &StreamingSignInDialog::reject);
    // Kept apart because updateUi overwrites the label: the placeholder would be gone at the
    // second refresh.
    m_headerTemplate = form.header->text();
    m_users = new UserModel(this);
    if (m_controller)
        m_users->setMaster(m_controller->master());
    // When the user list is reset, the name in the header may have changed, so the form is filled
    // again.
    connect(m_users, &UserModel::modelReset, this, &StreamingSignInDialog::usersModelChanged);
}

void StreamingSignInDialog::finishSetUp()
{
    m_form.errorLabel->hide();
    if (m_page)
        m_page->installEventFilter(this);
    updateUi();
}

bool StreamingSignInDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_page || watched == m_form.root)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            // The key ends here, so the page or form does not act on it a second time.
            return true;
        }
    }
    // Every other event goes on: the page and the form keep painting and
    // resizing, and the base ends the dialog when the form closes.
    return ToplevelDialog::eventFilter(watched, event);
}

void StreamingSignInDialog::updateUi()
{
    const int user = m_controller ? m_controller->currentUser() : 0;
    // replace changes a string in place, hence the copy: the template keeps its %1 for the next
    // user.
    m_form.header->setText(QString(m_headerTemplate).replace(QLatin1String("%1"), m_users->nameForUser(user)));
    const UserData data = storedData(user);
    m_form.username->setText(data.username);
    m_form.password->setText(data.password);
}

void StreamingSignInDialog::usersModelChanged()
{
    // With all users selected there is no single account to show, and a refill would overwrite
    // what is in the fields.
    if (m_controller && m_controller->allUsersSelected())
        return;
    updateUi();
}

void StreamingSignInDialog::storeForCurrentUser(const UserData& data)
{
    if (!m_controller || !storeData(m_controller->currentUser(), data))
        qDebug() << storeFailedLine();
}

void StreamingSignInDialog::accept()
{
    const QString username = m_form.username->text();
    const QString password = m_form.password->text();
    // A client already logged in as that name answers inside this call and
    // ends the dialog; the record is stored and Sign-in disabled all the same.
    m_login(username, password);
    UserData data;
    data.username = username;
    data.password = password;
    data.credentialsValid = false;
    storeForCurrentUser(data);
    m_form.signin->setEnabled(false);
}

void StreamingSignInDialog::onLoginRequestComplete(bool success)
{
    if (success) {
        // The base's accept closes the dialog; the one of this class would start another login.
        ToplevelDialog::accept();
        return;
    }
    logLoginFailed();
    m_form.signin->setEnabled(true);
    // The user name stays, so only the password has to be typed again.
    m_form.password->clear();
    m_form.errorLabel->show();
}
