#pragma once

#include "DCViewController.h"
#include "DLNAContentBrowser.h"
#include <QPointer>

// The view controller of a media server's page.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class DLNAViewController : public DCViewController
{
    Q_OBJECT
public:
    DLNAViewController(DCController* controller, DLNAContentBrowser* browser);

    DLNAContentBrowser* browser() const { return m_browser; }

    QAbstractItemModel* model() const override;
    int defaultView() const override;

private:
    QPointer<DLNAContentBrowser> m_browser;
};
