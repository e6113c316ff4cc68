#include "DlnaWidget.h"

#include "DLNAViewController.h"

DlnaWidget::DlnaWidget(DCController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
}

void DlnaWidget::launchDLNABrowser(UPnPDevice*)
{
    m_controller->setController(new DLNAViewController(m_controller, nullptr));
}
