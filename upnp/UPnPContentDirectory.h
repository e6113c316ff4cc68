#pragma once

#include "UPnPCDObject.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class UPnPCDContainer;
class UPnPService;

// The client of one media server's ContentDirectory service: the tree of
// containers and items read from DIDL-Lite, kept once per object id, and
// searches.
class UPnPContentDirectory : public QObject
{
    Q_OBJECT
public:
    // The properties asked for in object, children and search requests.
    static const QString FILTER;

    UPnPContentDirectory(UPnPService* service, QObject* parent = nullptr);
    ~UPnPContentDirectory() override;

    UPnPService* service() const { return m_service; }
    UPnPCDContainer* rootDir();
    UPnPCDObject* browseObject(const QString& id);
    void search(const QString& criteria, int count, UPnPCDContainer* container = nullptr);
    UPnPCDObject* findObjectById(const QString& id) const { return m_registry.value(id); }
    void registerObject(UPnPCDObject* object);
    void unregisterObject(UPnPCDObject* object);
    QString mediaServerUUID() const;
    QString searchCaps() const { return m_searchCaps; }

signals:
    void containerAdded(UPnPCDContainer* con);
    void objectAdded(const QString& id);
    void searchResults(const QString& searchTerm, const UPnPCDObjectList& results);

private slots:
    void onBrowseComplete();
    void onSearchComplete();
    void onGotSearchCaps();
    void onDeviceWillBeDeleted();
    void onRequestFailed();

private:
    QPointer<UPnPService> m_service;
    UPnPCDContainer* m_root = nullptr;
    QMap<QString, UPnPCDObject*> m_registry;
    QString m_searchCaps;
    bool m_destroying = false;
};
