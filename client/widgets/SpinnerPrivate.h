#pragma once

#include "Spinner.h"

#include <QPixmap>
#include <QTimer>

// The spinner's state and timers; a child of the spinner, deleted with it.
class Spinner::SpinnerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit SpinnerPrivate(Spinner* spinner);

    Spinner* spinner;
    int stepCount = 12;
    // Degrees, a multiple of 360 / stepCount below 360.
    int angle = 0;
    QTimer rotateTimer;
    QTimer showTimer;
    QPixmap picture;
    bool opaque = true;

private slots:
    void onTimeout();
    void onShowTimeout();
};
