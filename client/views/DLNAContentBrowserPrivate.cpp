/*
 * Builds the page stack over the server's root container and turns the pages' signals into
 * navigation and playback. A drill signal pushes a new page and wires it in the same way, so pages
 * can open further pages. A play signal reaches onPlay(), which sends the room a list of track
 * ids, or first waits for the container's children to load and comes back through
 * onDeferredContainerPlay().
 */
#include "DLNAContentBrowserPrivate.h"

#include "DCController.h"
#include "DLNAContainerPage.h"
#include "DLNATrackId.h"
#include "PageStack.h"
#include "Room.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"

#include <QDebug>
#include <QVBoxLayout>

DLNAContentBrowser::DLNAContentBrowserPrivate::DLNAContentBrowserPrivate(
    DLNAContentBrowser* q, DCController* controller, UPnPContentDirectory* directory)
    : q(q)
    , controller(controller)
    , directory(directory)
{
    auto* layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* root = new DLNAContainerPage(controller ? controller->room() : nullptr, directory->rootDir());
    stack = new PageStack(q);
    stack->pushPage(root);
    layout->addWidget(stack);
    connect(root, &DLNAContainerPage::drill, this, &DLNAContentBrowserPrivate::onDrill);
    connect(root, &DLNAContainerPage::play, this, &DLNAContentBrowserPrivate::onPlay);
    // The browser becomes the directory's parent, yet its destructor deletes the directory by
    // hand, after the pages.
    directory->setParent(q);
    if (directory->service() && directory->service()->device())
        connect(directory->service()->device(), &UPnPDevice::willBeDeleted, this,
                &DLNAContentBrowserPrivate::onDeviceWillBeDeleted);
}

void DLNAContentBrowser::DLNAContentBrowserPrivate::onDrill(QWidget* d)
{
    stack->pushPage(d);
    if (auto* page = qobject_cast<DLNAContainerPage*>(d)) {
        connect(page, &DLNAContainerPage::drill, this, &DLNAContentBrowserPrivate::onDrill);
        // The root page's pop is not connected, as it has no page below it to return to.
        connect(page, &DLNAContainerPage::pop, stack, &PageStack::pop);
        connect(page, &DLNAContainerPage::play, this, &DLNAContentBrowserPrivate::onPlay);
    }
}

void DLNAContentBrowser::DLNAContentBrowserPrivate::onPlay(UPnPCDObject* obj)
{
    qDebug() << "onPlay" << obj->id();
    UPnPCDContainer* container
        = obj->isContainer() ? static_cast<UPnPCDContainer*>(obj) : obj->container();
    if (container && !container->allChildrenRetrieved()) {
        qDebug() << "container children not loaded, hang on a sec!";
        // Once per container, however often the user asks while it loads:
        // the container is played once, when its last page arrives.
        connect(container, &UPnPCDContainer::childrenAdded, this,
                &DLNAContentBrowserPrivate::onDeferredContainerPlay, Qt::UniqueConnection);
        container->browseChildren();
        return;
    }
    QStringList ids;
    int offset = 0;
    if (container) {
        const QList<UPnPCDObject*> children = container->children();
        // The offset is the place of the chosen object among the tracks, not among all children:
        // for a folder, then tracks A, B and C, choosing B gives the ids of A, B and C and offset
        // 1. Choosing the container itself starts with before at false, so the offset stays 0.
        bool before = obj != container;
        for (UPnPCDObject* child : children) {
            if (child == obj)
                before = false;
            if (child->objectClass() != UPnPCDObject::MusicTrack) {
                qDebug() << "DLNAContentBrowser::onPlay: skipping non-track:" << child->title();
                continue;
            }
            ids << dnlaBuildTrackId(child);
            if (before)
                ++offset;
        }
    } else {
        ids << dnlaBuildTrackId(obj);
    }
    QVariantMap streamData {{QStringLiteral("ids"), ids}};
    // The key is present only when tracks come before the chosen object.
    if (offset > 0)
        streamData.insert(QStringLiteral("offset"), offset);
    const QVariantMap description {{QStringLiteral("type"), QStringLiteral("DLNA")},
                                   {QStringLiteral("streamData"), streamData}};
    if (controller && controller->room())
        controller->room()->playStream(description);
}

void DLNAContentBrowser::DLNAContentBrowserPrivate::onDeferredContainerPlay()
{
    auto* container = qobject_cast<UPnPCDContainer*>(sender());
    // The signal comes for each page of children, so earlier pages are passed over until the last
    // one is in.
    if (!container || !container->allChildrenRetrieved())
        return;
    // Dropped before playing, so that a later childrenAdded from this container does not start it
    // again.
    disconnect(container, &UPnPCDContainer::childrenAdded, this,
               &DLNAContentBrowserPrivate::onDeferredContainerPlay);
    qDebug() << "doing deferred play of " << container->title();
    onPlay(container);
}

void DLNAContentBrowser::DLNAContentBrowserPrivate::onDeviceWillBeDeleted()
{
    qDebug() << "DLNAContentBrowser: saw device deleted, will reset view";
    if (controller)
        controller->showAlbums();
}
