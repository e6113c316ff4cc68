#pragma once

#include <QList>
#include <QWidget>

class DCController;
class UPnPCDContainer;
class UPnPCDObject;
class UPnPContentDirectory;

// The page of one media server: a stack of container pages under bread
// crumbs, the root container at the bottom. A double-clicked item is played
// in the controller's room with the music tracks around it. The page owns
// the server's ContentDirectory client it is given.
class DLNAContentBrowser : public QWidget
{
    Q_OBJECT
public:
    DLNAContentBrowser(DCController* controller, UPnPContentDirectory* directory);
    ~DLNAContentBrowser() override;

    UPnPContentDirectory* contentDirectory() const;
    UPnPCDContainer* visibleContainer() const;
    void showSearchResults(QList<UPnPCDObject*> results);
    void clearSearch();

    class DLNAContentBrowserPrivate;

private:
    DLNAContentBrowserPrivate* d;
};
