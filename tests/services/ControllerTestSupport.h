#pragma once

// What the streaming controllers' tests (Deezer, we7) share beside
// ServiceTestSupport.h: the record of what a controller tells of its
// session, and the end of their web stand-ins.

#include "ServiceTestSupport.h"

#include <initializer_list>
#include <memory>

namespace ServiceTest {

// Appends what the controller tells, in order, to events: "complete:1" or
// "complete:0" when a sign-in request is answered, "loggedin:1" or
// "loggedin:0", and "error". The connections go with context.
template<typename Controller>
void recordSessionEvents(Controller* controller, QObject* context, QStringList* events)
{
    QObject::connect(controller, &Controller::loginRequestComplete, context,
                     [events](bool b) { *events << QStringLiteral("complete:%1").arg(b); });
    QObject::connect(controller, &Controller::loggedin, context,
                     [events](bool b) { *events << QStringLiteral("loggedin:%1").arg(b); });
    QObject::connect(controller, &Controller::error, context, [events] { *events << "error"; });
}

// Stops the stand-ins, then deletes what the run left to be deleted later.
inline void stopStandIns(std::initializer_list<std::unique_ptr<WebStandIn>*> standIns)
{
    for (std::unique_ptr<WebStandIn>* standIn : standIns)
        standIn->reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}
