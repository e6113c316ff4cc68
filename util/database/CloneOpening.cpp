/*
 * Syncs a downloaded file to disk and prepares it on a pool thread, then lets the owner rename it
 * over the target. The constructor starts the work and finished() reports its end; the owner then
 * reads synced(), error() and prepared() and calls place() or discard(). Shared outlives whichever
 * side ends first, and its lock guards the state both sides use. Until done is set the thread is
 * responsible for removing the file, afterwards the opening is.
 */
#include "CloneOpening.h"

#include <QFile>
#include <QFutureInterface>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

struct CloneOpening::Shared
{
    QMutex lock;
    QByteArray from;
    bool cancelled = false;
    // The thread's work is done; the download is the opening's to place
    // or remove from then on.
    bool done = false;
    bool synced = false;
    bool placed = false;
    LocalWriteError error;
    PreparedFile prepared;
};

CloneOpening::CloneOpening(QTemporaryFile* download, const QString& target,
                           std::function<PreparedFile(const QString&)> preparation, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_target(target)
{
    const QString downloadPath = download->fileName();
    m_shared->from = QFile::encodeName(downloadPath);
    // A descriptor of its own lets the thread sync the file after the QTemporaryFile is deleted.
    // Without setAutoRemove(false) that deletion would remove the file as well.
    const int descriptor = ::dup(download->handle());
    download->setAutoRemove(false);
    delete download;
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &CloneOpening::finished);
    QFutureInterface<void> promise;
    promise.reportStarted();
    m_watcher.setFuture(promise.future());
    QThreadPool::globalInstance()->start([promise, shared = m_shared, descriptor, downloadPath,
                                          preparation = std::move(preparation)]() mutable {
        const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
        // The cause of a failure, as the system gave it.
        const int syncError = synced ? 0 : descriptor >= 0 ? errno : EBADF;
        if (descriptor >= 0)
            ::close(descriptor);
        bool cancelled = false;
        {
            // Held just for this look: the preparation runs unlocked so that the getters and the
            // destructor do not wait for it.
            QMutexLocker locker(&shared->lock);
            cancelled = shared->cancelled;
        }
        PreparedFile prepared;
        if (synced && !cancelled)
            prepared = preparation(downloadPath);
        QMutexLocker locker(&shared->lock);
        shared->synced = synced;
        if (!synced)
            shared->error = LocalWriteError::ofErrno(syncError);
        shared->prepared = prepared;
        shared->done = true;
        // Given up meanwhile, or of no use: the download goes.
        if (shared->cancelled || !synced)
            std::remove(shared->from.constData());
        promise.reportFinished();
    });
}

CloneOpening::~CloneOpening()
{
    QMutexLocker locker(&m_shared->lock);
    // Under the one lock, either done is already set and the file is removed here, or the thread
    // will find cancelled set and remove it.
    m_shared->cancelled = true;
    if (m_shared->done && !m_shared->placed)
        std::remove(m_shared->from.constData());
}

// Tests the sync but not the outcome of the preparation, which the caller must read from
// prepared() beforehand. A repeated call after success returns true and renames nothing.
bool CloneOpening::place()
{
    QMutexLocker locker(&m_shared->lock);
    if (!m_shared->done || !m_shared->synced || m_shared->placed)
        return m_shared->placed;
    const QByteArray to = QFile::encodeName(m_target);
    if (std::rename(m_shared->from.constData(), to.constData()) != 0) {
        m_shared->error = LocalWriteError::ofErrno(errno);
        std::remove(m_shared->from.constData());
        // Makes a later place() return false rather than try to rename the removed file.
        m_shared->synced = false;
        return false;
    }
    m_shared->placed = true;
    m_shared->prepared.movedTo(m_target);
    return true;
}

void CloneOpening::discard()
{
    QMutexLocker locker(&m_shared->lock);
    // While the thread is still working this does nothing; destroying the opening is what gives
    // the file up then.
    if (m_shared->done && !m_shared->placed)
        std::remove(m_shared->from.constData());
}

bool CloneOpening::synced() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->synced;
}

LocalWriteError CloneOpening::error() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->error;
}

PreparedFile CloneOpening::prepared() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->prepared;
}
