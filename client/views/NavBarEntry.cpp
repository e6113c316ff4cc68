/*
 * Wraps a text label and announces a click twice, without and with the entry.
 */
#include "NavBarEntry.h"

#include <QLabel>

NavBarEntry::NavBarEntry(DropDownMenuScene*, const QString& text)
    : QWidget(nullptr)
    , label(new QLabel(text, this))
{
}

QString NavBarEntry::text() const
{
    return label->text();
}

void NavBarEntry::onClicked()
{
    emit clicked();
    emit clicked(this);
}
