/*
 * Keeps the heading's children in step with the filtered server list. Each device or setting
 * change runs refresh(), which adds, removes and then orders entries, reusing those still wanted.
 * A click finds its server through the sending entry.
 */
#include "SideBarDLNASourceMenuPrivate.h"

#include "DCController.h"
#include "DlnaServerFilter.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SideBarDLNAEntry.h"
#include "UPnPDevice.h"
#include "UPnPURNs.h"

SideBarDLNASourceMenu::SideBarDLNASourceMenuPrivate::SideBarDLNASourceMenuPrivate(
    SideBarDLNASourceMenu* menu, DCController* controller, SSDPListener* listener)
    : QObject(menu)
    , menu(menu)
    , controller(controller)
    , listener(listener)
{
    // Without a listener refresh() is never connected, and the heading gets no children from here.
    if (!listener)
        return;
    // Connected before the search starts, so that no answer is missed.
    connect(listener, &SSDPListener::devicesChanged, this, &SideBarDLNASourceMenuPrivate::refresh);
    listener->searchURN(UPNP_MEDIA_SERVER_URN);
    Settings::connectSettingChanged(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY, this,
                                    SLOT(refresh()));
}

void SideBarDLNASourceMenu::SideBarDLNASourceMenuPrivate::refresh()
{
    const QList<UPnPDevice*> wanted = dlnaListedServers(listener);
    QList<UPnPDevice*> listed;
    for (SideBarDLNAEntry* entry : qAsConst(entries))
        listed << entry->mediaServer();

    for (UPnPDevice* device : wanted) {
        if (listed.contains(device))
            continue;
        auto* entry = new SideBarDLNAEntry(menu->sideBar(), device);
        menu->addChild(entry, -1);
        connect(entry, qOverload<>(&SideBarEntry::clicked), this, &SideBarDLNASourceMenuPrivate::showServer);
        entries.append(entry);
    }
    // The loop removes from entries, so it walks a copy.
    const QList<SideBarDLNAEntry*> current = entries;
    for (SideBarDLNAEntry* entry : current) {
        if (wanted.contains(entry->mediaServer()))
            continue;
        menu->removeChild(entry);
        entries.removeOne(entry);
        // Deletion waits for the event loop, in case the entry is still handling an event.
        entry->deleteLater();
    }
    // New entries were appended: with A and C present and B new, B takes index 1 and C index 2.
    for (int i = 0; i < wanted.size(); ++i) {
        for (SideBarDLNAEntry* entry : qAsConst(entries)) {
            if (entry->mediaServer() == wanted.at(i))
                menu->setChildIndex(entry, i);
        }
    }
}

void SideBarDLNASourceMenu::SideBarDLNASourceMenuPrivate::showServer()
{
    auto* entry = qobject_cast<SideBarDLNAEntry*>(sender());
    if (entry && controller)
        controller->populateDLNABrowser(entry->mediaServer());
}
