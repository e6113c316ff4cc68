#pragma once

#include "Artist.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Database {

// The full description of a track to be stored, its artists and genre by
// name. (source, sourceId) identifies it.
class Track
{
public:
    Track() = default;
    explicit Track(const QVariantMap& map);

    QVariant toVariant() const;

    QString title;
    int duration = 0;
    int streamed = -1;
    QByteArray url;
    QString info;
    QString imageId;
    int source = -1;
    int sourceId = -1;
    Artist performer;
    Artist composer;
    Artist conductor;
    QString genre;
    int position = 0;
};

}

QDebug operator<<(QDebug debug, const Database::Track& track);
QDebug operator<<(QDebug debug, const QList<Database::Track>& tracks);
