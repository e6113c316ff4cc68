#pragma once

#include <QByteArray>
#include <QObject>

// The object and member to be told of an outcome, kept as one value so that
// it can be stored and handed on.
struct ConnectionTarget
{
    ConnectionTarget() = default;
    ConnectionTarget(QObject* receiver, const QByteArray& member)
        : receiver(receiver)
        , member(member)
    {
    }

    QObject* receiver = nullptr; // not owned
    QByteArray member; // connect notation, e.g. SLOT(done(bool))
};

// Connects sender's signal (connect notation) to the target's member.
bool connect(const QObject* sender, const char* signal, const ConnectionTarget& target);
