#pragma once

#include "DCViewController.h"

class InputSourceModel;

// The line inputs of the selected room's player (of every room while the
// room has no player), as a list; activating an available input switches
// its player to it.
class InputSourcesController : public DCViewController
{
    Q_OBJECT
public:
    explicit InputSourcesController(DCController* controller);

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;

public slots:
    void onPlay(const QModelIndex& index) override;

private slots:
    void onRoomNodeChanged();

private:
    InputSourceModel* m_model;
};
