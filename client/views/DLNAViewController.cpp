/*
 * Turns typed search text into a ContentDirectory search on the visible container and shows the
 * answer in the browser. doSearch() keeps the criteria it sent in lastSearch, and
 * onSearchResults() takes an answer only if its term equals them, so the latest search decides
 * what is shown. An empty text clears the criteria and brings back the container's children.
 */
#include "DLNAViewController.h"

#include "UPnPContentDirectory.h"
#include "UPnPService.h"

#include <QDebug>

namespace {

const QString DLNA_SEARCH_TEMPLATE = QStringLiteral(
    "(dc:title contains \"%1\") or (upnp:album contains \"%2\") or (upnp:artist contains \"%3\")");

}

DLNAViewController::DLNAViewController(DCController* controller, DLNAContentBrowser* browser)
    : DCViewController(controller)
    , m_browser(browser)
{
    if (browser && browser->contentDirectory())
        connect(browser->contentDirectory(), &UPnPContentDirectory::searchResults, this,
                &DLNAViewController::onSearchResults);
}

QAbstractItemModel* DLNAViewController::model() const
{
    return nullptr;
}

int DLNAViewController::enabledViews() const
{
    return 0;
}

int DLNAViewController::defaultView() const
{
    return 4;
}

QString DLNAViewController::searchCriteria(const QString& text)
{
    // Inside a quoted string of the search grammar a quote and a backslash
    // are escaped; all three places take the text at once, so a typed "%2"
    // stays as typed.
    QString escaped = text;
    // Backslashes go first: done after the quotes, this would double the backslash that each quote
    // gains. A typed a"b becomes a\"b.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return DLNA_SEARCH_TEMPLATE.arg(escaped, escaped, escaped);
}

void DLNAViewController::onSearch(const QString& s)
{
    doSearch(s);
}

void DLNAViewController::doSearch(QString s)
{
    if (!m_browser)
        return;
    if (s.isEmpty()) {
        qDebug() << "clearing DLNAViewController search";
        // With this empty, an answer still on its way is dropped and cannot replace the restored
        // children.
        lastSearch.clear();
        m_browser->clearSearch();
        return;
    }
    UPnPCDContainer* container = m_browser->visibleContainer();
    const QString criteria = searchCriteria(s);
    m_browser->contentDirectory()->search(criteria, 200, container);
    lastSearch = criteria;
}

void DLNAViewController::onSearchResults(QString term, UPnPCDObjectList results)
{
    if (m_browser && !lastSearch.isEmpty() && term == lastSearch)
        m_browser->showSearchResults(results);
}
