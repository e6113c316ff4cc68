/*
 * Implements one row of the side bar tree: a label on top and, from the first child on, a
 * container below it that is shown or hidden as the entry opens and closes. Clicks on the label
 * come in through onClicked(), which moves the selection and then emits signals that the bar
 * passes on as selected(). State changes are written to the label first, and the bar is then asked
 * for a delayed style refresh, because the style sheet reads the label's properties. The bar may
 * be null.
 */
#include "SideBarEntry.h"

#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarLabel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

SideBarEntry::SideBarEntry(SideBar* bar, AutoScrollArea* area, const QString& text)
    : m_label(new SideBarLabel(text, this))
    , m_bar(bar)
    , m_area(area)
{
    connect(m_label, &SideBarLabel::clicked, this, &SideBarEntry::onClicked);
    connect(m_label, &SideBarLabel::doubleClicked, this, &SideBarEntry::doubleClicked);
    connect(m_label, &SideBarLabel::openCloseToggled, this, &SideBarEntry::toggleChildrenVisibility);
    if (bar) {
        // Signal to signal: a click on any entry of this bar surfaces as the bar's own selected().
        connect(this, QOverload<SideBarEntry*>::of(&SideBarEntry::clicked), bar, &SideBar::selected);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
}

SideBarEntry::~SideBarEntry()
{
    // The children die with the child container after this destructor:
    // they must not reach back into a list that is already gone.
    for (SideBarEntry* child : qAsConst(m_children))
        disconnect(child, &QObject::destroyed, this, nullptr);
}

QString SideBarEntry::text() const
{
    return m_label->text();
}

void SideBarEntry::setText(const QString& text)
{
    m_label->setText(text);
}

void SideBarEntry::setSelectable(bool selectable)
{
    m_selectable = selectable;
}

bool SideBarEntry::isSelectable() const
{
    return m_selectable;
}

bool SideBarEntry::isSelected() const
{
    return m_selected;
}

void SideBarEntry::setDepth(int depth)
{
    m_depth = depth;
    m_label->setDepth(depth);
}

int SideBarEntry::depth() const
{
    return m_depth;
}

int SideBarEntry::isOpen() const
{
    // The stored state can differ from this answer: a heading closed with setIsOpen(0) still
    // reports 2 until it gets a child.
    return m_children.isEmpty() ? 2 : m_open;
}

void SideBarEntry::setIsOpen(int state)
{
    m_open = state;
    m_label->setOpen(state);
    if (m_childContainer)
        m_childContainer->setVisible(state == 1);
    if (m_bar)
        m_bar->forceStyleUpdate();
}

void SideBarEntry::setHasAdd()
{
    m_label->setProperty("has-add", true);
    m_label->setLayoutDirection(Qt::RightToLeft);
    if (m_bar)
        m_bar->forceStyleUpdate();
}

void SideBarEntry::setIsSelected(bool selected)
{
    m_selected = selected;
    m_label->setSelected(selected);
    // Only unselecting goes down the tree, so the bar can clear every level by visiting its
    // top-level entries.
    if (!selected) {
        for (SideBarEntry* child : qAsConst(m_children))
            child->setIsSelected(false);
    }
}

void SideBarEntry::addChild(SideBarEntry* child, int index)
{
    // Counted before the append, so it equals the number of rows already laid out and serves as
    // the index that puts the child last.
    const int count = m_children.size();
    if (index < 0 || index >= count)
        index = count;
    m_children.append(child);
    // A child deleted by its owner leaves the list, so that unselecting
    // never reaches a dead entry.
    connect(child, &QObject::destroyed, this, [this, child]() { m_children.removeAll(child); });

    if (!m_childContainer) {
        m_childContainer = new QWidget;
        m_childLayout = new QVBoxLayout;
        m_childLayout->setSpacing(0);
        m_childLayout->setContentsMargins(0, 0, 0, 0);
        layout()->addWidget(m_childContainer);
        m_childContainer->hide();
        // A leaf's 2 becomes closed with the first child, while a state set earlier is kept: after
        // setIsOpen(1) the container appears open.
        if (m_open == 2)
            m_open = 0;
        setIsOpen(m_open);
        m_label->setClickOpens(true);
        m_childContainer->setLayout(m_childLayout);
    }

    child->setDepth(m_depth + 1);
    m_childLayout->insertWidget(index, child);
    if (m_bar)
        m_bar->forceStyleUpdate();
}

void SideBarEntry::setChildIndex(SideBarEntry* child, int index)
{
    // Only a child may move: anything else would be pulled into the layout.
    if (!m_childLayout || !m_children.contains(child))
        return;
    const int current = m_childLayout->indexOf(child);
    if (index == current)
        return;
    m_childLayout->removeWidget(child);
    // Taking the child out shifts later rows up by one. With rows A, B, C, moving A to index 2
    // lowers it to 1, which gives B, A, C, with A in front of C as asked.
    if (current >= 0 && current < index)
        --index;
    m_childLayout->insertWidget(index, child);
}

void SideBarEntry::removeChild(SideBarEntry* child)
{
    if (!m_childLayout || !m_children.contains(child))
        return;
    m_childLayout->removeWidget(child);
    m_children.removeAll(child);
    // Otherwise the caller's later delete would still call into this entry.
    disconnect(child, &QObject::destroyed, this, nullptr);
    if (m_bar)
        m_bar->forceStyleUpdate();
}

QList<SideBarEntry*> SideBarEntry::childEntries() const
{
    return m_children;
}

SideBar* SideBarEntry::sideBar() const
{
    return m_bar;
}

AutoScrollArea* SideBarEntry::scrollArea() const
{
    return m_area;
}

SideBarLabel* SideBarEntry::label() const
{
    return m_label;
}

void SideBarEntry::toggleChildrenVisibility()
{
    // Both 1 and the initial 2 turn into 0, and 0 turns into 1.
    setIsOpen(!m_open);
}

void SideBarEntry::onClicked()
{
    // An entry that isn't selectable leaves the current selection alone but still emits both
    // signals, so a heading can react to clicks.
    if (m_selectable) {
        if (m_bar)
            m_bar->unselectAll(false);
        setIsSelected(true);
        if (m_bar)
            m_bar->forceStyleUpdate();
    }
    emit clicked();
    emit clicked(this);
}

void SideBarEntry::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_selectable) {
        // The old highlight goes at once; the new one follows through the
        // limiter while the menu is open.
        if (m_bar)
            m_bar->unselectAll(true);
        setIsSelected(true);
    }
    if (m_bar)
        m_bar->forceStyleUpdate();
    // Listeners fill the menu during the signal, which must therefore be handled synchronously; if
    // nobody adds an action, no menu opens. The menu lives on the stack and is gone when this
    // handler returns.
    QMenu menu;
    emit willShowContextMenu(&menu);
    if (!menu.isEmpty())
        ShellPieces::instance()->runMenu(&menu, mapToGlobal(event->pos()));
}
