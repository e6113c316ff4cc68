#pragma once

#include "DCViewController.h"
#include "DLNAContentBrowser.h"
#include "UPnPCDObject.h"

#include <QPointer>

// The view controller of a media server's page: the shell shows the page
// (view mode 4) and the search text becomes a ContentDirectory Search in
// the top page's container, whose results replace that page's list.
class DLNAViewController : public DCViewController
{
    Q_OBJECT
public:
    DLNAViewController(DCController* controller, DLNAContentBrowser* browser);

    DLNAContentBrowser* browser() const { return m_browser; }
    // The criteria of the search whose answer is awaited; empty when none.
    QString lastSearchCriteria() const { return lastSearch; }

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;

    // The Search criteria for a typed text: the text matched against title,
    // album and artist, quoted and escaped as a string of the search grammar.
    static QString searchCriteria(const QString& text);

public slots:
    void onSearch(const QString& s) override;

private slots:
    void doSearch(QString s);
    void onSearchResults(QString term, UPnPCDObjectList results);

private:
    QPointer<DLNAContentBrowser> m_browser;
    QString lastSearch;
};
