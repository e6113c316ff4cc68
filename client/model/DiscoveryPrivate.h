#pragma once

#include "DatagramWarnings.h"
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
    // Announcements of no use (an unknown action, a tracer without a port)
    // are logged at most once a minute per sender.
    DatagramWarnings unusableWarnings;
};
