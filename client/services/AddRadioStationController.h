#pragma once

#include "DCViewController.h"

// The view controller of the TuneIn page: the search field searches TuneIn.
class AddRadioStationController : public DCViewController
{
    Q_OBJECT
public:
    explicit AddRadioStationController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    void onSearch(const QString& text) override;

signals:
    void search(QString text);
};
