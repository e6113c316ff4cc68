/*
 * Shows a greeting and at most one of two account buttons for the selected user. A user change
 * rewrites the greeting and hides both buttons; updateUI then brings back the one that fits. It
 * runs at construction and after each completed sign-in or sign-out. The click handlers only start
 * the work, and the completion signals change the bar.
 */
#include "TuneInFooterWidget.h"

#include "DCController.h"
#include "RadioTimeController.h"
#include "TuneInSignInDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

// Both controllers are kept as plain pointers and used from the constructor on, so they must be
// non-null and outlive the widget.
TuneInFooterWidget::TuneInFooterWidget(DCController* controller, RadioTimeController* tuneIn)
    : m_signIn(new QPushButton(tr("Link to Account"), this))
    , m_signOut(new QPushButton(tr("Unlink from Account"), this))
    , m_greeting(new QLabel(tr("Welcome"), this))
    , m_controller(controller)
    , m_tuneIn(tuneIn)
{
    setObjectName(QStringLiteral("tuneinfooter"));
    m_signIn->setObjectName(QStringLiteral("signin"));
    m_signOut->setObjectName(QStringLiteral("signout"));

    auto* logo = new QLabel(this);
    const QPixmap logoPixmap(QStringLiteral(":/radiotimelogo-DTC"));
    logo->setPixmap(logoPixmap);
    // The logo is held at its pixmap's size, so a narrow window cannot clip it.
    logo->setMinimumSize(logoPixmap.size());
    logo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_greeting->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_signIn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_signOut->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(logo);
    layout->addWidget(m_greeting);
    // The stretch takes the spare width and keeps the buttons at the far end from the logo.
    layout->addStretch();
    layout->addWidget(m_signIn);
    layout->addWidget(m_signOut);

    m_signIn->show();
    m_signOut->show();
    connect(m_signIn, &QPushButton::clicked, this, &TuneInFooterWidget::onSignInClicked);
    connect(m_signOut, &QPushButton::clicked, this, &TuneInFooterWidget::onSignOutClicked);
    connect(controller, &DCController::tuneInSignInCompleted, this,
            &TuneInFooterWidget::onSignedInCompleted);
    connect(controller, &DCController::tuneInSignOutCompleted, this,
            &TuneInFooterWidget::onSignedOutCompleted);
    connect(controller, &DCController::userChanged, this, &TuneInFooterWidget::onUserChanged);
    // The order matters: onUserChanged hides both buttons and updateUI shows the right one.
    // Swapped, the bar would start with none.
    onUserChanged();
    updateUI();
}

void TuneInFooterWidget::updateUI()
{
    if (m_controller->allUsersSelected()) {
        disableButtons();
        return;
    }
    // With one user selected exactly one button shows: a linked account gives Unlink, an unlinked
    // one gives Link.
    const bool linked = m_tuneIn->isSignedIn();
    m_signIn->setVisible(!linked);
    m_signOut->setVisible(linked);
}

void TuneInFooterWidget::disableButtons()
{
    m_signIn->hide();
    m_signOut->hide();
}

void TuneInFooterWidget::onUserChanged()
{
    // Both stay hidden until updateUI runs again, so the button that fitted the previous user is
    // not offered to the new one.
    disableButtons();
    if (m_controller->allUsersSelected())
        m_greeting->setText(tr("Welcome"));
    else
        m_greeting->setText(tr("Welcome, %1").arg(m_controller->currentUserName()));
}

// The result is ignored because updateUI asks isSignedIn afresh; after a refused sign-in the Link
// button simply stays.
void TuneInFooterWidget::onSignedInCompleted(bool)
{
    updateUI();
}

void TuneInFooterWidget::onSignedOutCompleted(bool)
{
    updateUI();
}

void TuneInFooterWidget::onSignInClicked()
{
    TuneInSignInDialog dialog(m_controller);
    dialog.setFixedSize(800, 500);
    dialog.setWindowTitle(tr("Link to TuneIn"));
    // exec runs its own event loop, so the completion signal can reach this bar while the dialog
    // is still open. Its return value is not needed.
    dialog.exec();
}

void TuneInFooterWidget::onSignOutClicked()
{
    m_controller->signOutTuneIn();
}

void TuneInFooterWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
