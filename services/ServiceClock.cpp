/*
 * Hands out the time of the replacement function if one is set, otherwise the system's current UTC
 * time.
 */
#include "ServiceClock.h"

namespace {
std::function<QDateTime()>& replacedClock()
{
    static std::function<QDateTime()> replaced;
    return replaced;
}
}

namespace ServiceClock {

QDateTime now()
{
    return replacedClock() ? replacedClock()() : QDateTime::currentDateTimeUtc();
}

void setNow(const std::function<QDateTime()>& now)
{
    replacedClock() = now;
}

}
