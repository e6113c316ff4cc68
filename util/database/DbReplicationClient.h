#pragma once

#include "ChangeDict.h"
#include "LocalWriteError.h"
#include "PreparedFile.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class DbReplicationCall;
class DbReplicationListener;
class CloneDownload;
class CloneOpening;
class Node;
class QTemporaryFile;
class ReplicatedDb;
class ReplicationBackoff;

// Keeps the replica of the music database equal to the master's: a clone of
// the master's file, verified by its MD5 digest before it replaces anything,
// then change sets and quick changes, each applied whole inside one batch.
class DbReplicationClient : public QObject
{
    Q_OBJECT
public:
    // The backoff is the record of setbacks with the master, shared with the
    // replication clients made for it before and after this one; without
    // one the client keeps a record of its own.
    explicit DbReplicationClient(ReplicatedDb* database,
                                 QSharedPointer<ReplicationBackoff> backoff = {});
    ~DbReplicationClient() override;

    void setMaster(QSharedPointer<Node> node);
    QSharedPointer<Node> master() const { return m_master; }

    bool isBusy() const { return m_busy; }
    bool hasFailed() const { return m_failed; }
    bool isCloning() const;
    int masterRevision() const { return m_masterRevision; }

    // Attempts after a failure before the client waits for the master's next
    // notification (or another master).
    static constexpr int MAX_RETRIES = 5;
    // Failed clones and disagreements with the master in a row before the
    // client says that the master's database cannot be read.
    static constexpr int SETBACKS_BEFORE_NOTICE = 3;
    // The longest wait, in ms, between attempts after failures in a row.
    static constexpr int MAX_RETRY_DELAY_MS = 300000;
    // A master's file that fails its check stays so until the master writes
    // it anew: the wait after one is this many times the wait of a setback.
    static constexpr int UNREADABLE_WAIT_FACTOR = 15;
    // A write that failed on this computer's disk is tried again on a
    // schedule of its own, never the master's: after 1 s, doubling up to
    // this, so that the replica follows soon after space is freed.
    static constexpr int LOCAL_FIRST_RETRY_MS = 1000;
    static constexpr int LOCAL_MAX_RETRY_MS = 15000;
    // Failed downloads of the master's file in a row before another address
    // that announced the master's id is tried.
    static constexpr int DOWNLOADS_BEFORE_OTHER_ADDRESS = 3;

    // Failed clones and disagreements since the replica last took a change
    // set from this master.
    int setbacks() const;
    // How often row ids that a row answer leaves out are asked again.
    static constexpr int MAX_ROW_REQUESTS = 3;

public slots:
    void beginCloneDatabase();

signals:
    void inSync();
    // A change set arrived from the master; it is applied next.
    void changesReceived();
    void willCloneDatabase();
    void didCloneDatabase();
    void cloneProgress(qint64 bytes, qint64 total);
    void cloneFailed(QString message);
    // The master could not be reached or kept failing; the client waits for
    // its next notification or another master.
    void replicationStalled(QString reason);
    // A fetch or change set was given up and rolled back; it is tried again.
    void changesAbandoned(QString reason);
    // Clones or syncs failed SETBACKS_BEFORE_NOTICE times in a row, or the
    // master's file failed its check: the master's database could not be
    // read. The replica the client has stays as it was; the client goes on
    // trying.
    void masterUnreadable(QString reason);
    // The download of the master's file failed (cut short, not verified,
    // refused...); it is tried again after a wait.
    void downloadFailed(QString reason);
    // A change set or a clone could not be written to this computer's disk
    // (error: what the system said; diskFull: the disk is full). The
    // replica the client has stays as it was, open, and the write is tried
    // again after a wait; inSync() or didCloneDatabase() tells that the
    // replica was written again.
    void localWriteFailed(QString error, bool diskFull);

private slots:
    void onCloneFinished();
    void onCloneProgress(qint64 received, qint64 total);
    void onCloneReadyRead();
    void onCloneStalled();
    void gotChanges(QVariant v);
    void gotInsertRows(QVariant v);
    void gotUpdateRows(QVariant v);
    void applyChangesStep();
    void databaseChanged(QVariant newRevision);
    void databaseQuickChanges(QVariantMap changeDict);
    void onCallTimedOut();
    void onMasterDisconnected();
    void onMasterConnected();
    void onMasterError();
    void retry();
    void retryAfterSetback();

private:
    enum class RetryStep { Connect, CheckForUpdates, Clone };
    // What made a clone fail: its download (or a write of this computer's
    // disk, told by its error), a master's file that failed its check
    // before it took the replica's place, or one that took it and did not
    // open.
    enum class CloneFault { Download, Unreadable, UnreadableInPlace };

    // After a wait for setbacks (this client's, or one that ran out while
    // no client was there) the step goes ahead without another one.
    void connectToMaster(bool afterWait = false);
    void disconnectFromMaster();
    void checkForUpdates();
    void getChanges();
    void beginApplyChanges(bool quick);
    void endApplyChanges();
    void insertOrUpdateKernel(QVariant v, int opcode);
    // Writes an answer's rows (each its entry: the rowid, then the values),
    // updating those in existing (ascending) and inserting the others; false
    // (and a re-clone begun) on a failed write.
    bool writeRows(int table, const QVector<QPair<qint64, QList<QVariant>>>& rows,
                   const RowSet& existing);
    // A failure of the disk here (local) keeps the master blameless; a clone
    // in the database's place that does not open is removed.
    void doCloneFailure(QString message, const LocalWriteError& local = LocalWriteError(),
                        CloneFault fault = CloneFault::Download);

    void startCall(const QString& method, const QVariantList& params,
                   void (DbReplicationClient::*handler)(QVariant));
    void dropCall();
    bool takeAnswer();
    // Gives the running fetch or change set up: rolls back what was written,
    // returns quick changes to the pending ones and tries again later.
    void abandonChanges(const QString& reason);
    // A row write failed: the replica no longer follows the change log,
    // unless the write failed on this computer's disk (diskWriteFailed).
    void writeFailed(const QString& reason);
    // A change set could not be written to this computer's disk: nothing
    // the master did, and a clone would fail the same way. It is rolled
    // back, the replica kept at its revision, and fetched again after the
    // wait of a setback.
    void diskWriteFailed(const QString& what, const LocalWriteError& error);
    // The replica's last failed statement, when it failed on this
    // computer's disk; the record is cleared before the writes it is
    // asked about.
    LocalWriteError replicaDiskError() const;
    void clearReplicaFailure();
    void rollBackBatch();
    // Ends the exchange in hand: its changes and row requests are dropped,
    // and the quick changes sent and not yet answered go back before the
    // pending ones.
    void forgetChangesInFlight();
    void scheduleRetry(RetryStep step, const QString& reason);
    // A failed clone or an answer that disagrees with the replica: the step
    // is taken again after a wait that doubles with each one in a row.
    // The master's own setbacks (not this computer's disk) make it
    // unreadable after SETBACKS_BEFORE_NOTICE.
    // An unreadable file of the master is told at once and waits longer.
    void setback(const QString& reason, RetryStep step, bool mastersFault = true,
                 bool unreadable = false);
    // A write of this computer's disk failed: the step is taken again on
    // the short schedule of local failures.
    void localSetback(const QString& reason, RetryStep step);
    // Moves the master's node to another address that announced its id,
    // when there is one: the attempts at this one keep failing.
    bool moveToOtherAddress(const QString& reason);
    // A clone the master's answers call for (no changes from the replica's
    // revision, a change set from elsewhere, a row that cannot be written):
    // at once, unless a clone or a failure came before it without a change
    // set between; then after the wait.
    void requestClone(const QString& reason);
    // The master shows that its file may have changed (sign: how): the wait
    // after an unreadable file of it may end early.
    void masterMayHaveChanged(const QString& sign);
    // The wait after an unreadable file was cut: the attempt comes sooner.
    void reportCut(const QString& sign);
    void stopClone();
    // Hashes and writes what has come of the clone, up to budget bytes.
    bool writeCloneBytes(qint64 budget);
    void continueCloneWrite();
    void endCloneDownload(CloneDownload* reply);
    // Opens the verified clone once its file is in place and checked.
    void finishClone(const PreparedFile& prepared);

    QSharedPointer<Node> m_master;
    QPointer<ReplicatedDb> m_database;
    QString m_masterNetworkId;
    int m_masterRevision = 0;
    bool m_masterChecked = false;
    bool m_busy = false;
    bool m_failed = false;
    bool m_quick = false;
    bool m_batchOpen = false;
    int m_targetRevision = 0;
    ChangeDict m_currentChanges;
    ChangeDict m_pendingQuickChanges;
    // The quick changes being applied, as they came, to give back on failure.
    ChangeDict m_quickInFlight;
    int m_maxRequestRows = 256;
    int m_timeoutMs = 30000;

    QPointer<DbReplicationCall> m_call;
    int m_requestedTable = 0;
    int m_requestedOpcode = 0;
    RowSet m_requestedIds;
    // How many answers left out each row asked for and not yet answered.
    QHash<qint64, int> m_rowsLeftOut;

    DbReplicationListener* m_listener = nullptr;
    QTimer m_retryTimer;
    RetryStep m_retryStep = RetryStep::Connect;
    int m_retries = 0;
    // Downloads of the master's file that failed in a row (the master's
    // fault, not this computer's).
    int m_downloadFailures = 0;
    // Writes that failed on this computer's disk in a row.
    int m_localFailures = 0;

    QTimer m_setbackTimer;
    RetryStep m_setbackStep = RetryStep::Connect;
    int m_retryDelayMs = 1000;
    // The setbacks with this master, the clones since the replica last took
    // a change set, a master found behind the replica at the last look (a
    // second look that finds it so clones), and the wait they set.
    QSharedPointer<ReplicationBackoff> m_backoff;

    QPointer<CloneDownload> m_cloneReply;
    bool m_cloneWritePosted = false;
    // The verified clone's file put in place and checked (CloneOpening).
    QPointer<CloneOpening> m_opening;
    QTemporaryFile* m_cloneFile = nullptr;
    QCryptographicHash m_digest;
    QByteArray m_cloneChunk;
    qint64 m_cloneBytes = 0;
    // Bytes of the clone whose write-back to disk has been started.
    qint64 m_cloneFlushStarted = 0;
    qint64 m_maxCloneSize = 0;
    QString m_cloneAbort; // why the client ended the download itself
    bool m_cloneWriteFailed = false;
    LocalWriteError m_cloneWriteError;
    // The replica was shut down for the verified clone to take its place.
    bool m_replicaClosedForClone = false;
    QTimer m_cloneTimer;
};
