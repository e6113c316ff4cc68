/*
 * The earlier state returned by blockSignals(true) decides whether the destructor unblocks the
 * object.
 */
#include "SignalBlocker.h"

SignalBlocker::SignalBlocker(QObject* object)
    : m_object(object)
{
    if (m_object)
        m_wasBlocked = m_object->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
    if (m_object && !m_wasBlocked)
        m_object->blockSignals(false);
}
