/*
 * Relays a boolean, negated, from trigger() to one member of the parent.
 */
#include "SignalInverter.h"

SignalInverter::SignalInverter(QObject* parent, const QByteArray& member)
    : QObject(parent)
{
    connect(this, SIGNAL(passOn(bool)), parent, member.constData(), Qt::AutoConnection);
}

void SignalInverter::trigger(bool b)
{
    emit passOn(!b);
}
