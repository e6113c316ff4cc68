#include "HTTPServerConnectionHandler.h"

#include "HTTPServer.h"
#include "HTTPServerConnectionWorker.h"
#include "HTTPServerIdleWindow.h"
#include "HTTPServerLimits.h"
#include "HTTPServerRequest.h"
#include "HTTPServerRequestPrivate.h"
#include "JoinableThread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <limits>
#include <memory>

#include <unistd.h>

namespace {

// How long a connection must have been idle before it may be closed to make
// room in a full pool. Each full pool of silent connections lives at least
// this long, so the backlog behind it drains a pool per period: short enough
// that a good client behind 1,000 silent connections is served within a
// second, long enough for a request sent right after the connect to arrive
// (bytes already waiting keep a connection anyway).
const qint64 MIN_IDLE_MS = 100;

// Public request objects that the server's thread deletes.
class ParkedRequests
{
public:
    explicit ParkedRequests(QVector<HTTPServerRequest*> requests)
        : requests(std::move(requests))
    {
    }
    ~ParkedRequests()
    {
        for (HTTPServerRequest* request : qAsConst(requests))
            request->deleteLater();
    }
    // In the server's thread: their responses are complete and reported.
    void deleteNow()
    {
        qDeleteAll(requests);
        requests.clear();
    }

private:
    QVector<HTTPServerRequest*> requests;
};

}

class HTTPServerConnectionHandler::HTTPServerConnectionHandlerPrivate : public QObject
{
    Q_OBJECT
public:
    HTTPServerConnectionHandlerPrivate(HTTPServerConnectionHandler* handler, HTTPServer* server)
        : QObject(handler)
        , handler(handler)
        , server(server)
    {
        const HTTPServerLimits limits = HTTPServerLimits::fromSettings();
        maxThreads = limits.maxThreads;
        idleWindow.setTimeout(limits.threadIdleTimeoutMs);
        clock.start();
        reapTimer.setSingleShot(true);
        connect(&reapTimer, &QTimer::timeout, this,
                &HTTPServerConnectionHandlerPrivate::onReapTimeout);
        populatePool(StartSize);
    }

    ~HTTPServerConnectionHandlerPrivate() override { shutdown(); }

    void populatePool(int n)
    {
        const int room = maxThreads - threadCount();
        const int target = qMin(qMin(n, 64), room);
        if (target <= 0)
            return;
        while (idleThreads.size() < target) {
            auto* thread = new JoinableThread(this);
            thread->setObjectName(QStringLiteral("HTTPServerConnection"));
            thread->start(QThread::InheritPriority);
            idleThreads.append(thread);
        }
        batchSize = target;
        qDebug() << "HTTPServerConnectionHandlerPrivate::populatePool:" << target;
        idleCountChanged();
    }

    int threadCount() const { return busyThreads.size() + idleThreads.size(); }

    // Threads beyond the start size are watched: those the pool did not
    // need for a whole idle time-out end, so that a burst of connections
    // (many control points, or someone opening connections from many
    // addresses) does not leave its threads and their stacks behind for good.
    void idleCountChanged()
    {
        idleWindow.record(clock.elapsed(), idleThreads.size());
        scheduleReap();
    }

    // The timer is due when threads may next have been unused for a whole
    // time-out: counted from when each came back, not from some tick, they
    // end one time-out after the pool last needed them.
    void scheduleReap()
    {
        const qint64 due = threadCount() > StartSize ? idleWindow.nextChange() : -1;
        if (due < 0) {
            reapTimer.stop();
            reapDue = -1;
            return;
        }
        if (due == reapDue && reapTimer.isActive())
            return;
        reapDue = due;
        reapTimer.start(
            int(qBound<qint64>(0, due - clock.elapsed(), std::numeric_limits<int>::max())));
    }

    void stopThread(JoinableThread* thread)
    {
        thread->quit();
        thread->wait();
        delete thread;
    }

    void shutdown()
    {
        // Every connection is closed in its own thread before the threads
        // stop, so sockets and timers die where they live.
        const auto workers = workerThreads.keys();
        for (HTTPServerConnectionWorker* worker : workers) {
            disconnect(worker, nullptr, this, nullptr);
            disconnect(worker, nullptr, handler, nullptr);
            QMetaObject::invokeMethod(worker, "close", Qt::BlockingQueuedConnection);
            worker->deleteLater();
        }
        workerThreads.clear();
        closeAsked.clear();
        reapTimer.stop();
        // Joined for good: the server's owner may exit next.
        for (JoinableThread* thread : busyThreads + idleThreads) {
            thread->quit();
            thread->join();
        }
        idleThreads += busyThreads;
        busyThreads.clear();
        qDeleteAll(idleThreads);
        idleThreads.clear();
    }

    // Threads made at the start, and kept however long they are unused.
    static constexpr int StartSize = 2;

    HTTPServerConnectionHandler* const handler;
    HTTPServer* const server;
    int batchSize = StartSize;
    int maxThreads = 256;
    QList<JoinableThread*> busyThreads;
    QList<JoinableThread*> idleThreads;
    QMap<HTTPServerConnectionWorker*, JoinableThread*> workerThreads;
    // Workers asked to close for room and not finished yet, with when (a
    // worker that was busy again by then may be asked once more later).
    QHash<HTTPServerConnectionWorker*, qint64> closeAsked;
    // Due when threads beyond the start size may have gone unused for a
    // whole idle time-out.
    QTimer reapTimer;
    qint64 reapDue = -1;
    HTTPServerIdleWindow idleWindow;
    QElapsedTimer clock;

public slots:
    void onWorkerFinished()
    {
        auto* worker = static_cast<HTTPServerConnectionWorker*>(sender());
        disconnect(worker, nullptr, this, nullptr);
        disconnect(worker, nullptr, handler, nullptr);
        worker->deleteLater();
        closeAsked.remove(worker);
        const auto it = workerThreads.find(worker);
        if (it == workerThreads.end()) {
            qWarning() << "onWorkerFinished: worker " << worker
                       << "is unknown in the thread map";
            return;
        }
        JoinableThread* thread = it.value();
        workerThreads.erase(it);
        const bool wasFull = handler->isFull();
        busyThreads.removeOne(thread);
        idleThreads.append(thread);
        idleCountChanged();
        if (wasFull)
            emit handler->capacityAvailable();
    }

    void onReapTimeout()
    {
        reapDue = -1;
        idleWindow.setTimeout(HTTPServerLimits::fromSettings().threadIdleTimeoutMs);
        const int unused = idleWindow.unusedThroughout(clock.elapsed());
        const int surplus = qMin(qMin(unused, threadCount() - StartSize), int(idleThreads.size()));
        for (int i = 0; i < surplus; ++i)
            stopThread(idleThreads.takeLast());
        if (surplus > 0) {
            idleWindow.threadsEnded(surplus);
            qDebug() << "HTTPServerConnectionHandlerPrivate: ended" << surplus
                     << "unused connection threads, keeping" << threadCount();
        }
        if (threadCount() <= StartSize)
            batchSize = StartSize;
        scheduleReap();
    }

    void onThreadFinished(JoinableThread* thread)
    {
        if (busyThreads.removeOne(thread)) {
            idleThreads.append(thread);
            idleCountChanged();
        }
    }
};

HTTPServerConnectionHandler::HTTPServerConnectionHandler(HTTPServer* server)
    : d(new HTTPServerConnectionHandlerPrivate(this, server))
{
}

HTTPServerConnectionHandler::~HTTPServerConnectionHandler()
{
    d->shutdown();
}

void HTTPServerConnectionHandler::handle(qintptr socketDescriptor)
{
    if (d->idleThreads.isEmpty())
        d->populatePool(d->batchSize * 2);
    if (d->idleThreads.isEmpty()) {
        // Only reached when the server was not told to stop accepting.
        qWarning() << "HTTPServerConnectionHandler::handle: all" << d->maxThreads
                   << "connection threads busy, refusing connection";
        ::close(int(socketDescriptor));
        return;
    }
    JoinableThread* thread = d->idleThreads.takeFirst();
    d->busyThreads.prepend(thread);
    d->idleCountChanged();

    auto* worker = new HTTPServerConnectionWorker(
        socketDescriptor, d->server, HTTPServerLimits::fromSettings());
    worker->moveToThread(thread);
    // The request is handed over by an event addressed to the request
    // itself: should the connection release it first (and something flush
    // deferred deletes early), the event goes with it instead of delivering
    // a dangling pointer.
    QPointer<HTTPServerConnectionHandler> guard(this);
    connect(
        worker, &HTTPServerConnectionWorker::request, worker,
        [guard, worker](HTTPServerRequest* request) {
            // The answered requests of the connection go with it; should
            // the event be dropped, they are still deleted.
            std::shared_ptr<ParkedRequests> parked;
            QVector<HTTPServerRequest*> answered = worker->takeParked();
            if (!answered.isEmpty())
                parked = std::make_shared<ParkedRequests>(std::move(answered));
            QMetaObject::invokeMethod(
                request,
                [guard, request, parked] {
                    if (parked)
                        parked->deleteNow();
                    HTTPServerRequestPrivate::markDelivered(request);
                    if (guard)
                        emit guard->request(request);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(worker, &HTTPServerConnectionWorker::finished, d,
        &HTTPServerConnectionHandlerPrivate::onWorkerFinished);
    QMetaObject::invokeMethod(worker, "start", Qt::QueuedConnection);
    d->workerThreads.insert(worker, thread);
}

bool HTTPServerConnectionHandler::isFull() const
{
    return d->idleThreads.isEmpty() && d->threadCount() >= d->maxThreads;
}

int HTTPServerConnectionHandler::threadCount() const
{
    return d->threadCount();
}

int HTTPServerConnectionHandler::busyThreadCount() const
{
    return d->busyThreads.size();
}

int HTTPServerConnectionHandler::closeIdleConnections(int count)
{
    const qint64 now = QDeadlineTimer::current().deadline();
    QVector<QPair<qint64, HTTPServerConnectionWorker*>> idle;
    for (auto it = d->workerThreads.constBegin(); it != d->workerThreads.constEnd(); ++it) {
        HTTPServerConnectionWorker* worker = it.key();
        const qint64 askedAt = d->closeAsked.value(worker, -1);
        // A connection only just accepted has had no time to send its
        // request yet: it is left alone for a moment.
        if (worker->isIdle() && now - worker->idleSinceMs() >= MIN_IDLE_MS
            && (askedAt < 0 || now - askedAt > 1000))
            idle.append({ worker->idleSinceMs(), worker });
    }
    std::sort(idle.begin(), idle.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    const int asked = qMin(count, idle.size());
    for (int i = 0; i < asked; ++i) {
        HTTPServerConnectionWorker* worker = idle.at(i).second;
        d->closeAsked.insert(worker, now);
        QMetaObject::invokeMethod(worker, "closeIfIdle", Qt::QueuedConnection);
    }
    return asked;
}

#include "HTTPServerConnectionHandler.moc"
