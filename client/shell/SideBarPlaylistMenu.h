#pragma once

#include "SideBarEntry.h"

class DCController;
class SideBarPlayListMenuPrivate;

// A side-bar heading whose rows are the playlists of one type that the
// current user may see, sorted by name, with an optional "Add playlist"
// row on top. It follows the client's replica: creating, renaming,
// deleting and filling playlists are only asked of the master, and the rows
// change when the replica hears of the change.
class SideBarPlaylistMenu : public SideBarEntry
{
    Q_OBJECT
public:
    SideBarPlaylistMenu(SideBar* bar, AutoScrollArea* area, DCController* controller);
    ~SideBarPlaylistMenu() override;

    // The playlist table's type the section lists ("user", "itunes"; empty:
    // every type); refreshes.
    void setPlaylistType(QString type);
    // Puts the "Add playlist" row on top; refreshes.
    void showAddItem();
    // Selects and shows the i-th row in the order the rows were added; with
    // no rows the library area asks for a playlist to be made.
    void setSelected(int index);

public slots:
    void createPlaylist();

private:
    friend class SideBarPlayListMenuPrivate;
    SideBarPlayListMenuPrivate* d;
};
