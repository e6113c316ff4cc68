/*
 * Keeps what the client last delivered for one album, so that DeezerAlbum's getters only read
 * fields.
 */
#pragma once

#include "DeezerAlbum.h"

class DeezerAlbum::DeezerAlbumPrivate : public QObject
{
    Q_OBJECT
public:
    explicit DeezerAlbumPrivate(DeezerAlbum* q);

    void getAlbum(int albumId);

    DeezerAlbum* q;
    /* Stays 0 until DeezerAlbum::id() sets it; 0 turns off posting and reloading comments. */
    int id = 0;
    QString title;
    QString artist;
    QString releaseDate;
    QString recordLabel;
    QString artwork;
    QVariantList trackList;
    QVariantList relatedArtists;
    QVariantList artistDiscography;
    QVariantList comments;

public slots:
    void albumInformation(QVariantMap album);
    void onAlbumTrackList(QVariantList list);
    void onAlbumComments(QVariantList list);
    void onArtistDisc(QVariantList list);
    void onRelatedArtists(QVariantList list);
    void onCommentPosted();
};
