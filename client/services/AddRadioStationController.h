#pragma once

#include "DCViewController.h"

// The view controller of the TuneIn page: no list of its own (the page is
// the shell's page widget), the TuneIn account footer under it, and the
// search field searching TuneIn.
class AddRadioStationController : public DCViewController
{
    Q_OBJECT
public:
    explicit AddRadioStationController(DCController* controller);

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    QWidget* createFooterWidget() const override;
    void onSearch(const QString& text) override;

signals:
    void search(QString text);
};
