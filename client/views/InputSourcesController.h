#pragma once

#include "DCViewController.h"

// The line inputs of the players.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class InputSourcesController : public DCViewController
{
    Q_OBJECT
public:
    InputSourcesController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
};
