#pragma once

#include "TracksListProxyController.h"

// The tracks of one album, under its cover.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class AlbumTracksController : public TracksListProxyController
{
    Q_OBJECT
public:
    AlbumTracksController(DCController* controller, int albumId);

    int albumId() const { return m_albumId; }

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    bool canQueue(const QModelIndex& index) const override;

private:
    int m_albumId;
};
