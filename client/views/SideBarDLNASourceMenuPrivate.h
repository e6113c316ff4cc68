/*
 * Declares the state behind the heading: menu is also the QObject parent, so this object dies with
 * it, and entries mirrors the children refresh() added.
 */
#pragma once

#include "SideBarDLNASourceMenu.h"

#include <QList>
#include <QObject>

class SideBarDLNASourceMenu::SideBarDLNASourceMenuPrivate : public QObject
{
    Q_OBJECT
public:
    SideBarDLNASourceMenuPrivate(SideBarDLNASourceMenu* menu, DCController* controller,
                                 SSDPListener* listener);

    SideBarDLNASourceMenu* menu;
    DCController* controller;
    SSDPListener* listener;
    QList<SideBarDLNAEntry*> entries;

private slots:
    void refresh();
    void showServer();
};
