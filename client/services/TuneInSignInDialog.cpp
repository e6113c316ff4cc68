#include "TuneInSignInDialog.h"

#include "DCController.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPixmap>

TuneInSignInDialog::TuneInSignInDialog(DCController* controller)
    : ToplevelDialog(nullptr)
    , m_controller(controller)
    , m_users(this)
{
    auto* form = new QWidget(this);
    m_ui.setupUi(form);
    setCentralWidget(form);
    m_ui.logo->setPixmap(QPixmap(QStringLiteral(":tuneinlarge")));
    connect(m_ui.signin, &QPushButton::clicked, this, &TuneInSignInDialog::accept);
    connect(m_ui.cancel, &QPushButton::clicked, this, &TuneInSignInDialog::reject);
    m_headerTemplate = m_ui.signInHeader->text();
    m_users.setMaster(controller->master());
    connect(&m_users, &UserModel::modelReset, this, &TuneInSignInDialog::usersModelChanged);
    connect(controller, &DCController::tuneInSignInCompleted, this,
            &TuneInSignInDialog::onSignInCompleted);
    m_ui.loginErrorLabel->hide();
    updateUi();
}

bool TuneInSignInDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    // Everything else goes on to the base, which ends the dialog when the
    // form closes, and to the form itself.
    return ToplevelDialog::eventFilter(watched, event);
}

void TuneInSignInDialog::updateUi()
{
    m_ui.signInHeader->setText(
        QString(m_headerTemplate).replace(QLatin1String("%1"),
                                          m_users.nameForUser(m_controller->currentUser())));
}

void TuneInSignInDialog::accept()
{
    // Pending first: a sign-in that fails at once (an empty field) answers
    // inside the call, and its error must stay shown with Link enabled.
    m_ui.signin->setEnabled(false);
    m_ui.loginErrorLabel->hide();
    m_controller->signInTuneIn(m_ui.username->text(), m_ui.password->text());
}

void TuneInSignInDialog::usersModelChanged()
{
    if (m_controller->allUsersSelected())
        return;
    updateUi();
}

void TuneInSignInDialog::onSignInCompleted(bool ok)
{
    if (ok) {
        ToplevelDialog::accept();
        return;
    }
    qDebug() << "onSignInCompleted" << "TuneIn login failed";
    m_ui.signin->setEnabled(true);
    m_ui.password->clear();
    m_ui.loginErrorLabel->show();
}
