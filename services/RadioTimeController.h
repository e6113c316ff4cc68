#pragma once

#include "RadioTimeResponse.h"
#include "util/TrackId.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class QNetworkRequest;
class RadioTimeControllerPrivate;

// The client's gateway to the TuneIn directory: request URLs, the account
// flows (sign-in, signed-in test, sign-out) and the directory requests
// (search, browse, cached describe, genres, presets, stream URLs). Hosts,
// partner id and limits come from the "services" settings when the
// controller is made.
class RadioTimeController : public QObject
{
    Q_OBJECT
public:
    // The process-wide controller, logging when the program's arguments
    // hold "tuneinlogging".
    static RadioTimeController* instance();
    // A controller of its own (tests); logs when logging is set.
    explicit RadioTimeController(bool logging);
    ~RadioTimeController() override;

    QString partnerID() const;
    QString serial() const;
    bool isSignedIn() const;
    void setSerial(const QString& serial);
    void clearSerial();

    static void addAgentHeader(QNetworkRequest& request);
    QString credentialString(const QString& serial) const;
    QString makeUrl(const QString& path, const QString& serial) const;
    QString makeSecureUrl(const QString& path) const;

    void signIn(const QString& username, const QString& password);
    void testSignedIn();
    void signOut();

    QSharedPointer<RadioTimeResponse> search(const QString& query);
    QSharedPointer<RadioTimeResponse> browseUrl(const QString& url) const;
    QSharedPointer<RadioTimeResponse> browse(const QString& id, const QString& serial) const;
    QSharedPointer<RadioTimeResponse> describe(const QString& id);
    QString genreFromId(const QString& id) const;
    void addPreset(const QString& id);
    void removePreset(const QString& id);
    void fetchStreamUrls(const TrackId& track);

public slots:
    void fetchGenres();

signals:
    void signInCompleted(bool success);
    void signOutCompleted(bool success);
    void parseM3UPlaylistComplete(TrackId track, QStringList urls);

private:
    friend class RadioTimeControllerPrivate;
    RadioTimeControllerPrivate* d;
};
