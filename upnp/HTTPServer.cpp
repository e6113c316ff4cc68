#include "HTTPServer.h"

#include "HTTPServerRequestPrivate.h"
#include "LogQuote.h"
#include "util/AcceptGuard.h"

#include "HTTPResourceProvider.h"
#include "HTTPServerConnectionHandler.h"
#include "HTTPServerRequest.h"

#include <QDebug>
#include <QTcpServer>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>

class HTTPServer::HTTPTcpServer : public QTcpServer
{
public:
    HTTPTcpServer(HTTPServer* server)
        : QTcpServer(server)
        , server(server)
    {
    }

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
        server->incomingConnection(socketDescriptor);
    }

private:
    HTTPServer* const server;
};

namespace {
const int defaultMaxPending = 30;
// Idle connections asked to close at a time when the pool is full.
const int ROOM_BATCH = 32;
}

HTTPServer::HTTPServer(const QHostAddress& address, quint16 port)
    // "Any" would listen dual-stack; the players speak IPv4.
    : address(address == QHostAddress::Any ? QHostAddress(QHostAddress::AnyIPv4) : address)
    , requestedPort(port)
    , listener(new HTTPTcpServer(this))
    , connectionHandler(new HTTPServerConnectionHandler(this))
{
    AcceptGuard::keepAccepting(listener);
    roomTimer = new QTimer(this);
    roomTimer->setInterval(100);
    connect(roomTimer, &QTimer::timeout, this, &HTTPServer::makeRoomIfWaiting);
    connect(connectionHandler, &HTTPServerConnectionHandler::request, this, &HTTPServer::onRequest);
    connect(connectionHandler, &HTTPServerConnectionHandler::capacityAvailable, this,
        &HTTPServer::onCapacityAvailable);
}

HTTPServer::~HTTPServer()
{
    listener->close();
    delete connectionHandler;
    connectionHandler = nullptr;
}

void HTTPServer::start()
{
    if (!listener->listen(address, requestedPort)) {
        qWarning() << "listen failed:" << listener->errorString();
        return;
    }
    // Connections beyond the thread cap wait in the backlog: make it as
    // deep as the system allows rather than Qt's fixed 50.
    ::listen(int(listener->socketDescriptor()), SOMAXCONN);
    if (acceptingPaused)
        onCapacityAvailable();
}

void HTTPServer::stop()
{
    listener->close();
}

bool HTTPServer::isListening() const
{
    return listener->isListening();
}

quint16 HTTPServer::port() const
{
    return listener->serverPort();
}

QUrl HTTPServer::base() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(listener->serverAddress().toString());
    url.setPort(port());
    url.setPath(QStringLiteral("/"));
    return url;
}

void HTTPServer::registerProvider(HTTPResourceProvider* provider)
{
    std::unique_lock<std::shared_mutex> lock(providersLock);
    providers.append(provider);
}

void HTTPServer::unregisterProvider(HTTPResourceProvider* provider)
{
    std::unique_lock<std::shared_mutex> lock(providersLock);
    providers.removeOne(provider);
}

HTTPResourceProvider* HTTPServer::claimantOf(const QString& path) const
{
    for (HTTPResourceProvider* provider : providers) {
        switch (provider->claimInAnyThread(path)) {
        case HTTPResourceProvider::Claim::Yes:
            return provider;
        case HTTPResourceProvider::Claim::No:
            continue;
        case HTTPResourceProvider::Claim::Unknown:
            return nullptr;
        }
    }
    // The default provider (or a 404) is the server thread's business.
    return nullptr;
}

bool HTTPServer::isClaimedInConnectionThread(const QString& path) const
{
    std::shared_lock<std::shared_mutex> lock(providersLock);
    return claimantOf(path) != nullptr;
}

bool HTTPServer::answerInConnectionThread(HTTPServerRequest* request) const
{
    std::shared_lock<std::shared_mutex> lock(providersLock);
    HTTPResourceProvider* provider = claimantOf(request->path());
    return provider && provider->answerInConnectionThread(request);
}

void HTTPServer::setDefaultProvider(HTTPResourceProvider* provider)
{
    defaultProvider = provider;
}

void HTTPServer::incomingConnection(qintptr socketDescriptor)
{
    connectionHandler->handle(socketDescriptor);
    if (connectionHandler->isFull() && !acceptingPaused) {
        // Stops the accept loop before its next accept; the rest stay in
        // the listen backlog until a thread is free.
        acceptingPaused = true;
        listener->setMaxPendingConnections(0);
    }
    if (acceptingPaused) {
        makeRoomIfWaiting();
        roomTimer->start();
    }
}

void HTTPServer::makeRoomIfWaiting()
{
    // Connections that only hold a thread (idle between requests, or
    // silent since they connected) make room, oldest first, so that they
    // can't lock everyone else out until their idle time-out. While nobody
    // waits in the listen backlog (the listening socket reads as ready
    // then) they stay: a client keeping exactly as many connections as
    // the pool holds would otherwise lose one just as it sends on it.
    pollfd waiting {int(listener->socketDescriptor()), POLLIN, 0};
    if (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN))
        connectionHandler->closeIdleConnections(ROOM_BATCH);
}

void HTTPServer::onCapacityAvailable()
{
    if (!acceptingPaused)
        return;
    acceptingPaused = false;
    roomTimer->stop();
    listener->setMaxPendingConnections(defaultMaxPending);
    if (listener->isListening())
        listener->resumeAccepting();
}

int HTTPServer::poolThreadCount() const
{
    return connectionHandler->threadCount();
}

int HTTPServer::busyThreadCount() const
{
    return connectionHandler->busyThreadCount();
}

HTTPResourceProvider* HTTPServer::providerForRequest(HTTPServerRequest* request) const
{
    for (HTTPResourceProvider* provider : providers) {
        if (provider->canAccept(request))
            return provider;
    }
    return defaultProvider;
}

void HTTPServer::onRequest(HTTPServerRequest* request)
{
    if (request->isConnectionGone()) {
        qWarning() << "HTTPServerRequest: saw dead request, ignore";
        return;
    }
    if (HTTPResourceProvider* provider = providerForRequest(request)) {
        provider->processRequest(request);
        return;
    }
    qWarning() << "no provider for:" << LogQuote::of(request->urn());
    // Nobody wants its body: it is read and dropped, never kept. Answered
    // once the request has been read whole, so that its body can't be taken
    // for the next request.
    HTTPServerRequestPrivate::markBodyUnwanted(request);
    auto answer = [request] {
        request->setResponseStatus(404);
        request->startResponse();
    };
    if (request->state() == HTTPServerRequest::RequestComplete) {
        answer();
        return;
    }
    connect(request, &HTTPServerRequest::requestCompleted, request, answer);
}
