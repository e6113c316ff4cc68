#pragma once

#include "Discovery.h"

#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QTimer>
#include <QUuid>

class Broadcast;
class HTTPServer;

class Discovery::DiscoveryPrivate
{
public:
    bool weAreMaster = false;
    bool canBeMaster = false;
    bool holdElection = false;
    QSharedPointer<Node> master;
    HTTPServer* httpServer = nullptr;
    quint16 rpcPort = 0;
    QTimer electionTimer;
    QString advertisementName;
    QString advertisementType;
    QStringList flags;
    Broadcast* broadcast = nullptr;
    mutable QMutex sourceLock;
    QMap<QUuid, QHostAddress> sources;
    QHostAddress tracerAddress;
    QUuid tracerId;
    quint16 tracerPort = 0;
};
