#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

// Steps through a fixed sequence of values and announces the current one
// through the triggered signal of the values' type. The sequence itself
// lives in ActionSequenceStepper<T>.
class ActionSequenceStepperBase : public QObject
{
    Q_OBJECT
public:
    explicit ActionSequenceStepperBase(QObject* parent = nullptr);

signals:
    void triggered(int value);
    void triggered(QPixmap value);
    void triggered(QString value);

public slots:
    // Goes to the next value (after the last, the first) and announces it.
    void triggerNext();
    // Goes to value n (counted round the sequence) and announces it.
    void triggerNth(int n);

public:
    // Announces the current value.
    virtual void init();
    virtual void goToNext() = 0;
    virtual void goToNth(int n) = 0;
    virtual void emitNotification() = 0;
};
