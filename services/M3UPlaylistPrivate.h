#pragma once

#include "M3UPlaylist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTimer>

class M3UPlaylist::M3UPlaylistPrivate : public QObject
{
    Q_OBJECT
public:
    explicit M3UPlaylistPrivate(M3UPlaylist* playlist);

    // Starts the next acceptable pending playlist; false when none is left.
    bool fetchNext();
    void get(const QUrl& url);

    M3UPlaylist* playlist;
    TrackId trackId;
    QStringList pending;
    QStringList urls;
    QNetworkAccessManager manager;

    // Bounds of one resolution: a nested playlist or redirect loop, a
    // stalled or endless server would otherwise keep it from ever ending.
    QSet<QUrl> fetched;
    int fetches = 0;
    int redirects = 0;
    QPointer<QNetworkReply> current;
    QTimer timer;
    qint64 maxBytes = 0;
    bool timedOut = false;
    bool tooLong = false;

public slots:
    void requestComplete(QNetworkReply* reply);

private slots:
    void onTimeout();
    void onProgress(qint64 received, qint64 total);
};
