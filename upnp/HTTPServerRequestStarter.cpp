/*
 * Passes the start of responses from the calling thread to one background thread, which posts
 * startResponse() to each request as a queued call. start() adds to a pending list, run() swaps
 * the whole list out and posts it as one round, and forget() takes back a request that is about to
 * be destroyed. queueMutex guards the list and the flags, postingMutex is held through a round,
 * and where both are needed postingMutex is taken first.
 */
#include "HTTPServerRequestStarter.h"

#include "HTTPServerRequestPrivate.h"

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Starter
{
public:
    Starter()
        : thread([this] { run(); })
    {
    }

    ~Starter()
    {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            stopping = true;
        }
        // run() returns only once the list is empty, so starts accepted earlier are still posted
        // before join() returns.
        wake.notify_one();
        thread.join();
    }

    void start(HTTPServerRequestPrivate* request)
    {
        bool notify = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            request->startQueued.store(true);
            pending.push_back(request);
            // run() sets idle before it sleeps and the first start() clears it, so in a burst of
            // ten starts one pays for the notify.
            notify = idle;
            idle = false;
        }
        if (notify)
            wake.notify_one();
    }

    void forget(HTTPServerRequestPrivate* request)
    {
        // Waits for a round that may be posting to it.
        std::lock_guard<std::mutex> posting(postingMutex);
        std::lock_guard<std::mutex> lock(queueMutex);
        pending.erase(std::remove(pending.begin(), pending.end(), request), pending.end());
        request->startQueued.store(false);
    }

private:
    void run()
    {
        std::vector<HTTPServerRequestPrivate*> round;
        for (;;) {
            // Taken before the queue, so a request that leaves the queue
            // is posted to before its destructor can get past forget().
            std::unique_lock<std::mutex> posting(postingMutex);
            {
                std::unique_lock<std::mutex> lock(queueMutex);
                while (pending.empty() && !stopping) {
                    idle = true;
                    // Released for the sleep, or forget() would block until the next start.
                    // Afterwards both locks are retaken in the usual order, since the reverse
                    // could deadlock with forget().
                    posting.unlock();
                    wake.wait(lock);
                    lock.unlock();
                    posting.lock();
                    lock.lock();
                }
                if (stopping && pending.empty())
                    return;
                round.swap(pending);
            }
            for (HTTPServerRequestPrivate* request : round) {
                QMetaObject::invokeMethod(
                    request, [request] { request->startResponse(); }, Qt::QueuedConnection);
                // The last touch of the request in this round: from here on forget() may return
                // without taking a lock.
                request->startQueued.store(false);
            }
            round.clear();
        }
    }

    std::mutex queueMutex;
    std::mutex postingMutex;
    std::condition_variable wake;
    std::vector<HTTPServerRequestPrivate*> pending;
    bool idle = false;
    bool stopping = false;
    // Declared last, so the mutexes, the list and the flags exist before run() uses them.
    std::thread thread;
};

Starter& starter()
{
    static Starter instance;
    return instance;
}

}

void HTTPServerRequestStarter::start(HTTPServerRequestPrivate* request)
{
    starter().start(request);
}

void HTTPServerRequestStarter::forget(HTTPServerRequestPrivate* request)
{
    if (request->startQueued.load())
        starter().forget(request);
}
