#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>

class HTTPResourceProvider;
class HTTPServerConnectionHandler;
class HTTPServerRequest;
class QTimer;

// The embedded HTTP/1.1 server: persistent connections, requests answered
// in order, each by the first registered provider that accepts it. Each
// connection is served in a pool thread; providers run in the thread that
// created the server.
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

    QHostAddress address;
    quint16 requestedPort;
    HTTPTcpServer* listener;
    HTTPServerConnectionHandler* connectionHandler;
    QList<HTTPResourceProvider*> providers;
    HTTPResourceProvider* defaultProvider = nullptr;
    bool acceptingPaused = false;
    // While the pool is full: asks idle connections to make room.
    QTimer* roomTimer;
    std::shared_ptr<std::atomic<qint64>> bodyBytes {std::make_shared<std::atomic<qint64>>(0)};
};
