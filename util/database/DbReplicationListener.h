#pragma once

#include <QObject>
#include <QVariant>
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
    // The revision as it came: one that no int holds would be cut to some
    // other number on the way in. The client reads it.
    void databaseChanged(QVariant newRevision);
    void databaseQuickChanges(QVariantMap changeDict);

signals:
    void changed(QVariant newRevision);
    void quickChanges(QVariantMap changeDict);
};
