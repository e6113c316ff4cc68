#pragma once

#include <QObject>
#include <QVariantMap>

// The subscriber of the master's notifications for the replication client.
// The node invokes any slot named like a notification, so the client does not
// subscribe itself: a master could otherwise call its internal slots (an
// unrequested change set, a clone). This object offers the two notifications
// only.
class DbReplicationListener : public QObject
{
    Q_OBJECT
public:
    explicit DbReplicationListener(QObject* parent = nullptr);

public slots:
    void databaseChanged(int newRevision);
    void databaseQuickChanges(QVariantMap changeDict);

signals:
    void changed(int newRevision);
    void quickChanges(QVariantMap changeDict);
};
