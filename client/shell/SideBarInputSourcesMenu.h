#pragma once

#include "SideBarEntry.h"

#include <QSharedPointer>

class Node;

// A side-bar heading for the line inputs of a player. The client reaches the
// inputs through the navigation bar and makes no such heading; its context
// menu is the entry's own.
class SideBarInputSourcesMenu : public SideBarEntry
{
    Q_OBJECT
public:
    explicit SideBarInputSourcesMenu(SideBar* bar);
    ~SideBarInputSourcesMenu() override;

signals:
    void showInputSource(int id);
    void launchInputSource(int id);

private:
    class SideBarInputSourcesMenuPrivate;

    QSharedPointer<Node> m_node;
    SideBarInputSourcesMenuPrivate* d;
};
