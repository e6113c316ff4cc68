/*
 * Hands a message to the outputs its flag bits ask for, by signals or Qt's logging. The bits are
 * tested independently, so one post can reach several outputs.
 */
#include "MessageHub.h"

#include <QDebug>

MessageHub* MessageHub::instance()
{
    static MessageHub* hub = new MessageHub;
    return hub;
}

void MessageHub::post(const QString& text, int flags)
{
    if (flags & LOG)
        emit logMessageReceived(text);
    if (flags & STATUS)
        emit statusMessageReceived(text);
    if (flags & DIALOG) {
        QString title;
        QString message = text;
        // Only the first colon splits: "Error: a:b" gives the title "Error" and the message "
        // a:b", leading space included. Without a colon the title stays empty.
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            title = text.left(colon);
            message = text.mid(colon + 1);
        }
        if (flags & (WARNING_LOG | CRITICAL_LOG))
            emit warningDialogMessageReceived(title, message);
        else
            emit infoDialogMessageReceived(title, message);
    }
    if (flags & DEBUG_LOG)
        qDebug() << text;
    if (flags & WARNING_LOG)
        qWarning() << text;
    if (flags & CRITICAL_LOG)
        qWarning() << text;
}
