/*
 * Defines a side bar heading with a translated title and no scroll area.
 */
#include "SideBarInputSourcesMenu.h"

#include "Node.h"

#include <QObject>

// The heading's state; a child of the heading.
class SideBarInputSourcesMenu::SideBarInputSourcesMenuPrivate : public QObject
{
public:
    // Being the heading's QObject child, it is deleted along with it, which is why the destructor
    // can be defaulted.
    explicit SideBarInputSourcesMenuPrivate(SideBarInputSourcesMenu* menu)
        : QObject(menu)
        , menu(menu)
    {
    }

    SideBarInputSourcesMenu* menu;
};

SideBarInputSourcesMenu::SideBarInputSourcesMenu(SideBar* bar)
    : SideBarEntry(bar, nullptr, tr("InputSources"))
    , d(new SideBarInputSourcesMenuPrivate(this))
{
}

SideBarInputSourcesMenu::~SideBarInputSourcesMenu() = default;
