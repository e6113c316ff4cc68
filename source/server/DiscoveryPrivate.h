#pragma once

#include "Discovery.h"

#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QTimer>
#include <QUuid>

class Broadcast;
class HTTPServer;
class SSDPAdvertise;
class SSDPListener;
class UPnPDevice;
class UPnPDeviceProvider;
class UPnPService;
class UPnPServiceImplementation;

class Discovery::DiscoveryPrivate
{
public:
    bool weAreMaster = false;
    bool canBeMaster = false;
    bool holdElection = false;
    SSDPListener* ssdpListener = nullptr;
    SSDPAdvertise* ssdpAdvertiser = nullptr;
    QSharedPointer<Node> master;
    HTTPServer* httpServer = nullptr;
    quint16 rpcPort = 0;
    UPnPDeviceProvider* deviceProvider = nullptr;
    // The Master service while it is not part of the device.
    UPnPService* masterService = nullptr;
    // Our own device and the implementations of its services: made in UPnP
    // mode and freed with the discovery, after the advertiser said byebye.
    UPnPDevice* device = nullptr;
    QList<UPnPServiceImplementation*> implementations;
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
