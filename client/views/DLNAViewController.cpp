#include "DLNAViewController.h"

DLNAViewController::DLNAViewController(DCController* controller, DLNAContentBrowser* browser)
    : DCViewController(controller)
    , m_browser(browser)
{
}

QAbstractItemModel* DLNAViewController::model() const
{
    return nullptr;
}

int DLNAViewController::defaultView() const
{
    return 4;
}
