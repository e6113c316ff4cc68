#include "NotificationCenter.h"

#include <QMetaObject>

NotificationCenter* NotificationCenter::instance()
{
    // Created on first use, by the thread that will own it; never deleted.
    static NotificationCenter* center = new NotificationCenter;
    return center;
}

void NotificationCenter::notify(const QString& name, const QList<QVariant>& args)
{
    QMetaObject::invokeMethod(this, "notified", Qt::AutoConnection, Q_ARG(QString, name),
                              Q_ARG(QVariantList, args));
}
