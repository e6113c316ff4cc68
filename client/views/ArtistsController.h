#pragma once

#include "DCViewController.h"
#include "ArtistRole.h"

// The grid of the library's artists, conductors or composers.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class ArtistsController : public DCViewController
{
    Q_OBJECT
public:
    ArtistsController(DCController* controller, ArtistRole role);

    ArtistRole artistRole() const { return m_role; }

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    bool canQueue(const QModelIndex& index) const override;

private:
    ArtistRole m_role;
};
