#pragma once

#include <QDateTime>

#include <functional>

// The clock by which the service clients age their cached answers. Tests
// replace it to step over minutes and midnights without waiting.
namespace ServiceClock {

QDateTime now();
// Replaces the clock; an empty function restores the system clock.
void setNow(const std::function<QDateTime()>& now);

}
