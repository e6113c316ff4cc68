/*
 * Makes a string-based connection, direct or queued according to the receiver's thread.
 */
#include "ConnectionTarget.h"

bool connect(const QObject* sender, const char* signal, const ConnectionTarget& target)
{
    return bool(QObject::connect(sender, signal, target.receiver, target.member.constData(),
                                 Qt::AutoConnection));
}
