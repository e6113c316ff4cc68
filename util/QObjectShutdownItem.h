#pragma once

#include "ShutdownManagerItem.h"

#include <QObject>
#include <QPointer>

// Deletes a QObject at shutdown unless it is already gone.
class QObjectShutdownItem : public ShutdownManagerItem
{
public:
    QObjectShutdownItem(QObject* object, int priority);
    void kill() override;

private:
    QPointer<QObject> m_object;
};
