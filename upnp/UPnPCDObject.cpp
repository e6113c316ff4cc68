/*
 * Holds what ContentDirectory items and containers have in common: identity, title, class and a
 * metadata map, read from DIDL-Lite. Objects form a QObject tree, and each finds its directory by
 * walking up through its containers. Objects are created from elements by a factory that consults
 * the directory first, so an id already known there yields the existing object. An object without
 * metadata can ask the server for it, and the reply goes through the same virtual initFromDIDL as
 * a listed element.
 */
#include "UPnPCDObject.h"

#include "DeviceText.h"
#include "LogQuote.h"
#include "UPnPAction.h"
#include "UPnPCDContainer.h"
#include "UPnPCDItem.h"
#include "UPnPContentDirectory.h"
#include "UPnPInvocation.h"
#include "UPnPService.h"

#include <QDebug>
#include <QDomDocument>

UPnPCDObject::UPnPCDObject(UPnPCDContainer* parent, const QString& id)
    : QObject(parent)
    , m_id(id)
{
}

UPnPCDObject::UPnPCDObject(QObject* parent, const QString& id)
    : QObject(parent)
    , m_id(id)
{
}

UPnPCDObject::~UPnPCDObject()
{
    delete m_pendingMetadata.data();
    // The parent chain must still be intact here, since it is the way to the directory. That is
    // why a container deletes its children in its own destructor instead of leaving them to
    // QObject.
    if (UPnPContentDirectory* dir = directory())
        dir->unregisterObject(this);
}

UPnPCDContainer* UPnPCDObject::container() const
{
    return qobject_cast<UPnPCDContainer*>(parent());
}

UPnPContentDirectory* UPnPCDObject::directory() const
{
    // Climbs one container at a time until an object whose parent is no container; the result is
    // null if that parent is not a directory either.
    if (UPnPCDContainer* con = container())
        return con->directory();
    return qobject_cast<UPnPContentDirectory*>(parent());
}

UPnPCDObject::ObjectClass UPnPCDObject::objectClassFromString(const QString& text)
{
    // Matched on the whole string: "object.container.album" is Unknown here, although
    // createObjectForElement still makes a container of it by its prefix.
    static const QMap<QString, ObjectClass> classes = {
        { QStringLiteral("object.container.storageFolder"), Container },
        { QStringLiteral("object.container"), Container },
        { QStringLiteral("object.item.audioItem"), AudioItem },
        { QStringLiteral("object.item.videoItem"), VideoItem },
        { QStringLiteral("object.container.album.musicAlbum"), MusicAlbum },
        { QStringLiteral("object.item.audioItem.musicTrack"), MusicTrack },
        { QStringLiteral("object.container.person.musicArtist"), MusicArtist },
        { QStringLiteral("object.container.genre.musicGenre"), MusicGenre },
        { QStringLiteral("object.item.imageItem.photo"), Photo },
        { QStringLiteral("object.item.audioItem.audioBroadcast"), AudioBroadcast },
        { QStringLiteral("object.container.playlistContainer"), PlaylistContainer },
    };
    return classes.value(text, Unknown);
}

QDomDocument UPnPCDObject::parseDIDL(const QString& text)
{
    QDomDocument document;
    // Namespace processing is switched on because callers compare localName(). On a parse error
    // the null document has a null root element, so their check for DIDL-Lite fails without a
    // separate error path.
    if (!document.setContent(text, true))
        return QDomDocument();
    return document;
}

QDomElement UPnPCDObject::firstChildNamed(const QDomElement& e, const QString& name)
{
    for (QDomElement child = e.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // The prefix is ignored, so "title" finds a dc:title element. Elements parsed without
        // namespaces have no local name and are matched by tag name.
        const QString local = child.localName().isEmpty() ? child.tagName() : child.localName();
        if (local == name)
            return child;
    }
    return QDomElement();
}

void UPnPCDObject::extractMetadata(const QDomElement& e, const QString& name)
{
    const QDomElement child = firstChildNamed(e, name);
    if (!child.isNull())
        m_metadata.insert(name, child.text());
}

UPnPCDObject* UPnPCDObject::createObjectForElement(
    UPnPCDContainer* parent, UPnPContentDirectory* directory, const QDomElement& e)
{
    const QString id = e.attribute(QStringLiteral("id"));
    if (directory) {
        // A known object is returned as it is: the element is not read into it, and its parent may
        // differ from the one passed in, which callers have to check.
        if (UPnPCDObject* known = directory->findObjectById(id))
            return known;
    }
    const QString objectClass = firstChildNamed(e, QStringLiteral("class")).text();
    UPnPCDObject* object;
    // The prefix covers all container subclasses; anything else, a missing class included, becomes
    // an item.
    if (objectClass.startsWith(QLatin1String("object.container")))
        object = new UPnPCDContainer(parent, id);
    else
        object = new UPnPCDItem(parent, id);
    // The virtual call lets an item read its res element and a container its child count, before
    // the directory gets to know the object.
    object->initFromDIDL(e);
    if (directory)
        directory->registerObject(object);
    return object;
}

void UPnPCDObject::initFromDIDL(const QDomElement& e)
{
    // A media server's title, shown in lists and as what plays: cut to the
    // bound of names.
    const QString title = DeviceText::name(firstChildNamed(e, QStringLiteral("title")).text());
    // An element without a title leaves the earlier one in place.
    if (!title.isEmpty())
        m_title = title;
    const QDomElement desc = firstChildNamed(e, QStringLiteral("desc"));
    if (!desc.isNull())
        m_desc = desc.text().toLatin1();
    const QString classText = firstChildNamed(e, QStringLiteral("class")).text();
    m_objectClass = objectClassFromString(classText);
    if (m_objectClass == Unknown)
        qWarning() << "unrecognized DIDL/UPnP item class:" << LogQuote::bounded(classText);
    if (m_objectClass == MusicAlbum || m_objectClass == MusicTrack) {
        extractMetadata(e, QStringLiteral("artist"));
        extractMetadata(e, QStringLiteral("album"));
        extractMetadata(e, QStringLiteral("genre"));
        extractMetadata(e, QStringLiteral("albumArtURI"));
    }
    if (m_objectClass == MusicTrack)
        extractMetadata(e, QStringLiteral("originalTrackNumber"));
    // Set even if the title or class was missing or unknown, which keeps browseMetadata from
    // asking again.
    m_hasMetadata = true;
}

void UPnPCDObject::browseMetadata()
{
    if (m_hasMetadata || m_pendingMetadata)
        return;
    UPnPContentDirectory* dir = directory();
    UPnPService* service = dir ? dir->service() : nullptr;
    if (!service) {
        qWarning() << "browseMetadata: service is gone";
        return;
    }
    QMap<QString, QVariant> args;
    args.insert(QStringLiteral("ObjectID"), m_id);
    args.insert(QStringLiteral("BrowseFlag"), QStringLiteral("BrowseMetadata"));
    UPnPInvocation* invocation = service->invoke(QStringLiteral("Browse"), args);
    if (!invocation)
        return;
    // The caller of invoke owns the invocation, so it is made a child and cannot outlive this
    // object.
    invocation->setParent(this);
    m_pendingMetadata = invocation;
    connect(invocation, &UPnPInvocation::done, this, &UPnPCDObject::onMetadataDone);
    connect(invocation, &UPnPInvocation::failure, this, &UPnPCDObject::onMetadataFailed);
}

void UPnPCDObject::onMetadataFailed()
{
    // Released, so that a later browseMetadata can try again.
    if (m_pendingMetadata)
        m_pendingMetadata->deleteLater();
    m_pendingMetadata = nullptr;
}

void UPnPCDObject::onMetadataDone()
{
    UPnPInvocation* invocation = m_pendingMetadata;
    if (!invocation)
        return;
    const QDomDocument document
        = parseDIDL(invocation->outValue(QStringLiteral("Result")).toString());
    // Deferred because this slot runs from the invocation's own signal, and deleting the sender
    // here would pull it away while it is still emitting. The pointer is cleared at once, so the
    // early returns below leave the object free to ask again.
    invocation->deleteLater();
    m_pendingMetadata = nullptr;
    const QDomElement root = document.documentElement();
    if (root.localName() != QLatin1String("DIDL-Lite")) {
        qWarning() << "ContentDirectory browse result, root tag is werid";
        return;
    }
    const QDomElement first = root.firstChildElement();
    // A reply without any element gives a null one whose id reads as empty, so it is turned away
    // here too unless this object's own id is empty.
    if (first.attribute(QStringLiteral("id")) != m_id) {
        qWarning() << "UPnPCDObject::onMetadataDone: returned id mismatch";
        return;
    }
    initFromDIDL(first);
    emit metadataChanged();
    // An object directly under the directory has no container and announces the change through its
    // own signal only.
    if (UPnPCDContainer* con = container())
        emit con->childrenChanged();
}
