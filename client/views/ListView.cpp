#include "ListView.h"

#include <QContextMenuEvent>

ListView::ListView(QWidget* parent)
    : QTableView(parent)
{
}

int ListView::publicVerticalOffset() const
{
    return verticalOffset();
}

void ListView::setColumn0IsImage(bool image, bool overlay, const QString& label1,
                                 const QString& label2)
{
    m_column0IsImage = image;
    m_overlayShown = overlay;
    m_overlayLabels = QStringList {label1, label2};
    setMouseTracking(!overlay);
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuClick(event->globalPos(), indexAt(event->pos()));
}
