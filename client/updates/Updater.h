#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QDomElement;
class QNetworkReply;
class QNetworkRequest;
class QProgressDialog;
class UpdateFile;

// The process-wide updater: the one network access manager both update
// paths fetch their feeds and files through, the update file download, and
// the rule by which versions compare. It also keeps the desktop client up
// to date: it reads the desktop feed, offers a newer version, downloads the
// installer checked by its MD5 digest and hands it to the desktop's opener;
// when the client is current it passes on to the players' firmware check
// and answers its result. Made on first use, never freed; main thread only.
class Updater : public QObject
{
    Q_OBJECT
public:
    static Updater* instance();

    // A GET through the shared manager (made by the first call). Redirects
    // are followed when no less safe (http to http or https, https to
    // https), at most MAX_REDIRECTS, unless the request sets its own policy.
    // The caller takes the reply and schedules its deletion.
    QNetworkReply* get(const QNetworkRequest& request);
    // A download of url checked against md5 (16 raw bytes), as UpdateFile
    // says; a URL or digest it refuses is never requested.
    UpdateFile* downloadFile(QUrl url, QByteArray md5, QObject* parent);
    // True when version a is older than version b: "."-separated decimal
    // terms compared as numbers up to the shorter one's end.
    static bool compareVersions(QString a, QString b);

    // At start-up, once: applies desktop/auto-update-check (0 off, 1 the
    // poll runs, anything else: 1 stored and a visible check now) and
    // listens to the firmware check's result.
    void init();
    // The feed's root: offers the best newer version, else passes on to the
    // firmware check. False for a feed of the wrong shape.
    bool parseAppcast(QDomElement root);
    void askInstallUpdate(QString version, QUrl url);
    void download(QString version, QUrl url);
    // Asks whether checks should run by themselves (after the first run).
    void askAutoUpdate();

    // Tests only: the poll's interval, the clock the checks read, and the
    // feed URL read again from the settings.
    void setPollIntervalForTest(int msec);
    void setClockForTest(std::function<QDateTime()> clock);
    void reloadSettingsForTest();
    // The download box as download() shows it, not yet shown.
    static QProgressDialog* makeDownloadBox(const QString& version);
    // The running poll, the running check and the progress box shown.
    bool isPolling() const;
    bool isChecking() const;
    QProgressDialog* progressBox() const;

    static const int MAX_REDIRECTS = 5;
    static const int POLL_INTERVAL_MSEC = 5000;

    class UpdaterPrivate;

public slots:
    void checkForUpdates(bool quiet);
    void checkForUpdates();

private slots:
    void onAppcastFinished();
    void onCheckAutoUpdate();
    void onInstallerDownloaded();
    void onInstallerDownloadFailed();
    void onDownloadProgress(qint64 aValue, qint64 aMax);
    void onDownloadCancel();
    void onPellorUpdatesAvailable(bool quietCheck, bool avail);

private:
    void showCheckingBox();
    void endDownload();

    Updater();
    ~Updater() override;

    UpdaterPrivate* d;
};
