#pragma once

#include "Discovery.h"

#include <QHostAddress>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

class Broadcast;
class Node;
class SSDPListener;

class Discovery::DiscoveryPrivate
{
public:
    DiscoveryPrivate();
    ~DiscoveryPrivate();

    SSDPListener* listener = nullptr; // UPnP mode only; owned
    QSharedPointer<Node> master;
    QTimer masterSearchTimer;
    Broadcast* broadcast = nullptr; // broadcast mode only; owned, never started
    QString lastMasterName;
    QList<QUuid> rooms;
    QList<QUuid> sources;
    QHostAddress tracerAddress;
    QUuid tracerId;
    quint16 tracerPort = 0;
};
