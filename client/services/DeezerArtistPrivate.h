/*
 * Keeps the latest answers for one artist, with zero, false or empty standing for what has not
 * arrived.
 */
#pragma once

#include "DeezerArtist.h"

class DeezerArtist::DeezerArtistPrivate : public QObject
{
    Q_OBJECT
public:
    explicit DeezerArtistPrivate(DeezerArtist* q);

    void getArtist(int artistId);

    DeezerArtist* q;
    /* Set only by DeezerArtist::id(); artistInformation() compares answers with it, and 0 keeps
       comments from being posted or reloaded. */
    int id = 0;
    QString name;
    int numberAlbums = 0;
    int numberFans = 0;
    bool hasRadio = false;
    QString picture;
    QVariantList topTracks;
    QVariantList relatedArtists;
    QVariantList fans;
    QVariantList albums;
    QVariantList comments;

public slots:
    void artistInformation(QVariantMap artist);
    void onArtistTopTracks(QVariantList list);
    void onArtistRelated(QVariantList list);
    void onArtistFans(QVariantList list);
    void onArtistAlbums(QVariantList list);
    void onArtistComments(QVariantList list);
    void onCommentPosted();
};
