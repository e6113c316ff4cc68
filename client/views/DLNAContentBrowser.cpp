/*
 * Forwards the browser's public calls to its private object, which builds the page stack and
 * handles the pages' signals. Search results and their clearing go to the page on top of the
 * stack, so the pages below keep their models.
 */
#include "DLNAContentBrowser.h"

#include "DLNAContainerPage.h"
#include "DLNAContentBrowserPrivate.h"
#include "PageStack.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPService.h"

DLNAContentBrowser::DLNAContentBrowser(DCController* controller, UPnPContentDirectory* directory)
    : d(new DLNAContentBrowserPrivate(this, controller, directory))
{
}

DLNAContentBrowser::~DLNAContentBrowser()
{
    // The pages read the directory's objects: they go first, then the
    // directory this page owns.
    delete d->stack;
    delete d->directory;
    // Goes last, since the stack and the directory are reached through it.
    delete d;
}

UPnPContentDirectory* DLNAContentBrowser::contentDirectory() const
{
    return d->directory;
}

UPnPCDContainer* DLNAContentBrowser::visibleContainer() const
{
    // The cast gives null when the top is no DLNAContainerPage, and the caller then gets null.
    auto* page = qobject_cast<DLNAContainerPage*>(d->stack->top());
    return page ? page->shownContainer() : nullptr;
}

void DLNAContentBrowser::showSearchResults(QList<UPnPCDObject*> results)
{
    if (auto* page = qobject_cast<DLNAContainerPage*>(d->stack->top()))
        page->showSearchResults(results);
}

void DLNAContentBrowser::clearSearch()
{
    if (auto* page = qobject_cast<DLNAContainerPage*>(d->stack->top()))
        page->cancelSearch();
}
