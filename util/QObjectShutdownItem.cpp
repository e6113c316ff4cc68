/*
 * Deletes the object at shutdown; QPointer becomes null if it died earlier.
 */
#include "QObjectShutdownItem.h"

QObjectShutdownItem::QObjectShutdownItem(QObject* object, int priority)
    : ShutdownManagerItem(priority)
    , m_object(object)
{
}

void QObjectShutdownItem::kill()
{
    delete m_object.data();
}
