#pragma once

#include "DCViewController.h"

// The grid of the selected user's favourite radio stations.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class RadioStationsController : public DCViewController
{
    Q_OBJECT
public:
    RadioStationsController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    int viewFlags() const override;
    bool canDeleteIndex(const QModelIndex& index) const override;
};
