#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// One Deezer playlist as the Deezer page shows it: its header, tracks,
// fans and comments, and the signed-in user's playlists, as the Deezer
// client delivers them; and the edits of the user's playlists. id() points
// it at a playlist; the signals tell what arrived.
class DeezerPlaylist : public QObject
{
    Q_OBJECT
public:
    class DeezerPlaylistPrivate;

    DeezerPlaylist();
    ~DeezerPlaylist() override;

    // Stores the id and loads the playlist (again, for the same id).
    void id(int playlistId);
    void postComment(QString comment);
    // Creates a playlist of that title in the signed-in user's library.
    void newPlaylist(QString title);
    // Asks for the signed-in user's playlists.
    void loadAllPlaylists();

    QString title() const;
    int duration() const;
    QString picture() const;
    int creatorId() const;
    int rating() const;
    int getId() const;
    QVariantList trackList() const;
    QVariantList fans() const;
    QVariantList comments() const;
    QVariantList playlists() const;

public slots:
    // Removes the Deezer track from this playlist.
    void removeTrackFromPlaylist(int trackId);

signals:
    void isLoaded();
    void newTrackList();
    void newComments();
    void newFans();
    // A playlist was created.
    void myMusicChanged();
    void newPlaylists();

private:
    DeezerPlaylistPrivate* d;
};
