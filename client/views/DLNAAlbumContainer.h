#pragma once

#include "DLNAContainerList.h"

// The tracks of a music album: track, artist, duration and position.
class AlbumContainer : public ContainerList
{
    Q_OBJECT
public:
    explicit AlbumContainer(UPnPCDContainer* container, QObject* parent = nullptr);

    QVariant dataForObject(UPnPCDObject* obj, int column, int role) const override;

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString durationText(const QTime& duration);

protected:
    QString columnTitle(int column) const override;
    int columnWidth(int column) const override;
};
