/*
 * Builds role descriptions, by key or with one fixed value, and prints them, alone or as a list,
 * to a debug stream.
 */
#include "VariantModelRoleInfo.h"

VariantModelRoleInfo::VariantModelRoleInfo(const QString& key, int role)
    : key(key)
    , role(role)
{
}

VariantModelRoleInfo VariantModelRoleInfo::uniform(int role, const QVariant& value)
{
    // The value must not be null to count as uniform: with a null one VariantTableModel::data()
    // looks up the empty key.
    VariantModelRoleInfo info(QString(), role);
    info.uniformValue = value;
    return info;
}

QDebug operator<<(QDebug debug, const VariantModelRoleInfo& info)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "VariantModelRoleInfo @" << static_cast<const void*>(&info) << "\n"
                    << "  key:" << info.key << "\n"
                    << " role:" << info.role;
    // The same null test by which data() chooses between the uniform value and the key.
    if (!info.uniformValue.isNull())
        debug << "\n"
              << "uniform:" << info.uniformValue;
    return debug;
}

QDebug operator<<(QDebug debug, const QList<VariantModelRoleInfo>& list)
{
    {
        QDebugStateSaver saver(debug);
        debug.nospace() << "VariantModelRoleInfoList @" << static_cast<const void*>(&list)
                        << "\n";
    }
    for (const VariantModelRoleInfo& info : list)
        debug << info << "\n";
    return debug;
}
