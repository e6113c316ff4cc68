/*
 * Turns a refresh request into a queued signal, so listeners hear of completion after
 * updateConfigurations() has returned.
 */
#include "NetworkConfigurationProbe.h"

#include <QMetaObject>

NetworkConfigurationProbe::NetworkConfigurationProbe(QObject* parent)
    : QObject(parent)
{
}

void NetworkConfigurationProbe::updateConfigurations()
{
    QMetaObject::invokeMethod(this, &NetworkConfigurationProbe::updateCompleted, Qt::QueuedConnection);
}
