/*
 * Resolves a DLNA track id step by step, from the device to its ContentDirectory service to the
 * object in that directory, and reads title, texts, duration and artwork from the object. A step
 * may not be possible yet: onServicesChanged repeats findObject until m_directory is set, and
 * onDirectoryObjectAdded fills in an object that arrives later and emits changed. Until there is
 * an object the texts are empty and the duration is -1.
 */
#include "DLNAPlaybackInfo.h"

#include "DLNATrackId.h"
#include "DeviceText.h"
#include "SSDPListener.h"
#include "UPnPCDObject.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURN.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTime>

DLNAPlaybackInfo::DLNAPlaybackInfo(const TrackId& id)
    : PlaybackInfo(id)
{
    findObject();
    if (m_directory)
        return;
    // Found by name among the application's direct children; without an application or listener no
    // announcements are followed.
    auto* listener = QCoreApplication::instance()
        ? QCoreApplication::instance()->findChild<SSDPListener*>(QStringLiteral("ssdp"),
                                                                 Qt::FindDirectChildrenOnly)
        : nullptr;
    if (listener)
        connect(listener, &SSDPListener::servicesChanged, this,
                &DLNAPlaybackInfo::onServicesChanged);
}

void DLNAPlaybackInfo::findObject()
{
    const QString uuid = dlnaExtractDeviceUUID(trackId().id());
    UPnPDevice* device = UPnPDevice::findDeviceForUUID(uuid);
    if (!device) {
        qWarning() << "unknown UPnP device:" << uuid;
        return;
    }
    UPnPService* service = device->getService(
        UPnPURN::service(QStringLiteral("schemas-upnp-org"), QStringLiteral("ContentDirectory"), 1));
    if (!service) {
        qWarning() << "DLNAPlaybackInfo: MediaServer device has no ContentDirectory service!";
        return;
    }
    if (!service->hasDescription()) {
        // The listener announces a server before its service descriptions
        // have arrived, and says nothing when they do: without this the
        // item would stay empty until some other server came or went.
        connect(service, &UPnPService::loadedDescription, this,
                &DLNAPlaybackInfo::onServicesChanged, Qt::UniqueConnection);
        return;
    }
    // Setting m_directory ends the search, even if the object itself is still to come. The
    // directory is a child of this object and goes with it.
    m_directory = new UPnPContentDirectory(service, this);
    const QString objectId = dlnaExtractObjectID(trackId().id());
    m_object = m_directory->browseObject(objectId);
    if (!m_object)
        connect(m_directory, &UPnPContentDirectory::objectAdded, this,
                &DLNAPlaybackInfo::onDirectoryObjectAdded);
}

void DLNAPlaybackInfo::onDirectoryObjectAdded(QString id)
{
    // The directory announces other objects too; only the track's own is taken.
    if (!m_directory || id != dlnaExtractObjectID(trackId().id()))
        return;
    m_object = m_directory->findObjectById(id);
    emit changed();
}

void DLNAPlaybackInfo::onServicesChanged()
{
    if (m_directory)
        return;
    findObject();
    // The sender is the listener or the service, whichever led to success, and is no longer
    // needed. Should the other still signal, the check above returns.
    if (m_directory && sender())
        disconnect(sender(), nullptr, this, nullptr);
}

QString DLNAPlaybackInfo::metadataText(const QString& key) const
{
    if (!m_object)
        return QString(QLatin1String(""));
    return m_object->metadata(key).toString();
}

QString DLNAPlaybackInfo::title() const
{
    return m_object ? m_object->title() : QString(QLatin1String(""));
}

// Album and artist come from a media server's metadata, which also holds
// addresses that must stay whole: cut here rather than where it is parsed.
QString DLNAPlaybackInfo::subtitle() const
{
    return DeviceText::name(metadataText(QStringLiteral("album")));
}

QString DLNAPlaybackInfo::supertitle() const
{
    return DeviceText::name(metadataText(QStringLiteral("artist")));
}

// Gives -1 without an object and 0 for a duration that cannot be read. "0:03:25.500" gives 205, as
// fractions are dropped. QTime ends before 24 hours, so a longer duration counts as unreadable.
double DLNAPlaybackInfo::durationSec() const
{
    if (!m_object)
        return -1;
    const QVariant value = m_object->metadata(QStringLiteral("duration"));
    QTime time = value.toTime();
    if (!time.isValid()) {
        const QString text = value.toString();
        time = QTime::fromString(text, QStringLiteral("h:mm:ss.zzz"));
        if (!time.isValid())
            time = QTime::fromString(text, QStringLiteral("h:mm:ss"));
    }
    if (!time.isValid())
        return 0;
    return QTime(0, 0).secsTo(time);
}

QString DLNAPlaybackInfo::artworkId() const
{
    return metadataText(QStringLiteral("albumArtURI"));
}
