#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

class HTTPServer;
class Node;
class PEUpdate;
class QDomElement;
class UpdateProvider;

// The Pellor devices that NodeFactory knows (type "pellor", any case), in
// the order of its ids.
QList<QSharedPointer<Node>> allRoomNodes();

// The client's one manager of the players' firmware: one feed per hardware
// revision on the network, one pending PEUpdate per revision whose devices
// run an older version, their downloads (kept across restarts in
// desktop/saved-updates), the local server the devices fetch the files from,
// and start, commit and abort on the devices. Never talks to the user; main
// thread only.
class PellorUpdater : public QObject
{
    Q_OBJECT
public:
    // The process-wide manager, made (and its saved updates restored) on
    // first use.
    static PellorUpdater* instance();
    // Tests only: drops the current manager as a client end would (it saves
    // its updates) so that the next instance() restores them afresh.
    static void restartInstanceForTest();
    ~PellorUpdater() override;

    bool checkForUpdates(bool silent);
    bool updatesToApply();
    bool canCommit();
    bool applyingUpdates() const;
    bool allUpdatesDownloaded() const;
    bool updatesToDownload() const;
    bool isDownloading() const;
    int totalDownloadSize() const;
    int downloadedBytes() const;
    QString versionForDevice(QSharedPointer<Node> const& node) const;
    QList<QUuid> devicesToUpdate();

    void downloadUpdates();
    void startUpdates();
    void commitUpdates();
    void abortUpdates();

    // The pending update of a hardware revision; null when none.
    PEUpdate* updateForHardwareRevision(const QString& revision) const;
    // The local firmware file server; null until the first startUpdates().
    HTTPServer* server() const { return httpd; }

public slots:
    void cancelDownload();
    void clear();

signals:
    void updatesAvailable(bool checkWasQuiet, bool haveUpdates);
    void updateCheckFailed();
    void updateDownloadFailure();
    void downloadProgress();
    void readyToUpdate();
    void updatesCommitted();

private:
    friend class PellorUpdaterTestAccess;

    PellorUpdater();

    void loadUpdates();
    void saveUpdates();
    void startHTTPd();
    QSet<QString> hardwareVersions() const;
    void findDevicesToUpdate();
    void downloadAppcast(QString hardwareRevision);
    bool parseAppcastForHardwareRev(QUrl appcastUrl, QDomElement root, QString hardwareRevision);
    bool addUpdate(QUrl appcastUrl, QDomElement item, QString hardwareRevision);
    void connectUpdate(PEUpdate* update);

private slots:
    void onAppcastDownloadFinished();
    void onAppcastProgress(qint64 received, qint64 total);
    void onUpdateDownloaded();
    void onUpdateFailure();

private:
    QDateTime lastCheck;
    bool silent = false;
    QMap<QString, PEUpdate*> updates;
    QList<QUrl> pendingAppcasts;
    HTTPServer* httpd = nullptr;
    UpdateProvider* provider = nullptr;
};
