/*
 * Scrolls vertically by itself while a drag rests near the top or bottom edge. Positions from the
 * area's own drag events and from callers of onEnter meet in onDrag, which stores the last one and
 * runs or stops a single repeating timer. Each timeout picks the direction from that stored
 * position, so scrolling goes on while the pointer is still; leaving or dropping ends it.
 */
#include "AutoScrollArea.h"

#include <QDragEnterEvent>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr int AUTO_SCROLL_MARGIN = 50;
constexpr int AUTO_SCROLL_STEP = 10;
constexpr int AUTO_SCROLL_INTERVAL_MS = 250;

}

AutoScrollArea::AutoScrollArea(QWidget* parent)
    : QScrollArea(parent)
    , m_timer(new QTimer(this))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Drags reach the area through its viewport.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    m_timer->setInterval(AUTO_SCROLL_INTERVAL_MS);
    connect(m_timer, &QTimer::timeout, this, &AutoScrollArea::onTimeout);
}

bool AutoScrollArea::inUpperMargin(const QPoint& pos) const
{
    return pos.y() < AUTO_SCROLL_MARGIN;
}

bool AutoScrollArea::inLowerMargin(const QPoint& pos) const
{
    // With a viewport 400 pixels high this holds from y = 351 on.
    return pos.y() > viewport()->height() - AUTO_SCROLL_MARGIN;
}

bool AutoScrollArea::inMargin(const QPoint& pos) const
{
    return inUpperMargin(pos) || inLowerMargin(pos);
}

bool AutoScrollArea::isScrolling() const
{
    return m_timer->isActive();
}

void AutoScrollArea::onDrag(const QPoint& pos)
{
    m_lastDrag = pos;
    // A running timer is left alone: starting it again on every move would push the timeout back,
    // and a steadily moving drag would not scroll.
    if (!inMargin(pos))
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

void AutoScrollArea::onEnter(const QPoint& pos)
{
    onDrag(pos);
}

void AutoScrollArea::onLeave()
{
    m_timer->stop();
}

void AutoScrollArea::onDrop(const QPoint&)
{
    m_timer->stop();
}

void AutoScrollArea::dragEnterEvent(QDragEnterEvent* event)
{
    onDrag(event->pos());
    event->acceptProposedAction();
}

void AutoScrollArea::dragMoveEvent(QDragMoveEvent* event)
{
    onDrag(event->pos());
}

void AutoScrollArea::dragLeaveEvent(QDragLeaveEvent*)
{
    m_timer->stop();
}

void AutoScrollArea::dropEvent(QDropEvent*)
{
    m_timer->stop();
}

void AutoScrollArea::onTimeout()
{
    // setValue keeps to the bar's range, so at either end a step changes nothing.
    QScrollBar* bar = verticalScrollBar();
    // A short area has both margins at once: it scrolls down.
    if (inLowerMargin(m_lastDrag))
        bar->setValue(bar->value() + AUTO_SCROLL_STEP);
    else if (m_lastDrag.y() <= AUTO_SCROLL_MARGIN - 1)
        bar->setValue(bar->value() - AUTO_SCROLL_STEP);
}
