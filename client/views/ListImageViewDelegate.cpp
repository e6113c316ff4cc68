#include "ListImageViewDelegate.h"

#include "ListView.h"

ListImageViewDelegate::ListImageViewDelegate(ListView*, QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void ListImageViewDelegate::modelChanged()
{
}

void ListImageViewDelegate::setFirstOnly(bool firstOnly)
{
    m_firstOnly = firstOnly;
}
