/*
 * Builds a tree of devices and services from a UPnP device description, keeps the roots in a
 * static map by UUID, fetches icons and can write the description out again as XML.
 * parseDeviceElement() reads roots and embedded devices alike, calling itself for each embedded
 * one. URLs are resolved and fetched by climbing to the root, whose base URL is used. Deletion has
 * two steps: beginDelete() unlists the device and emits willBeDeleted while it is still whole, and
 * the destructor later frees services and embedded devices, so listeners must let go of their
 * pointers at that signal.
 */
#include "UPnPDevice.h"

#include "DeviceText.h"
#include "LogQuote.h"
#include "UPnPDomHelpers.h"
#include "UPnPService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace UPnPDom;

const QString UPnPDevice::UPNP_DEVICE_DESCRIPTION_NS
    = QStringLiteral("urn:schemas-upnp-org:device-1-0");
const QString UPnPDevice::UPNP_SERVICE_DESCRIPTION_NS
    = QStringLiteral("urn:schemas-upnp-org:service-1-0");

// Plain pointers to devices without a parent; beginDelete() must take a device out before it is
// destroyed.
QMap<QString, UPnPDevice*> UPnPDevice::static_roots;
// A QPointer, so that netManager() turns to its fallback when the manager's owner destroys it.
QPointer<QNetworkAccessManager> UPnPDevice::static_netManager;

UPnPDevice::UPnPDevice(const QString& uuid, UPnPDevice* parent)
    : UPnPResource(parent)
    , m_uuid(uuid)
{
    // The timer is not started here: a device does not expire until refreshExpiryTime() has been
    // called.
    m_expiryTimer.setSingleShot(true);
    connect(&m_expiryTimer, &QTimer::timeout, this, &UPnPDevice::onAdvertistmentExpired);
    if (parent)
        parent->addEmbeddedDevice(this);
}

UPnPDevice::~UPnPDevice()
{
    // A device deleted directly, without a bye-bye or expiry, still announces itself here before
    // anything is freed.
    if (!m_deleting)
        beginDelete();
    if (m_parent)
        m_parent->removeEmbeddedDevice(this);
    // The map is emptied before the deletes, so a lookup made while a service is being destroyed
    // cannot find a dead one.
    const QList<UPnPService*> services = m_services.values();
    m_services.clear();
    qDeleteAll(services);
    // A copy, because each child's destructor calls removeEmbeddedDevice() on this device and
    // would change the list under the loop.
    const QList<UPnPDevice*> embedded = m_embedded;
    qDeleteAll(embedded);
}

UPnPDevice* UPnPDevice::root() const
{
    const UPnPDevice* device = this;
    while (device->m_parent)
        device = device->m_parent;
    return const_cast<UPnPDevice*>(device);
}

bool UPnPDevice::onLocalHost() const
{
    QHostAddress address;
    // Accepts only a literal IP address; host names are not looked up, so a location on
    // "localhost" gives false.
    if (!address.setAddress(m_location.host()))
        return false;
    return QNetworkInterface::allAddresses().contains(address);
}

void UPnPDevice::setLocation(const QUrl& location)
{
    // An unchanged location returns early and so keeps a base URL that came from a URLBase
    // element.
    if (location == m_location)
        return;
    m_location = location;
    // The base keeps the scheme and authority only. For a location with the path /desc/root.xml, a
    // relative "icon.png" therefore resolves to /icon.png and not to /desc/icon.png.
    QUrl base = location;
    base.setPath(QString());
    base.setQuery(QString());
    base.setFragment(QString());
    m_urlBase = base;
}

void UPnPDevice::setName(const QString& name)
{
    m_friendlyName = name;
    emit descriptionChanged();
}

void UPnPDevice::setIconData(const QByteArray& data, const QByteArray& format)
{
    m_iconData = data;
    m_iconFormat = format;
    emit descriptionChanged();
}

void UPnPDevice::refreshExpiryTime(int seconds)
{
    // start() restarts a running timer, so each advertisement counts from now: 1800 seconds give
    // 1800000 ms. A negative value becomes 0 and expires as soon as the event loop runs.
    m_expiryTimer.start(qMax(0, seconds) * 1000);
}

void UPnPDevice::setNetworkAccessManager(QNetworkAccessManager* manager)
{
    // The manager is not owned here; passing null brings the fallback into use.
    static_netManager = manager;
}

QNetworkAccessManager* UPnPDevice::netManager()
{
    if (static_netManager)
        return static_netManager;
    // Until (or after) an SSDP listener provides one, fetches still need a
    // manager; this one lives as long as the application object.
    static QPointer<QNetworkAccessManager> fallback;
    if (!fallback)
        fallback = new QNetworkAccessManager(QCoreApplication::instance());
    return fallback;
}

QList<UPnPDevice*> UPnPDevice::rootDevices()
{
    return static_roots.values();
}

UPnPDevice* UPnPDevice::findDeviceForUUID(const QString& uuid)
{
    // Roots are found by key; only then are the trees searched, depth first, for an embedded
    // device.
    if (UPnPDevice* device = static_roots.value(uuid))
        return device;
    for (UPnPDevice* root : qAsConst(static_roots)) {
        if (UPnPDevice* found = root->findDescendantForUUID(uuid))
            return found;
    }
    return nullptr;
}

bool UPnPDevice::parseDeviceURN(const QString& text, UPnPURN& urn)
{
    // The caller's urn is overwritten even when the result is false; parseDeviceElement() goes on
    // with it in that case.
    urn = UPnPURN(text);
    return urn.isComplete() && !urn.isService();
}

UPnPDevice* UPnPDevice::parseDeviceDescription(
    const QDomDocument& document, const QUrl& location, bool fetch)
{
    const QDomElement rootElement = document.documentElement();
    if (!hasName(rootElement, QStringLiteral("root"))) {
        qWarning() << "device description XML root is not 'root'";
        return nullptr;
    }
    const QDomElement deviceElement = firstChild(rootElement, QStringLiteral("device"));
    if (deviceElement.isNull()) {
        qWarning() << "no root device description!";
        return nullptr;
    }
    // mid(5) drops the "uuid:" prefix: "uuid:12ab" becomes "12ab", and a missing UDN gives an
    // empty string.
    const QString uuid = childText(deviceElement, QStringLiteral("UDN")).mid(5);

    // A known root is read again in place, so pointers held elsewhere stay valid.
    UPnPDevice* device = static_roots.value(uuid);
    if (!device) {
        device = new UPnPDevice(uuid, nullptr);
        static_roots.insert(uuid, device);
    }
    // The order matters: setLocation() derives a base URL, an explicit URLBase then overrides it,
    // and the parse needs the final one, since with fetch set it requests the icon at once.
    device->setLocation(location);
    const QDomElement urlBase = firstChild(rootElement, QStringLiteral("URLBase"));
    if (!urlBase.isNull()) {
        device->m_urlBase = QUrl(urlBase.text().trimmed());
        qDebug() << "Device URL base is" << LogQuote::of(device->m_urlBase);
    }
    device->parseDeviceElement(deviceElement, fetch);
    return device;
}

// Reads a description from a stream and fetches nothing. No location is set, so relative URLs can
// be resolved only if the document has a URLBase.
UPnPDevice* UPnPDevice::initFromDescription(QIODevice* source, const QString& uuid)
{
    if (uuid.isEmpty()) {
        qWarning() << "UPnPDevice::initFromDescription: passed null UUID";
        return nullptr;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // The true argument turns on namespace processing, without which Qt leaves localName() empty.
    if (!document.setContent(source, true, &message, &line, &column)) {
        qWarning() << "UPnPDevice::initFromDescription: XML parsing failed:" << message;
        qWarning().nospace() << "(at line " << line << ")";
        return nullptr;
    }
    const QDomElement rootElement = document.documentElement();
    if (!hasName(rootElement, QStringLiteral("root"))) {
        qWarning() << "UPnPDevice::initFromDescription: device description XML root is not 'root'";
        return nullptr;
    }
    const QDomElement deviceElement = firstChild(rootElement, QStringLiteral("device"));
    if (deviceElement.isNull()) {
        qWarning() << "no root device description!";
        return nullptr;
    }
    // Created only once the document is known to be usable, so that a
    // failure leaves nothing behind.
    UPnPDevice* device = new UPnPDevice(uuid, nullptr);
    const QDomElement urlBase = firstChild(rootElement, QStringLiteral("URLBase"));
    if (!urlBase.isNull())
        device->m_urlBase = QUrl(urlBase.text().trimmed());
    static_roots.insert(uuid, device);
    device->parseDeviceElement(deviceElement, false);
    // The UDN may have replaced the UUID the device was registered under.
    if (device->m_uuid != uuid) {
        static_roots.remove(uuid);
        static_roots.insert(device->m_uuid, device);
    }
    return device;
}

// Fills in the device's own fields, then the embedded devices, then the services. The final
// signals come last, so their listeners see the complete device.
void UPnPDevice::parseDeviceElement(const QDomElement& e, bool fetch)
{
    // Only a notice: the second reading goes ahead and updates the device.
    if (m_hasDescription)
        qWarning() << "parseDeviceElement on device with description";

    const QString typeText = childText(e, QStringLiteral("deviceType"));
    UPnPURN urn;
    if (!parseDeviceURN(typeText, urn))
        qWarning() << "failed to parse deviceType:" << LogQuote::bounded(typeText);
    setURN(urn);

    const QString udn = childText(e, QStringLiteral("UDN")).mid(5);
    // The UDN wins over the UUID known so far. A new embedded device has no UUID yet and so passes
    // without a warning, and an empty UDN leaves the old value in place.
    if (!udn.isEmpty() && !m_uuid.isEmpty() && udn != m_uuid) {
        qWarning() << "UDN/uuid mismatch in device description";
        qWarning() << "got uuid:" << LogQuote::bounded(udn);
        qWarning() << "device uuid:" << m_uuid;
    }
    if (!udn.isEmpty())
        m_uuid = udn;

    // Shown as the media server's name: cut to the bound of names.
    m_friendlyName = DeviceText::name(childText(e, QStringLiteral("friendlyName")));
    m_modelDescription = childText(e, QStringLiteral("modelDescription"));
    m_modelName = childText(e, QStringLiteral("modelName"));
    m_modelNumber = childText(e, QStringLiteral("modelNumber"));
    m_modelURL = QUrl(childText(e, QStringLiteral("modelURL")).trimmed());
    m_serialNumber = childText(e, QStringLiteral("serialNumber"));
    m_presentationURL = QUrl(childText(e, QStringLiteral("presentationURL")).trimmed());
    m_manufacturerURL = QUrl(childText(e, QStringLiteral("manufacturerURL")).trimmed());

    // Only the first icon of the list is used.
    const QDomElement icon
        = firstChild(firstChild(e, QStringLiteral("iconList")), QStringLiteral("icon"));
    if (!icon.isNull()) {
        m_iconURL = QUrl(childText(icon, QStringLiteral("url")).trimmed());
        // mid(6) drops "image/", so "image/png" is kept as "png".
        m_iconFormat = childText(icon, QStringLiteral("mimetype")).mid(6).toLatin1();
        // Without fetch the icon's URL and format are stored, but its data is not loaded.
        if (fetch && !m_iconURL.isEmpty()) {
            QNetworkReply* reply = get(m_iconURL);
            if (reply)
                connect(reply, &QNetworkReply::finished, this, &UPnPDevice::onIconGetFinished);
        }
    }

    // A description read again replaces the embedded devices: those whose
    // UDN appears again are kept and read anew, the others go, so a refresh
    // never leaves a second copy of the tree behind.
    QList<UPnPDevice*> previous = m_embedded;
    // Example: with A and B embedded and a description that lists B and C, B is read anew, C is
    // created and A is left in previous. The new list is B, C, in document order.
    QList<UPnPDevice*> current;
    const QDomElement deviceList = firstChild(e, QStringLiteral("deviceList"));
    for (QDomElement child = firstChild(deviceList, QStringLiteral("device")); !child.isNull();
         child = nextSibling(child, QStringLiteral("device"))) {
        const QString childUuid = childText(child, QStringLiteral("UDN")).mid(5);
        UPnPDevice* embedded = nullptr;
        if (!childUuid.isEmpty()) {
            for (UPnPDevice* candidate : qAsConst(previous)) {
                // A device already being deleted has told its listeners to let go, so it is not
                // taken up again.
                if (candidate->m_uuid == childUuid && !candidate->m_deleting) {
                    embedded = candidate;
                    break;
                }
            }
        }
        if (embedded) {
            // Taken out so that it does not count as stale below, and so that a second element
            // with the same UDN cannot claim it too.
            previous.removeOne(embedded);
        } else {
            // Created with an empty UUID; its own parse below takes the value from the UDN.
            embedded = new UPnPDevice(QString(), this);
            addEmbeddedDevice(embedded);
        }
        current.append(embedded);
        embedded->parseDeviceElement(child, fetch);
    }
    // Assigned as a whole, because m_embedded still holds the stale devices, with the new ones
    // appended behind them by the constructor.
    m_embedded = current;
    for (UPnPDevice* stale : qAsConst(previous)) {
        // Done while m_parent is still set, so the stale device is treated as embedded and
        // static_roots is not touched. The flag it sets also keeps the destructor from announcing
        // the deletion twice.
        if (!stale->m_deleting)
            stale->beginDelete();
        // Detached at once: it must not reach back into this device when it
        // is finally deleted, whichever of the two goes first.
        disconnect(stale, nullptr, this, nullptr);
        stale->m_parent = nullptr;
        stale->setParent(nullptr);
        // Deferred, so slots still running on the stale device can finish first.
        stale->deleteLater();
    }
    emit embeddedChanged();

    const QDomElement serviceList = firstChild(e, QStringLiteral("serviceList"));
    for (QDomElement child = firstChild(serviceList, QStringLiteral("service")); !child.isNull();
         child = nextSibling(child, QStringLiteral("service"))) {
        const QString serviceType = childText(child, QStringLiteral("serviceType"));
        UPnPURN serviceUrn;
        if (!UPnPService::parseServiceURN(serviceType, serviceUrn))
            qWarning() << "failed on:" << LogQuote::bounded(serviceType);
        // A service with a known URN is read again in place, so pointers to it remain valid.
        UPnPService* service = m_services.value(serviceUrn);
        if (!service) {
            service = new UPnPService(this, serviceUrn);
            m_services.insert(serviceUrn, service);
            // Sent before the service's own element is read: a listener gets a service that has
            // its URN but not yet the details from this description.
            emit addedService(service);
        }
        service->parseDeviceServiceElement(child, fetch);
    }
    emit servicesChanged();

    // Set before the two signals below, because findMatching() skips a device without a
    // description and a listener may search at once.
    m_hasDescription = true;
    emit descriptionChanged();
    emit loadedDescription();
}

UPnPDevice* UPnPDevice::findDescendantForUUID(const QString& uuid)
{
    // The device itself is compared first, then its children depth first, so a search from a root
    // covers the whole tree.
    if (m_uuid == uuid)
        return this;
    for (UPnPDevice* child : qAsConst(m_embedded)) {
        if (UPnPDevice* found = child->findDescendantForUUID(uuid))
            return found;
    }
    return nullptr;
}

void UPnPDevice::addEmbeddedDevice(UPnPDevice* child)
{
    // A child already attached here is left alone; otherwise it would be listed and connected
    // twice.
    if (!child || child->m_parent == this)
        return;
    if (child->m_parent)
        child->m_parent->removeEmbeddedDevice(child);
    // Both links are needed: m_parent serves the climb to the root, and the QObject parent gives
    // ownership.
    child->m_parent = this;
    child->setParent(this);
    m_embedded.append(child);
    // A child's loadedDescription becomes embeddedChanged on this device only, while
    // servicesChanged is passed on as itself and so climbs level by level to the root.
    connect(child, &UPnPDevice::loadedDescription, this, &UPnPDevice::embeddedChanged);
    connect(child, &UPnPDevice::servicesChanged, this, &UPnPDevice::servicesChanged);
}

void UPnPDevice::removeEmbeddedDevice(UPnPDevice* child)
{
    // Takes the child off the list and no more; m_parent is replaced by addEmbeddedDevice() or
    // ends with the child in its destructor.
    m_embedded.removeAll(child);
}

void UPnPDevice::addService(UPnPService* service)
{
    // The service must have been created with this device as its parent, as setService() does,
    // since the device owns what is in its map.
    if (!service || service->parent() != this) {
        qWarning() << "attempt to add service to non-parent device";
        return;
    }
    UPnPService* previous = m_services.value(service->urn());
    m_services.insert(service->urn(), service);
    // A replaced service is no longer reachable from the device; it goes
    // rather than leaking.
    if (previous && previous != service)
        previous->deleteLater();
    emit addedService(service);
    emit servicesChanged();
    // Qt::UniqueConnection keeps a service that is added twice from causing servicesChanged twice
    // for one load.
    connect(service, &UPnPService::loadedDescription, this, &UPnPDevice::servicesChanged,
        Qt::UniqueConnection);
}

void UPnPDevice::setService(const UPnPURN& urn)
{
    if (!urn.isComplete()) {
        qWarning() << "passed invalid URN to UPnPDevice::setService";
        return;
    }
    // An existing service is kept as it is, so repeated calls have no effect and send no signals.
    if (m_services.contains(urn))
        return;
    addService(new UPnPService(this, urn));
}

void UPnPDevice::removeService(UPnPService* service)
{
    if (!service)
        return;
    // Compares the pointer as well as the URN, so a service that has been replaced cannot remove
    // its successor. The service is not deleted here.
    if (m_services.value(service->urn()) == service)
        m_services.remove(service->urn());
    emit servicesChanged();
}

UPnPService* UPnPDevice::getService(const UPnPURN& urn) const
{
    if (!urn.isComplete()) {
        qWarning() << "passed invalid URN to UPnPDevice::getService";
        return nullptr;
    }
    // Goes through the entries with matches() instead of looking up the key, because matches() and
    // not key equality decides; the first hit is returned.
    for (auto it = m_services.cbegin(); it != m_services.cend(); ++it) {
        if (it.key().matches(urn))
            return it.value();
    }
    return nullptr;
}

UPnPService* UPnPDevice::getService(const QString& type) const
{
    for (auto it = m_services.cbegin(); it != m_services.cend(); ++it) {
        if (it.key().type() == type)
            return it.value();
    }
    return nullptr;
}

QList<UPnPService*> UPnPDevice::services() const
{
    return m_services.values();
}

// Appends to out without clearing it, a device before its children. A device that is being deleted
// or has no description hides its whole subtree.
void UPnPDevice::findMatching(const UPnPURN& urn, QList<UPnPDevice*>& out)
{
    if (m_deleting || !m_hasDescription)
        return;
    if (this->urn().matches(urn))
        out.append(this);
    for (UPnPDevice* child : qAsConst(m_embedded))
        child->findMatching(urn, out);
}

void UPnPDevice::findMatchingServices(const UPnPURN& urn, QList<UPnPService*>& out)
{
    if (m_deleting || !m_hasDescription)
        return;
    for (auto it = m_services.cbegin(); it != m_services.cend(); ++it) {
        // The service must have its own description as well; having been listed by the device is
        // not enough.
        if (it.value()->hasDescription() && it.key().matches(urn))
            out.append(it.value());
    }
    for (UPnPDevice* child : qAsConst(m_embedded))
        child->findMatchingServices(urn, out);
}

QUrl UPnPDevice::resolveUrl(const QUrl& url) const
{
    if (url.isEmpty()) {
        qWarning() << "UPnPDevice::resolveUrl passed invalid";
        return url;
    }
    // The root decides, because setLocation() and URLBase are applied to root devices. Absolute
    // URLs come back unchanged.
    if (m_parent)
        return m_parent->resolveUrl(url);
    if (url.isRelative())
        return m_urlBase.resolved(url);
    return url;
}

QNetworkReply* UPnPDevice::get(const QUrl& url)
{
    // The root issues the request, but the reply goes back to the caller, which must connect to it
    // and delete it.
    if (m_parent)
        return m_parent->get(url);
    const QUrl resolved = resolveUrl(url);
    return netManager()->get(QNetworkRequest(resolved));
}

void UPnPDevice::onIconGetFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // The reply stays readable until control returns to the event loop. On an error the icon data
    // loaded earlier is kept.
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        m_iconData = reply->readAll();
        emit loadedIcon();
    } else {
        qWarning() << "got error retrieving device icon from " << LogQuote::of(reply->url());
        qWarning() << reply->errorString();
    }
}

// Writes the given urlBase, not the stored one, so a description can be served from another
// address than it was read from.
QDomDocument UPnPDevice::buildDeviceDescription(const QUrl& urlBase)
{
    if (m_parent)
        qWarning() << "creating device description for non-root device!";
    QDomDocument document;
    QDomElement rootElement
        = document.createElementNS(UPNP_DEVICE_DESCRIPTION_NS, QStringLiteral("root"));
    document.appendChild(rootElement);
    QDomElement specVersion = document.createElement(QStringLiteral("specVersion"));
    rootElement.appendChild(specVersion);
    appendTextElement(specVersion, QStringLiteral("major"), QStringLiteral("1"));
    appendTextElement(specVersion, QStringLiteral("minor"), QStringLiteral("0"));
    // toEncoded() gives pure ASCII, so the Latin-1 conversion loses nothing.
    appendTextElement(
        rootElement, QStringLiteral("URLBase"), QString::fromLatin1(urlBase.toEncoded()));
    rootElement.appendChild(buildDeviceElement(document));
    return document;
}

QDomElement UPnPDevice::buildDeviceElement(QDomDocument& document)
{
    QDomElement device = document.createElement(QStringLiteral("device"));
    appendTextElement(device, QStringLiteral("deviceType"), urn().toString());
    appendTextElement(device, QStringLiteral("friendlyName"), m_friendlyName);
    appendTextElement(device, QStringLiteral("modelDescription"), m_modelDescription);
    appendTextElement(device, QStringLiteral("modelName"), m_modelName);
    appendTextElement(device, QStringLiteral("modelNumber"), m_modelNumber);
    appendTextElement(
        device, QStringLiteral("modelURL"), QString::fromLatin1(m_modelURL.toEncoded()));
    appendTextElement(device, QStringLiteral("serialNumber"), m_serialNumber);
    // Puts back the prefix that mid(5) removes on reading, so a written description gives the same
    // UUID when parsed.
    appendTextElement(device, QStringLiteral("UDN"), QStringLiteral("uuid:") + m_uuid);
    appendTextElement(device, QStringLiteral("UPC"), QString());
    device.appendChild(document.createElement(QStringLiteral("iconList")));
    QDomElement serviceList = document.createElement(QStringLiteral("serviceList"));
    device.appendChild(serviceList);
    for (UPnPService* service : qAsConst(m_services))
        serviceList.appendChild(service->buildServiceElement(document));
    QDomElement deviceList = document.createElement(QStringLiteral("deviceList"));
    device.appendChild(deviceList);
    // The recursion nests embedded devices to any depth, each with its own serviceList and
    // deviceList.
    for (UPnPDevice* child : qAsConst(m_embedded))
        deviceList.appendChild(child->buildDeviceElement(document));
    return device;
}

// Announces the end of a device without freeing it. Callers check m_deleting first, so
// willBeDeleted is sent once.
void UPnPDevice::beginDelete()
{
    qDebug() << "UPnPDevice::beginDelete" << m_uuid << LogQuote::bounded(m_friendlyName);
    // Set before any signal, so a listener that calls findMatching() no longer gets this device.
    m_deleting = true;
    // Removed only if the entry is this very device: another one may have been registered under
    // the same UUID.
    if (!m_parent && static_roots.value(m_uuid) == this)
        static_roots.remove(m_uuid);
    // Iterates over a copy, since listeners may change the list; children announce their deletion
    // before their parent does.
    const QList<UPnPDevice*> embedded = m_embedded;
    for (UPnPDevice* child : embedded) {
        if (!child->m_deleting)
            child->beginDelete();
    }
    emit willBeDeleted();
}

void UPnPDevice::receivedByeBye()
{
    qDebug() << m_uuid << LogQuote::bounded(m_friendlyName) << "got bye-bye!";
    // Sent before beginDelete(), while a root can still be found through findDeviceForUUID().
    emit byeBye();
    if (!m_deleting)
        beginDelete();
    deleteLater();
}

void UPnPDevice::onAdvertistmentExpired()
{
    qDebug() << LogQuote::bounded(m_friendlyName) << "advertisment expired";
    emit expired();
    if (!m_deleting)
        beginDelete();
    // Deferred because this slot runs from the device's own timer, a member that would otherwise
    // be destroyed during its own signal.
    deleteLater();
}

// Unlisting and the signals happen at once, but the memory is freed when the event loop runs. A
// device whose deletion has begun is left alone, so expired is not sent for it here.
void UPnPDevice::expireAndDeleteNow()
{
    if (m_deleting)
        return;
    emit expired();
    beginDelete();
    deleteLater();
}
