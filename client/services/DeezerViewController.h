#pragma once

#include "StreamingViewController.h"

// The view controller of the Deezer page: the page is the view; searches go
// to the Deezer client, whose answer the page shows.
class DeezerViewController : public StreamingViewController
{
    Q_OBJECT
public:
    explicit DeezerViewController(DCController* controller);

protected:
    void requestSearch(const QString& term, const QString& category) const override;
};
