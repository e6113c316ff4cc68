#pragma once

#include <QWidget>

class DCController;
class QLabel;
class QPushButton;
class RadioTimeController;

// The bar under the TuneIn lists: greets the selected user and offers to
// link or unlink the user's TuneIn account. The buttons follow the library
// controller's TuneIn link tests; with all users selected there is none.
class TuneInFooterWidget : public QWidget
{
    Q_OBJECT
public:
    TuneInFooterWidget(DCController* controller, RadioTimeController* tuneIn);

    void updateUI();
    void disableButtons();

protected:
    // Lets the style sheet's border and background for the footer show.
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onSignInClicked();
    void onSignOutClicked();
    void onUserChanged();
    void onSignedInCompleted(bool success);
    void onSignedOutCompleted(bool success);

private:
    QPushButton* m_signIn;
    QPushButton* m_signOut;
    QLabel* m_greeting;
    DCController* m_controller;
    RadioTimeController* m_tuneIn;
};
