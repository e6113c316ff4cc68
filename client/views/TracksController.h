#pragma once

#include "TracksListProxyController.h"

// The list of every track of the library.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class TracksController : public TracksListProxyController
{
    Q_OBJECT
public:
    TracksController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    bool canQueue(const QModelIndex& index) const override;
};
