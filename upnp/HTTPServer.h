#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>
#include <shared_mutex>

class HTTPResourceProvider;
class HTTPServerConnectionHandler;
class HTTPServerRequest;
class QTimer;

// The embedded HTTP/1.1 server: persistent connections, requests answered
// in order, each by the first registered provider that accepts it. Each
// connection is served in a pool thread; providers run in the thread that
// created the server, but for the requests that a provider answers in the
// connection's own thread (HTTPResourceProvider::Claim).
class HTTPServer : public QObject
{
    Q_OBJECT
public:
    class HTTPTcpServer;

    HTTPServer(const QHostAddress& address, quint16 port);
    ~HTTPServer() override;

    void start();
    void stop();
    bool isListening() const;
    quint16 port() const;
    QUrl base() const;

    void registerProvider(HTTPResourceProvider* provider);
    void unregisterProvider(HTTPResourceProvider* provider);
    void setDefaultProvider(HTTPResourceProvider* provider);

    void incomingConnection(qintptr socketDescriptor);

    // In a connection's thread: whether a request for this decoded path is
    // one that a provider answers there (HTTPResourceProvider::Claim).
    bool isClaimedInConnectionThread(const QString& path) const;
    // In a connection's thread, for a complete request: lets the provider
    // that claims it answer it there. False when none does (or it declined):
    // the request then goes to the server's thread as any other.
    bool answerInConnectionThread(HTTPServerRequest* request) const;

    // For tests and status: threads in the pool, and those serving a connection.
    int poolThreadCount() const;
    int busyThreadCount() const;

    // The bytes of request bodies that all connections hold at once,
    // shared with the requests that hold them (which may outlive the server).
    std::shared_ptr<std::atomic<qint64>> bodyTotal() const { return bodyBytes; }

private slots:
    void onRequest(HTTPServerRequest* request);
    void onCapacityAvailable();

private:
    HTTPResourceProvider* providerForRequest(HTTPServerRequest* request) const;
    // Under providersLock, shared.
    HTTPResourceProvider* claimantOf(const QString& path) const;
    // While the pool is full: idle connections make room for one waiting.
    void makeRoomIfWaiting();

    QHostAddress address;
    quint16 requestedPort;
    HTTPTcpServer* listener;
    HTTPServerConnectionHandler* connectionHandler;
    QList<HTTPResourceProvider*> providers;
    // Connection threads read the list (and call the providers) under it,
    // shared; the server's thread changes the list under it, exclusive, so
    // a provider unregistered is no longer in use once that returns.
    mutable std::shared_mutex providersLock;
    HTTPResourceProvider* defaultProvider = nullptr;
    bool acceptingPaused = false;
    // While the pool is full: looks for a connection waiting for room.
    QTimer* roomTimer;
    std::shared_ptr<std::atomic<qint64>> bodyBytes {std::make_shared<std::atomic<qint64>>(0)};
};
