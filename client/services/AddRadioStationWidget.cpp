#include "AddRadioStationWidget.h"

AddRadioStationWidget::AddRadioStationWidget(DCController*)
{
}

void AddRadioStationWidget::showDriller()
{
    m_drillerShown = true;
}

void AddRadioStationWidget::search(QString text)
{
    m_lastSearch = text;
}
