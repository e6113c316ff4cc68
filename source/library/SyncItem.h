#pragma once

#include "SourceDb.h"

#include <QObject>
#include <QVariant>

// One change of a library waiting to be sent to the master. The queue
// sends one item at a time; the master's answer completes it.
class SyncItem : public QObject
{
    Q_OBJECT
public:
    explicit SyncItem(SourceDb* db);
    virtual void process() = 0;

signals:
    void done();

public slots:
    // Whatever the answer, the item is done.
    void onComplete(QVariant answer);

protected:
    void send(const QString& method, const QVariant& value);

    SourceDb* db;
};
