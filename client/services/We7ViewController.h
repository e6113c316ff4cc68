#pragma once

#include "StreamingViewController.h"

// The view controller of the we7 page: the page is the view; searches go to
// the we7 client, whose answer the page shows.
class We7ViewController : public StreamingViewController
{
    Q_OBJECT
public:
    explicit We7ViewController(DCController* controller);

protected:
    void requestSearch(const QString& term, const QString& category) const override;
};
