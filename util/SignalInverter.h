#pragma once

#include <QByteArray>
#include <QObject>

// Passes a boolean signal on with its value negated.
class SignalInverter : public QObject
{
    Q_OBJECT
public:
    // member: a signal or slot of parent in connect notation (SLOT(...)).
    SignalInverter(QObject* parent, const QByteArray& member);

signals:
    void passOn(bool);

public slots:
    void trigger(bool b);
};
