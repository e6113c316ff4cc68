/*
 * Gives a container's rows the columns of a track list by overriding the hooks of the base table.
 * The base model calls columnTitle() and columnWidth() for its header and dataForObject() for its
 * cells; roles other than text, such as artwork and the now-playing mark, are passed back to the
 * base class.
 */
#include "DLNAAlbumContainer.h"

#include "UPnPCDObject.h"

#include <QTime>

AlbumContainer::AlbumContainer(UPnPCDContainer* container, QObject* parent)
    : ContainerList(container, parent)
{
}

QString AlbumContainer::columnTitle(int column) const
{
    switch (column) {
    case 0:
        return tr("Track");
    case 1:
        return tr("Artist");
    case 2:
        return tr("Duration");
    case 3:
        return tr("Position");
    }
    return QString();
}

int AlbumContainer::columnWidth(int column) const
{
    return column >= 2 ? 100 : 300;
}

QString AlbumContainer::durationText(const QTime& duration)
{
    if (!duration.isValid())
        return QString();
    const int minutes = duration.minute();
    const QString seconds = QString::number(duration.second()).rightJustified(2, QLatin1Char('0'));
    // A zero hour is left out and the minutes then go unpadded: 0:03:07 gives "3:07", while
    // 1:03:07 gives "1:03:07".
    if (duration.hour() > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(duration.hour())
            .arg(QString::number(minutes).rightJustified(2, QLatin1Char('0')), seconds);
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds);
}

QVariant AlbumContainer::dataForObject(UPnPCDObject* obj, int column, int role) const
{
    if (!obj || (role != Qt::DisplayRole && role != Qt::EditRole))
        return ContainerList::dataForObject(obj, column, role);
    switch (column) {
    case 0:
        return obj->title();
    case 1:
        return obj->metadata(QStringLiteral("artist"));
    case 2: {
        const QVariant duration = obj->metadata(QStringLiteral("duration"));
        // A track without a duration gets an empty cell; a value that converts to no valid time
        // gets the empty string of durationText().
        return duration.isValid() ? QVariant(durationText(duration.toTime())) : QVariant();
    }
    case 3:
        return obj->metadata(QStringLiteral("originalTrackNumber"));
    }
    return QVariant();
}
