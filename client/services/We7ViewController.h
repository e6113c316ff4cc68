#pragma once

#include "DCViewController.h"

// The view controller of the we7 page: the page is the view. Stands in for
// the full controller until it is built: a search only starts the page's.
class We7ViewController : public DCViewController
{
    Q_OBJECT
public:
    explicit We7ViewController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    void onSearch(const QString& text) override;

signals:
    void searchStarted(QString text);
};
