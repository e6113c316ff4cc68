#pragma once

#include "HTTPServerRequest.h"

#include <QObject>

class HTTPServer;

// The connection pool: each accepted connection is served by a worker in a
// pool thread of its own. The pool grows in batches (2, 4, 8, ... at most 64
// threads a batch) up to a cap; threads go back to the pool when their
// connection ends and are kept for the next one.
class HTTPServerConnectionHandler : public QObject
{
    Q_OBJECT
public:
    explicit HTTPServerConnectionHandler(HTTPServer* server);
    ~HTTPServerConnectionHandler() override;

    void handle(qintptr socketDescriptor);

    // True while every thread the cap allows serves a connection: the
    // server then leaves new connections in the listen backlog.
    bool isFull() const;
    int threadCount() const;
    int busyThreadCount() const;
    // Asks up to `count` connections that are idle between requests (or
    // have not sent a byte), oldest first, to close; returns how many were
    // asked. Their threads come back through capacityAvailable().
    int closeIdleConnections(int count);

signals:
    void request(HTTPServerRequest* request);
    // A thread went back to the pool after the pool was full.
    void capacityAvailable();

private:
    class HTTPServerConnectionHandlerPrivate;
    HTTPServerConnectionHandlerPrivate* d;
};
