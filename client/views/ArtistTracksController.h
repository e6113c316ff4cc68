#pragma once

#include "TracksListProxyController.h"
#include "ArtistRole.h"

// The tracks of one artist, conductor or composer, under their albums' covers.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class ArtistTracksController : public TracksListProxyController
{
    Q_OBJECT
public:
    ArtistTracksController(DCController* controller, int artistId, ArtistRole role);

    int artistId() const { return m_artistId; }
    // The kind of artist grid the tracks were opened from.
    ArtistRole artistRole() const { return m_role; }

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    bool canQueue(const QModelIndex& index) const override;

private:
    int m_artistId;
    ArtistRole m_role;
};
