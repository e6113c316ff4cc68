/*
 * Keeps the state behind a DeezerPlaylist as plain public fields, beside the requests that ask for
 * it and the slots that take tracks, comments and fans as separate lists.
 */
#pragma once

#include "DeezerPlaylist.h"

class DeezerPlaylist::DeezerPlaylistPrivate : public QObject
{
    Q_OBJECT
public:
    explicit DeezerPlaylistPrivate(DeezerPlaylist* q);

    void getPlaylist(int playlistId);
    void createNewPlaylist(QString title);

    DeezerPlaylist* q;
    int id = 0;
    QString title;
    int duration = 0;
    QString picture;
    int creatorId = 0;
    int rating = 0;
    QVariantList trackList;
    QVariantList fans;
    QVariantList comments;
    QVariantList playlists;

public slots:
    /* Takes a whole map, while the slots after it that carry data take one list. */
    void playlistInformation(QVariantMap playlist);
    void onPlaylistTrackList(QVariantList list);
    void onPlaylistComments(QVariantList list);
    void onPlaylistFans(QVariantList list);
    void onPlaylistCreated();
    void onCommentPosted();
    void onPlaylistsChanged(QVariantList list);
    void onTrackAddedToPlaylist();
    void onTrackRemovedFromPlaylist();
};
