#pragma once

#include <QObject>
#include <QString>

// The client's application-wide fan-out of texts meant for the log, the
// status line or a dialog. Which of them a text reaches is chosen by the
// flag bits given to post().
class MessageHub : public QObject
{
    Q_OBJECT
public:
    enum Flag {
        LOG = 0x01,
        DEBUG_LOG = 0x02,
        WARNING_LOG = 0x04,
        CRITICAL_LOG = 0x08,
        STATUS = 0x10,
        DIALOG = 0x20,
    };

    // Created on the first call and never destroyed.
    static MessageHub* instance();

    // A dialog text is "title:message"; without ":" the title is empty.
    void post(const QString& text, int flags);

signals:
    void statusMessageReceived(QString text);
    void logMessageReceived(QString text);
    void infoDialogMessageReceived(QString title, QString message);
    void warningDialogMessageReceived(QString title, QString message);

private:
    MessageHub() = default;
};
