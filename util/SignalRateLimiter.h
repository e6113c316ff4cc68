#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTime>
#include <QTimer>
#include <QVariant>

// Merges a burst of activations into one firing: it fires once the
// activations pause for the quiet time, or at once when an activation comes
// more than the minimum interval after the burst began. Each firing carries
// the last value given and the number of activations merged.
class SignalRateLimiter : public QObject
{
    Q_OBJECT
public:
    explicit SignalRateLimiter(QObject* parent = nullptr);

    void setQuietTime(int ms);
    void setMinimumInterval(int ms);
    // Whether activations wait for a firing.
    bool isPending() const { return m_timer.isActive(); }

signals:
    void fired();
    void fired(int);
    void fired(double);
    void fired(bool);
    void fired(QString);
    void fired(QTime);
    void firedN(int n);
    void firedN(int n, int);
    void firedN(int n, double);
    void firedN(int n, bool);
    void firedN(int n, QString);
    void firedN(int n, QTime);

public slots:
    void activate();
    void activate(int value);
    void activate(double value);
    void activate(bool value);
    void activate(QString value);
    void activate(QTime value);

private slots:
    void onTimeout();
    void onQuietTimer();

private:
    // The quiet timer is not restarted by every activation of a burst (a
    // replica applying a change set activates once per row): it runs on,
    // and when it ends early it waits for the rest of the quiet time.
    QTimer m_timer;
    QElapsedTimer m_quietClock; // since the last activation
    QElapsedTimer m_burstClock; // invalid while no burst is pending
    int m_quietTime = 100;
    int m_minimumInterval = 100;
    QVariant m_value;
    int m_count = 0;
};
