/*
 * Holds the state and the reply slots behind RadioTimeController: session, directory caches,
 * settings and the one network manager its requests share. It is a QObject child of the
 * controller, and slots with a result to report emit the controller's signals.
 */
#pragma once

#include "RadioTimeController.h"
#include "RadioTimeLogger.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QUrl>

class RadioTimeControllerPrivate : public QObject
{
    Q_OBJECT
public:
    RadioTimeControllerPrivate(RadioTimeController* controller, bool logging);

    // Counts, logs and sends one GET; the account join goes without the
    // User-Agent header.
    QNetworkReply* get(const QUrl& url, bool agent = true);
    QSharedPointer<RadioTimeResponse> request(const QString& url);
    QUrl accountUrl(const QString& command, const QList<QPair<QString, QString>>& items) const;
    // The text with the password (as typed and as encoded) masked.
    QString scrub(QString text) const;
    // Works only in a slot run by a reply's signal, since it relies on sender().
    QNetworkReply* takeReply();
    static QString encoded(const QString& value);

    RadioTimeController* controller;
    QString serial;
    QString username;
    QString password;
    // Changed by account replies, and reset when the serial is set or cleared.
    bool signedIn = false;
    int requestCount = 0;
    Logger logger;
    QNetworkAccessManager manager;
    QMap<QString, QString> genres;
    bool genresFetched = false;
    // Keyed by the id as passed to describe, before percent-encoding.
    QMap<QString, QSharedPointer<RadioTimeResponse>> describeCache;

    QString host;
    QString secureHost;
    QString partnerId;
    int timeoutMs = 0;
    qint64 maxBytes = 0;

public slots:
    void parseM3UPlaylistComplete(TrackId track, QStringList urls);
    void onFetchStreamFinished();
    void onGetGenresFinished();
    void onPresetFinished();
    void onSSLErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void onSignInFinished();
    void onSignOutFinished();
    void onAuthFinished();
    void onQueryFinished();
};
