#pragma once

#include "ToplevelDialog.h"
#include "UserModel.h"
#include "ui_TuneInSignIn.h"

class DCController;

// The modal dialog in which the selected user links a TuneIn account to the
// device serial the client keeps for that user. Link (or Return) signs in
// through the library controller; the dialog ends with 1 once TuneIn
// confirms, and stays open with an error line when it refuses.
class TuneInSignInDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    explicit TuneInSignInDialog(DCController* controller);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateUi();

public slots:
    void accept() override;

private slots:
    void usersModelChanged();
    void onSignInCompleted(bool ok);

private:
    DCController* m_controller;
    Ui_TuneInSignIn m_ui;
    UserModel m_users;
    QString m_headerTemplate;
};
