/*
 * Sets up the heading and leaves the rest to a private child object, which adds the servers and
 * keeps the list serverEntries() returns.
 */
#include "SideBarDLNASourceMenu.h"

#include "SideBar.h"
#include "SideBarDLNASourceMenuPrivate.h"

SideBarDLNASourceMenu::SideBarDLNASourceMenu(SideBar* bar, DCController* controller,
                                             SSDPListener* listener)
    : SideBarEntry(bar, bar ? bar->scrollArea() : nullptr, tr("Media Servers"))
    , d(new SideBarDLNASourceMenuPrivate(this, controller, listener))
{
}

QList<SideBarDLNAEntry*> SideBarDLNASourceMenu::serverEntries() const
{
    return d->entries;
}
