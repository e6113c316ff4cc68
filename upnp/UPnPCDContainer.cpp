#include "UPnPCDContainer.h"

#include "UPnPAction.h"
#include "UPnPContentDirectory.h"
#include "UPnPInvocation.h"
#include "UPnPService.h"

#include <QDebug>
#include <QDomDocument>
#include <QSet>

UPnPCDContainer::UPnPCDContainer(UPnPCDContainer* parent, const QString& id)
    : UPnPCDObject(parent, id)
{
}

UPnPCDContainer::UPnPCDContainer(UPnPContentDirectory* directory, const QString& id)
    : UPnPCDObject(static_cast<QObject*>(directory), id)
{
    if (directory)
        directory->registerObject(this);
}

UPnPCDContainer::~UPnPCDContainer()
{
    delete m_pendingBrowse.data();
    // Children go first, while this container can still lead them to the
    // directory they unregister from. A child held here but owned by
    // another container stays with its owner.
    const QList<UPnPCDObject*> held = m_children;
    m_children.clear();
    m_childIndex.clear();
    for (UPnPCDObject* child : held) {
        if (child->parent() == this)
            delete child;
    }
    qDeleteAll(findChildren<UPnPCDObject*>(QString(), Qt::FindDirectChildrenOnly));
}

UPnPContentDirectory* UPnPCDContainer::directory() const
{
    return UPnPCDObject::directory();
}

void UPnPCDContainer::initFromDIDL(const QDomElement& e)
{
    UPnPCDObject::initFromDIDL(e);
    if (e.hasAttribute(QStringLiteral("childCount"))) {
        bool ok = false;
        const int count = e.attribute(QStringLiteral("childCount")).toInt(&ok, 10);
        m_childCount = ok ? count : 0;
    } else {
        m_childCount = -1;
    }
}

bool UPnPCDContainer::allChildrenRetrieved() const
{
    return hasMetadata() && m_childCount == m_children.size();
}

void UPnPCDContainer::browseChildren()
{
    if (m_pendingBrowse || (hasMetadata() && m_childCount == m_children.size()))
        return;
    UPnPContentDirectory* dir = directory();
    UPnPService* service = dir ? dir->service() : nullptr;
    if (!service) {
        qWarning() << "browseChildren: service is gone";
        return;
    }
    QMap<QString, QVariant> args;
    args.insert(QStringLiteral("ObjectID"), id());
    args.insert(QStringLiteral("BrowseFlag"), QStringLiteral("BrowseDirectChildren"));
    args.insert(QStringLiteral("RequestedCount"), PageSize);
    args.insert(QStringLiteral("StartingIndex"), m_children.size());
    args.insert(QStringLiteral("Filter"), UPnPContentDirectory::FILTER);
    UPnPInvocation* invocation = service->invoke(QStringLiteral("Browse"), args);
    if (!invocation)
        return;
    invocation->setParent(this);
    m_pendingBrowse = invocation;
    connect(invocation, &UPnPInvocation::done, this, &UPnPCDContainer::onBrowseDone);
    connect(invocation, &UPnPInvocation::failure, this, &UPnPCDContainer::onBrowseFailed);
}

void UPnPCDContainer::onBrowseFailed()
{
    // Released, so that a later browseChildren asks for the page again.
    if (m_pendingBrowse)
        m_pendingBrowse->deleteLater();
    m_pendingBrowse = nullptr;
}

void UPnPCDContainer::addChild(UPnPCDObject* child)
{
    m_childIndex.insert(child, m_children.size());
    m_children.append(child);
    connect(child, &QObject::destroyed, this, [this](QObject* gone) {
        // Compared as QObject: the object is no longer whole here.
        if (!m_childIndex.contains(gone))
            return;
        for (int i = m_children.size() - 1; i >= 0; --i) {
            if (static_cast<QObject*>(m_children.at(i)) == gone)
                m_children.removeAt(i);
        }
        m_childIndex.clear();
        for (int i = 0; i < m_children.size(); ++i)
            m_childIndex.insert(m_children.at(i), i);
    });
}

bool UPnPCDContainer::readPage(const QString& result, QList<UPnPCDObject*>& page)
{
    // The page's document lives only in here: freeing its thousands of
    // nodes after the next page has been asked for would hold that request
    // back, since it starts from the event loop.
    const QDomDocument document = parseDIDL(result);
    const QDomElement root = document.documentElement();
    if (root.localName() != QLatin1String("DIDL-Lite"))
        return false;
    UPnPContentDirectory* dir = directory();
    QSet<UPnPCDObject*> pageSet;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        UPnPCDObject* object = createObjectForElement(this, dir, e);
        // An object the server lists twice (within a page or across pages)
        // is held once.
        if (!object || object == this || m_childIndex.contains(object) || pageSet.contains(object))
            continue;
        // One created earlier outside any container (a search hit, a single
        // object) moves into the container that lists it.
        if (object->parent() != this && !object->container())
            object->setParent(this);
        page.append(object);
        pageSet.insert(object);
    }
    return true;
}

void UPnPCDContainer::onBrowseDone()
{
    UPnPInvocation* invocation = m_pendingBrowse;
    if (!invocation)
        return;
    const QString result = invocation->outValue(QStringLiteral("Result")).toString();
    const int total = invocation->outValue(QStringLiteral("TotalMatches")).toInt();
    m_childCount = total;
    invocation->deleteLater();
    m_pendingBrowse = nullptr;
    QList<UPnPCDObject*> page;
    if (!readPage(result, page)) {
        qWarning() << "ContentDirectory browse result, root tag is werid";
        // Without a readable page there is no way forward: what is held is
        // all there will be, or a later browseChildren would loop.
        m_childCount = m_children.size();
        return;
    }
    const int first = m_children.size();
    emit willAddChildren(first, first + page.size());
    for (UPnPCDObject* object : page)
        addChild(object);
    emit childrenAdded();
    // The server's count decides when paging ends; a page that brings
    // nothing new ends it as well, since asking again for the same
    // position would only bring the same page.
    if (page.isEmpty() || m_childCount < m_children.size())
        m_childCount = m_children.size();
    if (m_childCount != m_children.size())
        browseChildren();
}
