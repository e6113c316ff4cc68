#include "TracerPrivate.h"

#include "Broadcast.h"
#include "LogFilterProxyModel.h"
#include "LogModel.h"

#include <QFile>

Tracer::TracerPrivate::TracerPrivate()
    : clock([] { return QDateTime::currentDateTime(); })
{
}

Tracer::TracerPrivate::~TracerPrivate()
{
    logFileTimer.stop();
    delete logFile;
    delete logModel;
    delete proxyModel;
    delete broadcast;
}
