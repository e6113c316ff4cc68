#pragma once

#include "SideBar.h"
#include "SignalRateLimiter.h"

#include <QList>

class QVBoxLayout;

// The side bar's state; a child of the side bar, deleted with it.
class SideBar::SideBarPrivate : public QObject
{
public:
    SideBarPrivate(SideBar* bar, AutoScrollArea* area);

    // Shown but out of sight: a collapsed splitter pane moves it off its
    // window, an empty region.
    bool outOfSight() const;
    // A refresh put off while out of sight is done as the side bar comes
    // into sight, before it is painted.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Keeps the entry list free of entries deleted while listed.
    void watch(SideBarEntry* entry);

    // Ends with a stretch; top-level entries go just above it.
    QVBoxLayout* layout;
    // The top-level entries in order of addition.
    QList<SideBarEntry*> entries;
    SignalRateLimiter styleLimiter;
    AutoScrollArea* area;
    SideBar* bar;
    bool stylePending = false;
};
