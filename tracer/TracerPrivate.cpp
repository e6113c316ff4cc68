/*
 * Gives the window's state a local-time clock and frees the receiver, models and endpoint; the
 * splash is left to ~Tracer().
 */
#include "TracerPrivate.h"

#include "Broadcast.h"
#include "LogFilterProxyModel.h"
#include "LogModel.h"
#include "LogReceiver.h"

Tracer::TracerPrivate::TracerPrivate()
    : clock([] { return QDateTime::currentDateTime(); })
{
}

Tracer::TracerPrivate::~TracerPrivate()
{
    logFileTimer.stop();
    delete receiver;
    delete logModel;
    delete proxyModel;
    delete broadcast;
}
