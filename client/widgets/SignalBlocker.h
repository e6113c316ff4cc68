#pragma once

#include <QObject>
#include <QPointer>

// Blocks an object's signals for the life of a local variable, around a
// change made by the program (a slider set from a report, a menu rebuilt)
// that must not be taken for the user's. Unlike QSignalBlocker it survives
// the object being destroyed meanwhile, and it leaves the signals blocked
// if they already were when it started.
class SignalBlocker
{
public:
    explicit SignalBlocker(QObject* object);
    ~SignalBlocker();

    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    QPointer<QObject> m_object;
    bool m_wasBlocked = false;
};
