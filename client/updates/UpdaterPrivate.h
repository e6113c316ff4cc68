#pragma once

#include "Updater.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The updater's state; lives as long as the process, like the updater.
class Updater::UpdaterPrivate
{
public:
    enum FailureType { FeedFailure = 0, DownloadFailure = 1, VerifyFailure = 2, GeneralFailure };

    UpdaterPrivate();

    // Shows what went wrong, unless a silent check's feed failed.
    void doFailure(FailureType kind);
    static QString failureMessage(FailureType kind);
    // A size in whole kibibytes or, from one mebibyte, whole mebibytes:
    // "1023KB", "1MB".
    static QString formatBytes(qint64 bytes);
    // The desktop feed, from desktop/appcast and desktop/use-staging.
    static QUrl desktopAppcastUrl();
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

    QUrl appcastUrl;
    QDateTime lastCheck;
    bool silent = false;
    QTimer pollTimer;
    // The checking box while a visible check runs, or the download box.
    QPointer<QProgressDialog> progressBox;
    // Null until the first request, then a child of the updater.
    QNetworkAccessManager* nam = nullptr;
    // The offered installer's digest, 16 raw bytes.
    QByteArray md5;
    UpdateFile* download = nullptr;
    // The feed request of the running check; one check at a time.
    QPointer<QNetworkReply> appcastReply;
    std::function<QDateTime()> clock;
};
