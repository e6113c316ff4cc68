#pragma once

#include <QObject>
#include <QTime>

// Emits activated() once a day when the wall clock reaches time().
class Alarm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QTime time READ time WRITE setTime)
public:
    explicit Alarm(QObject* parent = nullptr);
    ~Alarm() override;

    QTime time() const;

    class AlarmPrivate;

public slots:
    // Does not restart the checks.
    void setTime(QTime time);
    void enable();
    void disable();

signals:
    void activated();

private:
    AlarmPrivate* d;
};
