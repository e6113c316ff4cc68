#pragma once

#include "Alarm.h"

#include <QTimer>

// The checks behind Alarm: once a minute, then, within the last minute,
// a single wait that ends on the alarm time.
class Alarm::AlarmPrivate : public QObject
{
    Q_OBJECT
public:
    explicit AlarmPrivate(Alarm* parent);

    // One check at the given time of day.
    void check(const QTime& now);

    QTimer timer;
    QTime time;

signals:
    void activated();

public slots:
    void onTimeout();
};
