#pragma once

#include "DeezerUser.h"
#include "RPCRequest.h"

#include <QUrl>

class DeezerUser::DeezerUserPrivate : public QObject
{
    Q_OBJECT
public:
    // The four library lists that are fetched page by page.
    enum class Library { Playlists, Albums, Artists, Tracks };

    explicit DeezerUserPrivate(DeezerUser* q);

    void getUser(const QString& userId);
    // A page of a library list (see DeezerUser::getUserPlaylists).
    void getLibraryPage(Library list, const QString& userId, bool fetchMore);
    // "output=json", then the access token when asked (empty when nobody
    // is signed in), each value percent-encoded.
    QString query(bool withToken) const;
    // GETs the address on the shared network access manager; the answer
    // goes to slot, a give-up to onError().
    RPCRequest* send(const QUrl& url, void (DeezerUserPrivate::*slot)(int));

    // What an answer does, once its body is read: a library page (more: it
    // was a further page), the charts and the information.
    void takeLibraryAnswer(Library list, const QVariantMap& answer, bool more);
    // The same for the request that sent the signal being handled.
    void takeLibraryReply(Library list);
    void takeChartsAnswer(const QVariantMap& answer);
    void takeInformationAnswer(const QVariantMap& answer);

    QUrl& nextPage(Library list);

    DeezerUser* q;
    QString id;
    QString userName;
    QString picture;
    QString country;
    int accountType = 0;
    QVariantList topTracks;
    QVariantList playlists;
    QVariantList favouriteAlbums;
    QVariantList favouriteArtists;
    QVariantList favouriteTracks;
    QUrl nextTracksPage;
    QUrl nextAlbumsPage;
    QUrl nextArtistsPage;
    QUrl nextPlaylistsPage;

public slots:
    void getUserInformation2(QString userId);
    void getUserTopTracks(QString userId);

    void gotUserInformation(QVariantMap user);
    void onUserTopTracks(QVariantList tracks);
    void onUserPlaylists(QVariantList list, bool fetchMore);
    void onUserAlbums(QVariantList list, bool fetchMore);
    void onUserArtists(QVariantList list, bool fetchMore);
    void onUserTracks(QVariantList list, bool fetchMore);

    void onGetUserInformationComplete2(int status);
    void onGetUserTopTracks(int status);
    void onGetUserPlaylistsComplete(int status);
    void onGetUserAlbums(int status);
    void onGetUserArtists(int status);
    void onGetMyMusicTracksComplete(int status);
    void onError();
};
