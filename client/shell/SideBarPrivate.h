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

    // Keeps the entry list free of entries deleted while listed.
    void watch(SideBarEntry* entry);

    // Ends with a stretch; top-level entries go just above it.
    QVBoxLayout* layout;
    // The top-level entries in order of addition.
    QList<SideBarEntry*> entries;
    SignalRateLimiter styleLimiter;
    AutoScrollArea* area;
};
