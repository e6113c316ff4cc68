#pragma once

#include "SideBarEntry.h"

class DCController;
class SSDPListener;
class SideBarDLNAEntry;

// A side-bar heading, "Media Servers", whose children are the media servers
// the SSDP listener knows (filtered), in name order; a click on one opens it
// in the page of media servers.
class SideBarDLNASourceMenu : public SideBarEntry
{
    Q_OBJECT
public:
    SideBarDLNASourceMenu(SideBar* bar, DCController* controller, SSDPListener* listener);

    QList<SideBarDLNAEntry*> serverEntries() const;

    class SideBarDLNASourceMenuPrivate;

private:
    SideBarDLNASourceMenuPrivate* d;
};
