#include "Alarm.h"

#include "AlarmPrivate.h"

namespace {
const int CHECK_INTERVAL_MS = 60000;
const int SECONDS_PER_DAY = 86400;
}

Alarm::AlarmPrivate::AlarmPrivate(Alarm* parent)
    : QObject(parent)
{
    // A late coarse timer could step past the alarm's second and lose the day.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(false);
    connect(&timer, &QTimer::timeout, this, &AlarmPrivate::onTimeout);
}

void Alarm::AlarmPrivate::onTimeout()
{
    check(QTime::currentTime());
}

void Alarm::AlarmPrivate::check(const QTime& now)
{
    const QTime target = time.isNull() ? QTime(0, 0) : time;
    int seconds = now.secsTo(target);
    if (seconds < 0)
        seconds += SECONDS_PER_DAY;

    if (seconds == 0) {
        emit activated();
        timer.start(CHECK_INTERVAL_MS);
    } else if (seconds < 60) {
        // Aim at the start of the alarm's second, not at the same fraction
        // of a second as now, so that a slightly late wake-up still lands in it.
        timer.start(seconds * 1000 - now.msec());
    }
}

Alarm::Alarm(QObject* parent)
    : QObject(parent)
    , d(new AlarmPrivate(this))
{
    connect(d, &AlarmPrivate::activated, this, &Alarm::activated);
}

Alarm::~Alarm() = default;

QTime Alarm::time() const
{
    return d->time;
}

void Alarm::setTime(QTime time)
{
    d->time = time;
}

void Alarm::enable()
{
    d->timer.start(CHECK_INTERVAL_MS);
    // Check at once too: a first check a minute from now would miss an alarm
    // time within that minute, and with it the whole day.
    d->onTimeout();
}

void Alarm::disable()
{
    d->timer.stop();
}
