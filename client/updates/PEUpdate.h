#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariant>

class HTTPServer;
class Node;
class QDataStream;
class QDomElement;
class UpdateFile;

// The update state a player reports during a firmware update: 0 not yet
// reported, 100 ready to commit, below 0 failed; other values are progress.
typedef int UpdateState;

// One pending firmware update: the kernel and root file system of one
// hardware revision in one version, as one feed item describes them. It
// downloads and checks both files, keeps the older devices of its revision
// with their update states and walks them through "beginUpdate",
// "updateStatus" polls, "commitUpdate" or "abortUpdate". It writes itself
// into, and is restored from, one record of the saved-updates list.
// Main thread only.
class PEUpdate : public QObject
{
    Q_OBJECT
public:
    explicit PEUpdate(QString hardwareRevision);
    ~PEUpdate() override;

    bool initWithAppcastItem(QUrl feedUrl, QDomElement item);
    void download();
    void cancelDownload();
    bool isDownloading() const;
    bool downloadsDone() const;
    int downloadedBytes() const;
    QString localPathForFile(QString ident);

    void addDevice(QSharedPointer<Node> node);
    void begin(HTTPServer* server);
    void beginUpdateNode(HTTPServer* server, QUuid id);
    bool readyToCommit();
    void commit();
    void abort();

    void writeToDataStream(QDataStream& stream);
    static PEUpdate* createFromDataStream(QDataStream& stream);
    bool initFromDataStream(QDataStream& stream);

    // The stream version saved records are written and read with.
    static const int RECORD_STREAM_VERSION;

    UpdateFile* kernelFile = nullptr;
    UpdateFile* rootfsFile = nullptr;
    QString version;
    const QString hardwareRevision;
    QUrl kernelUrl;
    QUrl rootfsUrl;
    QByteArray kernelMD5;
    QByteArray rootfsMD5;
    bool applying = false;
    QMap<QUuid, UpdateState> devices;
    QTimer pollTimer;
    int totalSize = 0;
    bool complete = false;

signals:
    void downloaded();
    void failure();
    void downloadProgress();

private slots:
    void onDownloaded();
    void onDownloadFailure();
    void pollDeviceStatus();
    void onGotUpdateStatus(QVariant userData, QVariant v);
};
