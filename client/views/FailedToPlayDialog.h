#pragma once

#include "ClientMessage.h"

#include <QMessageBox>

class MessageInbox;

// Tells the user that a room could not play a track, which one and why, for
// a failed-to-play message of the master (codes 400 and 401). It comes up
// half a second after it is made, modal, and deletes itself once closed.
// "OK" answers the message on the master so that it is not shown again;
// closing it otherwise, or the message leaving the inbox, leaves the
// message unanswered.
class FailedToPlayDialog : public QMessageBox
{
    Q_OBJECT
public:
    FailedToPlayDialog(MessageInbox* inbox, ClientMessagePtr message);
    ~FailedToPlayDialog() override;

    void done(int result) override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onTrackInfoChanged();
    void onMessageDeleted(ClientMessagePtr message);

private:
    void updateUi();
    void answer();

    struct FailedToPlayDialogPrivate;
    FailedToPlayDialogPrivate* d;
};
