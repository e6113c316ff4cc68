#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class AutoScrollArea;
class DCController;
class SideBarEntry;
class SideBarPlaylistEntry;
class SideBarPlaylistMenu;

// The state of a playlists heading and the work on its rows; a child of
// the heading.
class SideBarPlayListMenuPrivate : public QObject
{
    Q_OBJECT
public:
    SideBarPlayListMenuPrivate(SideBarPlaylistMenu* heading, AutoScrollArea* area, DCController* controller);

    void makeAddEntry();
    // The id answered by a create request: its row is selected once seen.
    void setCreatedPlaylist(int id);
    void sawCreatedPlaylist();

    DCController* controller;
    SideBarPlaylistMenu* heading;
    QString playlistType;
    int createdPlaylistId = -1;
    SideBarEntry* addRow = nullptr;
    AutoScrollArea* scrollArea;
    // In the order they were added, not the order shown.
    QList<SideBarPlaylistEntry*> rows;
    // The library area's page that says there is no playlist yet, while
    // it lives.
    QPointer<QWidget> ownMessage;

public slots:
    void addPlayList(int playlistId, QString name);
    void removePlaylist(int listid);
    bool hasList(int listid);
    SideBarPlaylistEntry* entryForId(int playlistId);
    void updateNameForList(int listid, QString name);
    void onCurrentUserChanged(int);
    void setSelected(int i);
    void onPlaylistsChanged();
    void deletePlaylist(int id, QString name);
    void renamePlaylist(int id, QString newname);
    void showPlaylist();
    void launchPlaylist();

private:
    // Whether the library area shows a playlist (or nothing), so that a
    // refresh may select a row.
    bool libraryAreaWantsSelection() const;
    // Whether the library area shows the playlist of one of the rows that
    // is selected in the side bar.
    bool showsSelectedRow() const;
};
