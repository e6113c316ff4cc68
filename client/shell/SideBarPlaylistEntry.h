#pragma once

#include "SideBarEntry.h"

#include <QStringList>

class DCController;

// A playlist's row under a playlists heading: its text is the playlist's
// name, its object name the name it had when the row was made. It offers
// renaming and deleting by its context menu and takes library tracks
// dropped on it; the changes are only asked of the section, which asks the
// master.
class SideBarPlaylistEntry : public SideBarEntry
{
    Q_OBJECT
public:
    SideBarPlaylistEntry(SideBar* bar, AutoScrollArea* area, int playlistId, DCController* controller,
        const QString& name, QString type);

    int playlistId() const { return m_playlistId; }
    QString playlistType() const { return m_type; }
    // Whether the current user may change the playlist (the replica says).
    bool canBeModified() const;

signals:
    void addTracksToPlayList(int playlist, QStringList tracks);
    void pleaseDeleteMe(int id, QString name);
    void pleaseRenameMe(int id, QString text);

public slots:
    void deleteMe();
    void showRenameLineEdit();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The refusal warning: severalOwners with the playlist's users joined
    // by ",", or oneOwner with the one name (or none).
    void showRefusal(const QString& title, const QString& severalOwners, const QString& oneOwner) const;
    void setDropHover(bool hover);
    QPoint toScrollArea(const QPoint& pos) const;

    int m_playlistId;
    DCController* m_controller;
    QString m_type;
};
