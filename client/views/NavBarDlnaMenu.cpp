/*
 * Mirrors the listed media servers as heads in a drop-down scene. Each change of the listener's
 * devices or of the filter setting runs refresh, which compares the wanted servers with the
 * entries and adds or removes the difference. Entries tie a head's name to its device, so a
 * released head is looked up by name and its server handed to the controller.
 */
#include "NavBarDlnaMenu.h"

#include "DCController.h"
#include "DlnaServerFilter.h"
#include "DropDownMenuScene.h"
#include "NavbarDlnaEntry.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UPnPDevice.h"
#include "UPnPURNs.h"

#include <QDebug>
#include <QSet>

namespace {

// The scene keeps a head's uid in 8 signed bits and reports only uids of 0
// or more; the menu finds servers by name, so every head gets one of those.
constexpr int NAVBAR_DLNA_LAST_UID = 127;

}

NavBarDlnaMenu::NavBarDlnaMenu(SSDPListener* listener, DropDownMenuScene* scene,
                               DCController* controller, QObject*)
    : QObject(nullptr)
    , scene(scene)
    , controller(controller)
    , listener(listener)
{
    // Connected before the search starts, so that no answer to it is missed.
    connect(listener, &SSDPListener::devicesChanged, this, &NavBarDlnaMenu::refresh);
    connect(scene, qOverload<int, QString>(&DropDownMenuScene::buttonReleased), this,
            &NavBarDlnaMenu::showServer);
    listener->searchURN(UPNP_MEDIA_SERVER_URN);
    // The slot is named by a string, so refresh must remain a declared slot under this name.
    Settings::connectSettingChanged(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY, this,
                                    SLOT(refresh()));
}

NavBarDlnaMenu::~NavBarDlnaMenu()
{
    // The entries are created without a parent widget, so the menu owns them.
    qDeleteAll(entries);
}

void NavBarDlnaMenu::filterDevices(QList<UPnPDevice*>& devices)
{
    dlnaFilterDevices(devices);
}

NavbarDlnaEntry* NavBarDlnaMenu::entryForDevice(UPnPDevice* device)
{
    for (NavbarDlnaEntry* entry : qAsConst(entries)) {
        if (entry->mediaServer() == device)
            return entry;
    }
    return nullptr;
}

void NavBarDlnaMenu::refresh()
{
    const QList<UPnPDevice*> wanted = dlnaListedServers(listener);
    QList<UPnPDevice*> listed;
    for (NavbarDlnaEntry* entry : qAsConst(entries))
        listed << entry->mediaServer();

    for (UPnPDevice* device : wanted) {
        if (listed.contains(device))
            continue;
        auto* entry = new NavbarDlnaEntry(device);
        // Uids may repeat: the 128th entry and later ones all get 127, and after a removal the
        // smaller size hands out a number already in use.
        scene->addMenuItem(entry->objectName(), qMin(entries.size(), NAVBAR_DLNA_LAST_UID), QStringList());
        entries.append(entry);
    }
    for (UPnPDevice* device : qAsConst(listed)) {
        if (wanted.contains(device))
            continue;
        // The entry's weak pointer turns null once its device is destroyed; such an entry is found
        // here by that null and removed by its stored name.
        NavbarDlnaEntry* entry = entryForDevice(device);
        // Taken out first, or the search below would find the entry itself and keep the head.
        entries.removeOne(entry);
        // Two servers of one name share a head: it stays while either is
        // listed.
        bool shared = false;
        for (NavbarDlnaEntry* other : qAsConst(entries))
            shared = shared || other->objectName() == entry->objectName();
        if (!shared)
            scene->removeMenuItem(entry->objectName());
        entry->deleteLater();
    }
}

void NavBarDlnaMenu::showServer(int uid, QString name)
{
    qDebug() << "uid" << uid << name;
    // The uid is just logged; among servers of one name the first entry wins.
    for (NavbarDlnaEntry* entry : qAsConst(entries)) {
        if (entry->objectName() == name) {
            if (controller)
                controller->launchDLNABrowser(entry->mediaServer());
            return;
        }
    }
}
