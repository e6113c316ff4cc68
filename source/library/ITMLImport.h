#pragma once

#include "CoverPreparer.h"
#include "ITMLHandOff.h"
#include "PreparedImage.h"

#include <QMutex>
#include <QThread>
#include <QVariantList>
#include <QWaitCondition>

class ITMLSAXHandler;
class ITunesSource;
class ITunesSourceDb;

// One import of an iTunes library file: the parse runs on this thread and
// hands every track and playlist to the main thread, where the source
// stores it, one at a time and waiting for each. Created on the main thread
// for one run; deleting it stops the parse and waits for the thread.
class ITMLImport : public QThread, public ITMLHandOff
{
    Q_OBJECT
public:
    explicit ITMLImport(ITunesSource* source);
    ~ITMLImport() override;

    QVariantList filteredTracks() const;
    int missingCount() const;

    // The hand-offs, called on this thread by the parse.
    int importTrack(QString persistentId, QVariantMap data, QByteArray cover) override;
    void importPlaylist(QString persistentId, QVariantMap data) override;
    void setLibraryId(QString id) override;
    void importFailed(QString msg) override;

    // How long the destructor waits for the thread before it warns.
    static const int STOP_WAIT_MS = 20000;

signals:
    void failed(QString msg);

protected:
    void run() override;

private slots:
    void doTrackImport(QString persistentId, QVariantMap data, PreparedImage cover);
    void doPlaylistImport(QString persistentId, QVariantMap data);

private:
    bool waitForHandOff();

    ITunesSource* source;
    ITunesSourceDb* database;
    ITMLSAXHandler* handler = nullptr;
    QString libraryPath;
    QString libraryId;
    bool filterHighDefinition;
    int lastResult = -1;
    mutable QMutex mutex;
    QWaitCondition resultReady;
    QVariantList filtered;
    int missing = 0;
    // Guarded by the mutex: the hand-off in flight has been served, and the
    // importer is going away (no hand-off is posted or awaited any more).
    bool handOffDone = false;
    bool aborted = false;
    // Covers are decoded on the import's thread, not by the main thread
    // that stores them: that thread also answers the network.
    CoverPreparer covers;
};
