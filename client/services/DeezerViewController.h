#pragma once

#include "DCViewController.h"

// The view controller of the Deezer page: the page is the view. Stands in for
// the full controller until it is built: a search only starts the page's.
class DeezerViewController : public DCViewController
{
    Q_OBJECT
public:
    explicit DeezerViewController(DCController* controller);

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    void onSearch(const QString& text) override;

signals:
    void searchStarted(QString text);
};
