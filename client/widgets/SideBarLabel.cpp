/*
 * Holds a side-bar label's state and sorts mouse releases into clicked() or openCloseToggled().
 * The mouse handlers do not pass events on to QPushButton, so clicked() is emitted by hand.
 */
#include "SideBarLabel.h"

#include <QMouseEvent>

namespace {
// The width of the disclosure arrow at the label's left.
const int arrowWidth = 20;
}

SideBarLabel::SideBarLabel(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setCheckable(false);
}

int SideBarLabel::isOpen() const
{
    return m_open;
}

void SideBarLabel::setOpen(int open)
{
    m_open = open;
}

bool SideBarLabel::isSelected() const
{
    return m_selected;
}

void SideBarLabel::setSelected(bool selected)
{
    m_selected = selected;
}

int SideBarLabel::depth() const
{
    return m_depth;
}

void SideBarLabel::setDepth(int depth)
{
    m_depth = depth;
}

bool SideBarLabel::clickOpens() const
{
    return m_clickOpens;
}

void SideBarLabel::setClickOpens(bool on)
{
    m_clickOpens = on;
}

void SideBarLabel::mousePressEvent(QMouseEvent* event)
{
    // Kept from the button, so it never shows a pressed state.
    event->accept();
}

void SideBarLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // State 2 is tested first, so an entry with nothing to open is clicked even when clickOpens is
    // on. Otherwise an x of 20 still counts as the arrow and 21 as the entry.
    if (m_open == 2 || (!m_clickOpens && event->pos().x() > arrowWidth))
        emit clicked(false);
    else
        emit openCloseToggled();
}

void SideBarLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    emit doubleClicked();
}
