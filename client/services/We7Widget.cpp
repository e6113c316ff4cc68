#include "We7Widget.h"

We7Widget::We7Widget(DCController*, QWidget* parent)
    : QWidget(parent)
{
}

void We7Widget::onSearchStarted(QString text)
{
    m_lastSearch = text;
}
