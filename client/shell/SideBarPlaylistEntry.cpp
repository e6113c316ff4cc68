/*
 * Turns what the user does on one playlist row into signals that carry the playlist's id.
 * Renaming, deleting and dropping tracks each ask canBeModified first, and a refusal is explained
 * in a warning box instead of a signal. During a drag the row also passes pointer positions on to
 * the scroll area and keeps its label's highlight property up to date.
 */
#include "SideBarPlaylistEntry.h"

#include "AutoScrollArea.h"
#include "ClientDb.h"
#include "DCController.h"
#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarLabel.h"
#include "TrackListMime.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>

SideBarPlaylistEntry::SideBarPlaylistEntry(SideBar* bar, AutoScrollArea* area, int playlistId,
    DCController* controller, const QString& name, QString type)
    : SideBarEntry(bar, area, name)
    , m_playlistId(playlistId)
    , m_controller(controller)
    , m_type(std::move(type))
{
    setObjectName(name);
    setAcceptDrops(true);
}

// Asks the database anew each time, so a change of user counts at once; without a database the
// answer is no.
bool SideBarPlaylistEntry::canBeModified() const
{
    ClientDb* db = ClientDb::instance();
    return db && db->canUserModifyPlaylist(m_controller->currentUser(), m_playlistId);
}

void SideBarPlaylistEntry::showRefusal(
    const QString& title, const QString& severalOwners, const QString& oneOwner) const
{
    QStringList names;
    if (ClientDb* db = ClientDb::instance())
        names = db->getUserNames(db->usersAssociatedWithPlaylist(m_playlistId));
    // Joining with an empty separator gives the one name as it is, or empty text when the list is
    // empty.
    const QString text = names.size() > 1 ? severalOwners.arg(names.join(QLatin1Char(',')))
                                          : oneOwner.arg(names.join(QString()));
    ShellPieces::instance()->plainTextBox(
        QMessageBox::Warning, nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void SideBarPlaylistEntry::deleteMe()
{
    if (canBeModified())
        emit pleaseDeleteMe(m_playlistId, text());
    else
        showRefusal(tr("Cannot Delete Playlist!"),
            tr("You cannot delete this playlist.\nTo delete this playlist you must change to one of the "
               "following users:\n%1"),
            tr("You cannot delete this playlist.\nTo delete this playlist you must first choose user '%1'."));
}

void SideBarPlaylistEntry::showRenameLineEdit()
{
    if (!canBeModified()) {
        showRefusal(tr("Cannot Rename Playlist!"),
            tr("You cannot rename this playlist.\nTo rename this playlist you must change to one of the "
               "following users:\n%1"),
            tr("You cannot rename this playlist.\nTo rename this playlist you must first choose user '%1'."));
        return;
    }
    bool accepted = false;
    const QString name = ShellPieces::instance()->textInput(
        this, tr("Rename playlist"), tr("New name:"), text(), QString(), &accepted);
    if (accepted && !name.isEmpty())
        emit pleaseRenameMe(m_playlistId, name);
}

void SideBarPlaylistEntry::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_type == QLatin1String("itunes") || m_controller->allUsersSelected())
        return;
    if (isSelectable() && sideBar()) {
        sideBar()->unselectAll(true);
        sideBar()->select(this);
    }
    if (sideBar())
        sideBar()->forceStyleUpdate();
    QMenu menu;
    connect(menu.addAction(tr("&Rename...")), &QAction::triggered, this,
            &SideBarPlaylistEntry::showRenameLineEdit);
    connect(menu.addAction(tr("&Delete")), &QAction::triggered, this, &SideBarPlaylistEntry::deleteMe);
    // Closing the menu without a choice gives null. trigger() runs the connected slot before it
    // returns, so the menu on the stack outlives the dialogs that slot opens.
    if (QAction* chosen = ShellPieces::instance()->runMenu(&menu, event->globalPos()))
        chosen->trigger();
}

void SideBarPlaylistEntry::setDropHover(bool hover)
{
    // A style sheet can select on this property, but Qt does not evaluate the selector again when
    // the property changes, hence the forced update.
    label()->setProperty("drophover", hover);
    if (sideBar())
        sideBar()->forceStyleUpdate();
}

// Through the screen: a row not (yet) inside the area has no parent chain
// up to it.
QPoint SideBarPlaylistEntry::toScrollArea(const QPoint& pos) const
{
    return scrollArea()->mapFromGlobal(mapToGlobal(pos));
}

void SideBarPlaylistEntry::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_controller->allUsersSelected()) {
        event->ignore();
        return;
    }
    if (!event->mimeData()->hasFormat(QString::fromLatin1(OV_MIME_TRACKLIST)))
        return;
    // The drag is accepted even where the playlist may not be changed: only the highlight stays
    // off, and dropEvent then gets the chance to say why.
    setDropHover(canBeModified());
    event->acceptProposedAction();
    if (scrollArea())
        scrollArea()->onEnter(toScrollArea(event->pos()));
}

void SideBarPlaylistEntry::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_controller->allUsersSelected()) {
        event->ignore();
        return;
    }
    if (scrollArea())
        scrollArea()->onDrag(toScrollArea(event->pos()));
}

void SideBarPlaylistEntry::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropHover(false);
    if (scrollArea())
        scrollArea()->onLeave();
}

void SideBarPlaylistEntry::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the scroll area and the highlight are settled
    // here, before a warning box can open.
    if (scrollArea())
        scrollArea()->onDrop(toScrollArea(event->pos()));
    setDropHover(false);
    if (!canBeModified()) {
        // No change of user helps with this type, so it gets a text without user names.
        if (m_type == QLatin1String("itunes")) {
            ShellPieces::instance()->plainTextBox(QMessageBox::Warning, nullptr, tr("Cannot Change Playlist!"),
                tr("You cannot modify this playlist.\niTunes playlists cannot be modified from the "
                   "Desktop Controller"),
                QMessageBox::Ok, QMessageBox::Ok);
        } else {
            showRefusal(tr("Cannot Change Playlist!"),
                tr("You cannot modify this playlist.\nTo modify this playlist you must change to one of the "
                   "following users:\n%1"),
                tr("You cannot modify this playlist.\nTo modify this playlist you must first choose user "
                   "'%1'."));
        }
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QByteArray data = event->mimeData()->data(QString::fromLatin1(OV_MIME_TRACKLIST));
    // The list ends at the first NUL byte, if there is one: "12,,15" followed by a NUL and more
    // bytes is cut to "12,,15", and the split below drops the empty part, leaving 12 and 15.
    const int end = data.indexOf('\0');
    if (end >= 0)
        data.truncate(end);
    emit addTracksToPlayList(m_playlistId, QString::fromUtf8(data).split(QLatin1Char(','), Qt::SkipEmptyParts));
}
