#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// The process-wide place to publish a named notification; every listener of
// notified() receives it, in the thread that owns the center.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter* instance();

    // Safe from any thread: from another thread the emission is queued to
    // the owner's event loop.
    void notify(const QString& name, const QList<QVariant>& args);

signals:
    void notified(QString name, QVariantList args);

private:
    NotificationCenter() = default;
};
