/*
 * Builds column descriptions and prints them, alone or as a list, to a debug stream.
 */
#include "VariantModelColumnInfo.h"

VariantModelColumnInfo::VariantModelColumnInfo(const QString& key, const QString& header)
    : key(key)
    , header(header)
{
}

QDebug operator<<(QDebug debug, const VariantModelColumnInfo& info)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "VariantModelColumnInfo @" << static_cast<const void*>(&info)
                    << "    key:" << info.key << " header:" << info.header;
    return debug;
}

QDebug operator<<(QDebug debug, const QList<VariantModelColumnInfo>& list)
{
    {
        // The saver lives only in this block: nospace() covers the heading, and the caller's
        // stream settings are back before the entries are printed.
        QDebugStateSaver saver(debug);
        debug.nospace() << "VariantModelColumnInfoList @" << static_cast<const void*>(&list)
                        << "\n";
    }
    for (const VariantModelColumnInfo& info : list)
        debug << info << "\n";
    return debug;
}
