/*
 * Connects a signal named by text to a slot that sets a style sheet on the widget, which makes Qt
 * polish it again.
 */
#include "StyleSheetUpdater.h"

#include <QApplication>
#include <QWidget>

StyleSheetUpdater::StyleSheetUpdater(QWidget* widget, const QByteArray& signal)
    : QObject(widget)
    , m_widget(widget)
{
    connect(widget, signal.constData(), this, SLOT(apply()));
}

void StyleSheetUpdater::apply()
{
    QString sheet = qApp->styleSheet();
    if (sheet.isEmpty())
        sheet = m_widget->styleSheet();
    m_widget->setStyleSheet(sheet);
}
