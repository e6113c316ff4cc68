#include "SideBar.h"

#include "AutoScrollArea.h"
#include "SideBarEntry.h"
#include "SideBarLabel.h"
#include "SideBarPrivate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {
// How long the side bar waits for a burst of property changes to end before
// it re-applies the style sheet.
const int STYLE_QUIET_TIME_MS = 20;
}

SideBar::SideBarPrivate::SideBarPrivate(SideBar* bar, AutoScrollArea* area)
    : QObject(bar)
    , layout(new QVBoxLayout(bar))
    , styleLimiter(this)
    , area(area)
    , bar(bar)
{
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    styleLimiter.setQuietTime(STYLE_QUIET_TIME_MS);
}

bool SideBar::SideBarPrivate::outOfSight() const
{
    return bar->isVisible() && bar->visibleRegion().isEmpty();
}

bool SideBar::SideBarPrivate::eventFilter(QObject*, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (stylePending && (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show)
        && !outOfSight()) {
        stylePending = false;
        bar->onRefreshStyle();
    }
    return false;
}

void SideBar::SideBarPrivate::watch(SideBarEntry* entry)
{
    connect(entry, &QObject::destroyed, this, [this, entry]() { entries.removeAll(entry); });
}

SideBar::SideBar(AutoScrollArea* area)
    : d(new SideBarPrivate(this, area))
{
    // The window starts with the side bar collapsed: its refresh, the first
    // of which reads the whole sheet, waits until it can be seen.
    connect(&d->styleLimiter, QOverload<>::of(&SignalRateLimiter::fired), this, [this] {
        if (d->outOfSight())
            d->stylePending = true;
        else
            onRefreshStyle();
    });
    installEventFilter(d);
    if (area) {
        area->installEventFilter(d);
        area->viewport()->installEventFilter(d);
    }
}

SideBar::~SideBar()
{
    // The entries die after this destructor, with the other children.
    for (SideBarEntry* entry : qAsConst(d->entries))
        disconnect(entry, &QObject::destroyed, d, nullptr);
}

SideBarEntry* SideBar::addEntry(SideBarEntry* entry, int)
{
    entry->setDepth(0);
    entry->setIsSelected(false);
    d->entries.append(entry);
    d->watch(entry);
    d->layout->insertWidget(d->layout->count() - 1, entry);
    return entry;
}

SideBarEntry* SideBar::addMenu(SideBarEntry* entry, int)
{
    entry->setIsOpen(0);
    return addEntry(entry);
}

SideBarEntry* SideBar::addTopLevelMenu(const QString& text, int)
{
    return addMenu(new SideBarEntry(this, d->area, text));
}

SideBarEntry* SideBar::addTopLevelLabel(const QString& text, int)
{
    return addEntry(new SideBarEntry(this, d->area, text));
}

SideBarEntry* SideBar::addChildLabel(SideBarEntry* parent, const QString& text, int index)
{
    auto* entry = new SideBarEntry(this, d->area, text);
    parent->addChild(entry, index);
    return entry;
}

void SideBar::removeEntry(SideBarEntry* entry)
{
    if (d->entries.removeAll(entry) > 0)
        disconnect(entry, &QObject::destroyed, d, nullptr);
    d->layout->removeWidget(entry);
}

int SideBar::indexOfEntry(SideBarEntry* entry) const
{
    return d->layout->indexOf(entry);
}

AutoScrollArea* SideBar::scrollArea() const
{
    return d->area;
}

void SideBar::select(SideBarEntry* entry)
{
    unselectAll(false);
    entry->setIsSelected(true);
    d->styleLimiter.activate();
    entry->onClicked();
    emit selected(entry);
}

void SideBar::forceStyleUpdate()
{
    d->styleLimiter.activate();
}

void SideBar::unselectAll(bool refreshStyle)
{
    for (SideBarEntry* entry : qAsConst(d->entries))
        entry->setIsSelected(false);
    if (refreshStyle)
        onRefreshStyle();
}

void SideBar::unselectAll()
{
    unselectAll(true);
}

void SideBar::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Qt does not re-apply the style sheet's rules when a property they select
// on changes: setting the nearest ancestor's sheet on the side bar polishes
// it and everything inside it again with the current values. Once that
// sheet is in place, re-polishing the labels, whose properties the rules
// select on, gives the same look without reading the sheet again.
void SideBar::onRefreshStyle()
{
    d->stylePending = false;
    bool sheetInPlace = false;
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        const QString sheet = widget->styleSheet();
        if (sheet.isEmpty())
            continue;
        if (styleSheet() != sheet) {
            setStyleSheet(sheet);
            return;
        }
        sheetInPlace = true;
        break;
    }
    // Under the application's sheet alone (no window of the bar carries one)
    // the labels are polished again all the same: a selected row must not
    // keep the look of an unselected one.
    if (!sheetInPlace && qApp->styleSheet().isEmpty())
        return;
    QEvent styleChange(QEvent::StyleChange);
    for (SideBarLabel* label : findChildren<SideBarLabel*>()) {
        label->style()->unpolish(label);
        label->style()->polish(label);
        // As a new sheet would: the label's size hint and its look.
        QCoreApplication::sendEvent(label, &styleChange);
        label->update();
    }
}
