#pragma once

#include "ActionSequenceStepperBase.h"

#include <QList>

// A stepper over a list of values of type T (int, QPixmap or QString),
// starting at the first. The list is never empty.
template<typename T>
class ActionSequenceStepper : public ActionSequenceStepperBase
{
public:
    ActionSequenceStepper(const QList<T>& sequence, QObject* parent)
        : ActionSequenceStepperBase(parent)
        , m_sequence(sequence)
    {
    }

    int index() const { return m_index; }

    void goToNext() override { m_index = (m_index + 1) % m_sequence.size(); }
    // n is never negative.
    void goToNth(int n) override { m_index = n % m_sequence.size(); }
    void emitNotification() override { emit triggered(m_sequence.at(m_index)); }

private:
    QList<T> m_sequence;
    int m_index = 0;
};
