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
    bool cancelled = false;
    bool placed = false;
    LocalWriteError error;
    PreparedFile prepared;
};

CloneOpening::CloneOpening(QTemporaryFile* download, const QString& target,
                           std::function<PreparedFile()> preparation, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    const QByteArray from = QFile::encodeName(download->fileName());
    const QByteArray to = QFile::encodeName(target);
    const int descriptor = ::dup(download->handle());
    download->setAutoRemove(false);
    delete download;
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &CloneOpening::finished);
    QFutureInterface<void> promise;
    promise.reportStarted();
    m_watcher.setFuture(promise.future());
    QThreadPool::globalInstance()->start([promise, shared = m_shared, from, to, descriptor,
                                          preparation = std::move(preparation)]() mutable {
        const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
        // The cause of a failure, as the system gave it.
        const int syncError = synced ? 0 : descriptor >= 0 ? errno : EBADF;
        if (descriptor >= 0)
            ::close(descriptor);
        bool placed = false;
        {
            QMutexLocker locker(&shared->lock);
            placed = !shared->cancelled && synced && std::rename(from.constData(), to.constData()) == 0;
            shared->placed = placed;
            if (!placed && !shared->cancelled)
                shared->error = LocalWriteError::ofErrno(synced ? errno : syncError);
        }
        if (!placed) {
            std::remove(from.constData());
        } else {
            const PreparedFile prepared = preparation();
            QMutexLocker locker(&shared->lock);
            shared->prepared = prepared;
        }
        promise.reportFinished();
    });
}

CloneOpening::~CloneOpening()
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->cancelled = true;
}

bool CloneOpening::placed() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->placed;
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
