#pragma once

class HTTPServerRequestPrivate;

// Hands started responses over to their connection threads. Waking a
// sleeping connection thread is the dearest step of a response, and the
// thread that runs every provider would pay it once per request: while
// requests come faster than one thread can wake connection threads, a
// thread of its own takes that over and wakes, in one round, all that
// piled up meanwhile. The response still starts in the connection's
// thread, as a queued call, in the order the provider started it.
class HTTPServerRequestStarter
{
public:
    // Queues request->startResponse() into the request's thread.
    static void start(HTTPServerRequestPrivate* request);
    // A request about to be destroyed: nothing is queued for it any more.
    static void forget(HTTPServerRequestPrivate* request);
};
