/*
 * Turns browse and search requests into asynchronous service invocations and their DIDL-Lite
 * answers into objects. A request tags its invocation with a dynamic property, and the completion
 * slot reads the tag back from sender(), so several requests can be under way at once. The
 * registry maps an id to its object: registerObject() fills it and announces the object by
 * signals, and browseObject() answers from it before it asks the server. Once the device announces
 * its deletion, requests stop but known objects stay available.
 */
#include "UPnPContentDirectory.h"

#include "UPnPAction.h"
#include "UPnPCDContainer.h"
#include "UPnPCDItem.h"
#include "UPnPDevice.h"
#include "UPnPInvocation.h"
#include "UPnPService.h"

#include <QDebug>
#include <QDomDocument>

// The adjacent literals join into one comma-separated list, so every piece but the last must end
// in a comma.
const QString UPnPContentDirectory::FILTER = QStringLiteral(
    "@refID,@restricted,dc:title,@childCount,dc:date,res,res@protocolInfo,res@duration,"
    "res@resolution,upnp:album,upnp:albumArtURI,upnp:artist,upnp:genre,"
    "upnp:originalTrackNumber");

UPnPContentDirectory::UPnPContentDirectory(UPnPService* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
    // Both types travel as signal arguments, in searchResults and containerAdded; a queued
    // connection can copy them only if Qt knows them.
    qRegisterMetaType<UPnPCDObjectList>("UPnPCDObjectList");
    qRegisterMetaType<UPnPCDContainer*>();
    // Without a service the object still works as a registry; search(), and browseObject() for an
    // unknown id, then log and return.
    if (!service)
        return;
    // The signal comes while the service still exists, earlier than the QPointer would clear
    // itself, so no new request starts on a device that is going away.
    if (UPnPDevice* device = service->device())
        connect(
            device, &UPnPDevice::willBeDeleted, this, &UPnPContentDirectory::onDeviceWillBeDeleted);
    UPnPInvocation* invocation
        = service->invoke(QStringLiteral("GetSearchCapabilities"), QMap<QString, QVariant>());
    if (invocation) {
        invocation->setParent(this);
        connect(invocation, &UPnPInvocation::done, this, &UPnPContentDirectory::onGotSearchCaps);
        connect(invocation, &UPnPInvocation::failure, this, &UPnPContentDirectory::onRequestFailed);
    }
}

UPnPContentDirectory::~UPnPContentDirectory()
{
    // The objects are deleted here, while they can still unregister from a
    // whole directory; the root takes its subtree with it.
    m_destroying = true;
    // With m_destroying set, unregisterObject() returns at once and leaves the registry and m_root
    // alone during these deletes.
    delete m_root;
    m_root = nullptr;
    // Parentless objects were adopted in registerObject(). Only direct children are listed,
    // because deeper ones die with their parents and would otherwise be deleted twice.
    qDeleteAll(findChildren<UPnPCDObject*>(QString(), Qt::FindDirectChildrenOnly));
}

QString UPnPContentDirectory::mediaServerUUID() const
{
    if (!m_service || !m_service->device())
        return QString();
    return m_service->device()->uuid();
}

void UPnPContentDirectory::onDeviceWillBeDeleted()
{
    qDebug() << "UPnPContentDirectory::onDeviceWillBeDeleted" << this;
    // Only the service is dropped: browseObject() goes on answering for ids in the registry.
    m_service = nullptr;
}

UPnPCDContainer* UPnPContentDirectory::rootDir()
{
    if (m_root)
        return m_root;
    // "0" is the id that ContentDirectory fixes for the root. The container is made on first use,
    // and again if unregisterObject() has cleared m_root.
    m_root = new UPnPCDContainer(this, QStringLiteral("0"));
    if (m_service && m_service->device())
        m_root->setTitle(m_service->device()->name());
    m_root->browseMetadata();
    return m_root;
}

void UPnPContentDirectory::registerObject(UPnPCDObject* object)
{
    if (!object)
        return;
    // Inserted before the signals, so a slot can already look the object up. An entry under the
    // same id is replaced.
    m_registry.insert(object->id(), object);
    if (!object->parent())
        object->setParent(this);
    if (object->isContainer())
        emit containerAdded(static_cast<UPnPCDContainer*>(object));
    emit objectAdded(object->id());
}

void UPnPContentDirectory::unregisterObject(UPnPCDObject* object)
{
    if (m_destroying || !object)
        return;
    // Only the entry that is this object: another object registered later
    // under the same id keeps its entry.
    auto it = m_registry.find(object->id());
    if (it != m_registry.end() && it.value() == object)
        m_registry.erase(it);
    // Otherwise rootDir() would hand out a pointer to an object that is going away.
    if (object == m_root)
        m_root = nullptr;
}

// Null can mean "not yet": for an unknown id "64" the request is sent and null returned, and
// objectAdded("64") tells when such an object has registered.
UPnPCDObject* UPnPContentDirectory::browseObject(const QString& id)
{
    if (UPnPCDObject* known = m_registry.value(id))
        return known;
    if (!m_service) {
        qWarning() << "service is gone";
        return nullptr;
    }
    QMap<QString, QVariant> args;
    args.insert(QStringLiteral("ObjectID"), id);
    args.insert(QStringLiteral("BrowseFlag"), QStringLiteral("BrowseMetadata"));
    args.insert(QStringLiteral("Filter"), FILTER);
    UPnPInvocation* invocation = m_service->invoke(QStringLiteral("Browse"), args);
    if (!invocation)
        return nullptr;
    invocation->setParent(this);
    invocation->setProperty("browse-object", id);
    connect(invocation, &UPnPInvocation::done, this, &UPnPContentDirectory::onBrowseComplete);
    connect(invocation, &UPnPInvocation::failure, this, &UPnPContentDirectory::onRequestFailed);
    return nullptr;
}

void UPnPContentDirectory::onRequestFailed()
{
    // The invocation has logged the cause; the request may simply be made
    // again.
    if (QObject* invocation = sender())
        invocation->deleteLater();
}

void UPnPContentDirectory::onBrowseComplete()
{
    auto* invocation = qobject_cast<UPnPInvocation*>(sender());
    if (!invocation)
        return;
    // Placed before the checks so that each return below frees the invocation; it stays readable
    // until control is back in the event loop.
    invocation->deleteLater();
    const QVariant id = invocation->property("browse-object");
    if (!id.isValid()) {
        qWarning() << "UPnPContentDirectory: browse complete, but no object ID property";
        return;
    }
    const QDomDocument document
        = UPnPCDObject::parseDIDL(invocation->outValue(QStringLiteral("Result")).toString());
    const QDomElement root = document.documentElement();
    // A Result that does not parse ends here too, since parseDIDL() then gives an empty document
    // with a null root element.
    if (root.localName() != QLatin1String("DIDL-Lite")) {
        qWarning() << "ContentDirectory browse result, root tag is werid";
        return;
    }
    // BrowseMetadata describes a single object, so the first element is enough.
    const QDomElement first = root.firstChildElement();
    if (!first.isNull())
        UPnPCDObject::createObjectForElement(nullptr, this, first);
}

void UPnPContentDirectory::search(const QString& criteria, int count, UPnPCDContainer* container)
{
    if (!m_service) {
        qWarning() << "service is gone";
        return;
    }
    QMap<QString, QVariant> args;
    args.insert(QStringLiteral("ContainerID"), container ? container->id() : QStringLiteral("0"));
    args.insert(QStringLiteral("SearchCriteria"), criteria);
    args.insert(QStringLiteral("Filter"), FILTER);
    args.insert(QStringLiteral("RequestedCount"), count);
    UPnPInvocation* invocation = m_service->invoke(QStringLiteral("Search"), args);
    if (!invocation)
        return;
    invocation->setParent(this);
    invocation->setProperty("search-term", criteria);
    connect(invocation, &UPnPInvocation::done, this, &UPnPContentDirectory::onSearchComplete);
    connect(invocation, &UPnPInvocation::failure, this, &UPnPContentDirectory::onRequestFailed);
}

void UPnPContentDirectory::onSearchComplete()
{
    auto* invocation = qobject_cast<UPnPInvocation*>(sender());
    if (!invocation)
        return;
    invocation->deleteLater();
    const QVariant term = invocation->property("search-term");
    if (term.isNull()) {
        qWarning() << "UPnPContentDirectory: search complete, but no term";
        return;
    }
    const QDomDocument document
        = UPnPCDObject::parseDIDL(invocation->outValue(QStringLiteral("Result")).toString());
    const QDomElement root = document.documentElement();
    if (root.localName() != QLatin1String("DIDL-Lite")) {
        qWarning() << "ContentDirectory search result, root tag is werid";
        return;
    }
    UPnPCDObjectList results;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() != QLatin1String("item"))
            continue;
        UPnPCDObject* object = UPnPCDObject::createObjectForElement(nullptr, this, e);
        // The list keeps the server's order and holds an object once, even if two elements yield
        // the same pointer.
        if (object && !results.contains(object))
            results.append(object);
    }
    // Also emitted with an empty list, so a listener learns that nothing matched.
    emit searchResults(term.toString(), results);
}

void UPnPContentDirectory::onGotSearchCaps()
{
    auto* invocation = qobject_cast<UPnPInvocation*>(sender());
    if (!invocation)
        return;
    m_searchCaps = invocation->outValue(QStringLiteral("SearchCaps")).toString();
    invocation->deleteLater();
}
