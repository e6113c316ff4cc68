/*
 * Each trigger moves first and announces second, so listeners receive the new value; init()
 * announces the starting value without moving.
 */
#include "ActionSequenceStepperBase.h"

ActionSequenceStepperBase::ActionSequenceStepperBase(QObject* parent)
    : QObject(parent)
{
}

void ActionSequenceStepperBase::triggerNext()
{
    goToNext();
    emitNotification();
}

void ActionSequenceStepperBase::triggerNth(int n)
{
    goToNth(n);
    emitNotification();
}

void ActionSequenceStepperBase::init()
{
    emitNotification();
}
