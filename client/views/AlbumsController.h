#pragma once

#include "DCViewController.h"

// The album grid of the library.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class AlbumsController : public DCViewController
{
    Q_OBJECT
public:
    AlbumsController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    bool canQueue(const QModelIndex& index) const override;
};
