#pragma once

#include "UPnPCDObject.h"

#include <QHash>

// A ContentDirectory container; its children are fetched page by page.
class UPnPCDContainer : public UPnPCDObject
{
    Q_OBJECT
public:
    // Children asked for in one Browse request.
    static constexpr int PageSize = 100;

    UPnPCDContainer(UPnPCDContainer* parent, const QString& id);
    // The root: the directory is its parent and it is registered at once.
    UPnPCDContainer(UPnPContentDirectory* directory, const QString& id);
    ~UPnPCDContainer() override;

    bool isItem() const override { return false; }
    bool isContainer() const override { return true; }
    UPnPContentDirectory* directory() const override;
    void initFromDIDL(const QDomElement& e) override;

    void browseChildren();
    bool hasChildren() const { return m_childCount > 0; }
    bool allChildrenRetrieved() const;
    int indexOfChild(UPnPCDObject* child) const { return m_childIndex.value(child, -1); }
    QList<UPnPCDObject*> children() const { return m_children; }
    int childCount() const { return m_childCount; }
    bool isBrowsing() const { return !m_pendingBrowse.isNull(); }

signals:
    void willAddChildren(int first, int last);
    void childrenAdded();
    void childrenChanged();

private slots:
    void onBrowseDone();
    void onBrowseFailed();

private:
    void addChild(UPnPCDObject* child);
    bool readPage(const QString& result, QList<UPnPCDObject*>& page);

    QPointer<UPnPInvocation> m_pendingBrowse;
    int m_childCount = 0;
    QList<UPnPCDObject*> m_children;
    // Position of each child held, so that a page of thousands of children
    // is checked for repeats, and a model finds a child's row, without
    // walking the whole list.
    QHash<const QObject*, int> m_childIndex;
};
