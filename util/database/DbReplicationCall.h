#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>

// One outstanding request of the replication client to the master. It is the
// receiver of the node's callback, so that an answer to a request that was
// given up (time-out, lost connection, another master) finds its receiver
// deleted and is dropped by the node instead of reaching the client.
class DbReplicationCall : public QObject
{
    Q_OBJECT
public:
    DbReplicationCall(const QString& method, int timeoutMs, QObject* parent);

    QString method() const { return m_method; }

public slots:
    void onAnswer(QVariant value);

signals:
    void answered(QVariant value);
    void timedOut();

private:
    QString m_method;
    QTimer m_timer;
};
