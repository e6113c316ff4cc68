#pragma once

#include <QDebug>
#include <QList>
#include <QString>

// One column of a VariantTableModel: the key path of the value it shows
// and its header text.
struct VariantModelColumnInfo
{
    VariantModelColumnInfo(const QString& key, const QString& header);

    QString key;
    QString header;
};

QDebug operator<<(QDebug debug, const VariantModelColumnInfo& info);
QDebug operator<<(QDebug debug, const QList<VariantModelColumnInfo>& list);
