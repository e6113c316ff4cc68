#pragma once

#include "Tracer.h"

#include <QTimer>

class Broadcast;
class LogFilterProxyModel;
class LogFinder;
class LogModel;
class QSplashScreen;
class LogReceiver;

// What the tracer's window holds: the log receiver (socket and today's log
// file), the broadcast endpoint, the models, and the timer that checks the
// file's date.
class Tracer::TracerPrivate
{
public:
    TracerPrivate();
    // Stops the timer and deletes the receiver, the models and the endpoint
    // (a started endpoint says "byebye" as it goes).
    ~TracerPrivate();

    LogReceiver* receiver = nullptr;
    Broadcast* broadcast = nullptr;
    QSplashScreen* splash = nullptr;
    bool heardOtherTracer = false;
    LogFilterProxyModel* proxyModel = nullptr;
    LogModel* logModel = nullptr;
    QTimer logFileTimer;
    // The search of the window (a child of it).
    LogFinder* finder = nullptr;
    Tracer::Clock clock;
};
