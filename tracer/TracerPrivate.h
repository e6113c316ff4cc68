#pragma once

#include "Tracer.h"

#include <QTimer>

class Broadcast;
class LogFilterProxyModel;
class LogModel;
class QFile;
class QSplashScreen;
class QUdpSocket;

// What the tracer's window holds: the log socket, the broadcast endpoint,
// the models, and today's log file with the timer that checks its date.
class Tracer::TracerPrivate
{
public:
    TracerPrivate();
    // Stops the timer and deletes the log file, the models and the endpoint
    // (a started endpoint says "byebye" as it goes).
    ~TracerPrivate();

    QUdpSocket* logSocket = nullptr;
    Broadcast* broadcast = nullptr;
    QSplashScreen* splash = nullptr;
    bool heardOtherTracer = false;
    LogFilterProxyModel* proxyModel = nullptr;
    LogModel* logModel = nullptr;
    QFile* logFile = nullptr;
    QTimer logFileTimer;
    Tracer::Clock clock;
};
