#include "SectionMenu.h"

#include <QAction>
#include <QPaintEvent>
#include <QPainter>

namespace {
// The text's distance from the menu's edge and from the line after it.
const int SECTION_MENU_MARGIN = 10;
}

SectionMenu::SectionMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
}

void SectionMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    const QFontMetrics metrics(font());
    for (QAction* action : actions()) {
        if (!action->isSeparator() || action->text().isEmpty() || !action->isVisible())
            continue;
        const QRect line = actionGeometry(action);
        if (!event->rect().intersects(line))
            continue;
        // The text on the menu's own background, the line going on after it.
        const QRect text(line.left() + SECTION_MENU_MARGIN, line.top(), metrics.horizontalAdvance(action->text()),
                         line.height());
        painter.fillRect(QRect(line.left(), line.top(), text.right() + SECTION_MENU_MARGIN - line.left(), line.height()),
                         palette().color(backgroundRole()));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, action->text());
    }
}
