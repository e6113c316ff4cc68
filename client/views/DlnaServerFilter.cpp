/*
 * Builds the list of media servers offered to the user: dlnaListedServers() has the listener fill
 * a list, thins it out in place with dlnaFilterDevices() and sorts what is left by name. The
 * UPnPDevice pointers are passed along as they come; removing one from the list deletes nothing.
 */
#include "DlnaServerFilter.h"

#include "SSDPListener.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UPnPDevice.h"
#include "UPnPURNs.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

const QUrl DLNA_EXCLUDED_MANUFACTURER_URL(QStringLiteral("http://players.excluded-vendor.invalid/"));

void dlnaFilterDevices(QList<UPnPDevice*>& devices)
{
    const bool onlyTwonky = Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY);
    static const QRegularExpression twonky(QStringLiteral("Twonky"));
    // The loop walks this copy because removeOne() changes the list itself.
    const QList<UPnPDevice*> all = devices;
    for (UPnPDevice* device : all) {
        if (device->manufacturerURL() == DLNA_EXCLUDED_MANUFACTURER_URL)
            devices.removeOne(device);
        // A device already removed above may match here too; the second removeOne() then finds
        // nothing.
        qDebug() << device->modelName();
        if (onlyTwonky && !twonky.match(device->modelName()).hasMatch())
            devices.removeOne(device);
    }
}

bool OrderDevices::operator()(UPnPDevice* a, UPnPDevice* b) const
{
    return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
}

QList<UPnPDevice*> dlnaListedServers(SSDPListener* listener)
{
    QList<UPnPDevice*> devices;
    if (!listener)
        return devices;
    listener->findMatchingDevices(UPNP_MEDIA_SERVER_URN, devices);
    dlnaFilterDevices(devices);
    std::stable_sort(devices.begin(), devices.end(), OrderDevices());
    return devices;
}
