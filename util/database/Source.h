#pragma once

#include <QDebug>
#include <QString>
#include <QVariant>

namespace Database {

// The state column of table source: 0 for a new source, 1 for a deleted
// one; other values are kept as they are.
enum SourceState {
    SourceNew = 0,
    SourceDeleted = 1
};

// A row of table source.
class Source
{
public:
    Source() = default;
    explicit Source(const QVariant& variant);

    QVariant toVariant() const;

    int id = -1;
    QString name;
    QString uuid;
    int stamp = -1;
    int state = SourceNew;
};

}

QDebug operator<<(QDebug debug, const Database::Source& source);
