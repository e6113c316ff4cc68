#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QVariant>

// One item-data role of a VariantTableModel: the key path of its value in
// each row, or one uniform value for every row (then the key is unused).
struct VariantModelRoleInfo
{
    VariantModelRoleInfo(const QString& key, int role);
    static VariantModelRoleInfo uniform(int role, const QVariant& value);

    QString key;
    int role = 0;
    // Named apart from the static uniform(), which C++ can't overload with
    // a data member.
    QVariant uniformValue;
};

QDebug operator<<(QDebug debug, const VariantModelRoleInfo& info);
QDebug operator<<(QDebug debug, const QList<VariantModelRoleInfo>& list);
