#pragma once

#include "HTTPServerLimits.h"
#include "HTTPServerRequest.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>

class HTTPServer;
class HTTPServerRequestPrivate;
class QTcpSocket;
class QThread;
class QTimer;

// Serves one accepted connection in a pool thread: reads requests one after
// another, hands each to the server's thread right after its request line,
// and lets the request write its response before the next one is read.
class HTTPServerConnectionWorker : public QObject
{
    Q_OBJECT
public:
    enum ReadState
    {
        AwaitingStart = 0,
        ReadingHeaders = 1,
        ReadingBody = 2,
        Answering = 3
    };

    HTTPServerConnectionWorker(
        qintptr socketDescriptor, HTTPServer* server, const HTTPServerLimits& limits);
    ~HTTPServerConnectionWorker() override;

    // The public objects of answered requests, which the server's thread
    // deletes when it takes the next request of the connection.
    QVector<HTTPServerRequest*> takeParked();

    // Read from the server's thread: the connection is between requests (or
    // has not sent a byte yet), and since when, on a monotonic clock in ms.
    // Such a connection may be closed to make room when the pool is full.
    bool isIdle() const { return idle.load(); }
    qint64 idleSinceMs() const { return idleSinceClock.load(); }

signals:
    void request(HTTPServerRequest* request);
    void finished();

public slots:
    void start();
    void close();
    // Closes the connection if it is still idle (see isIdle()).
    void closeIfIdle();

private slots:
    void onSocketReadyRead();
    void onRequestComplete(bool close);
    void onIdleTimeout();
    void onRequestTimeout();
    void onSocketDisconnect();
    void onSocketError(QAbstractSocket::SocketError error);

private:
    bool readStartLine();
    bool readHeaderLine();
    void readBody();
    // A line of at most maxLineLength + 1 bytes: a longer one is cut there.
    QByteArray readLine();
    // Answers a request that breaks a limit with a bare status and closes.
    void refuse(int code, const QByteArray& reason);
    // Gives the current request to the server's thread.
    void handOver();
    // The current request has been read whole: answered here when its
    // provider does so, else handed over if it has not been yet.
    void onRequestRead();
    // Lets go of a request and deletes the requests whose public side is gone.
    // With `park`, the public object waits for takeParked().
    void release(HTTPServerRequestPrivate* request, bool park = false);
    void sweepReleased(bool final);
    void restartIdleTimer();
    // The time limit of the request being read; stopping it only clears it.
    void startRequestTimer(int ms);
    void stopRequestTimer();

    QTcpSocket* socket = nullptr;
    qintptr socketDescriptor;
    int readState = AwaitingStart;
    QTimer* idleTimer = nullptr;
    QTimer* requestTimer = nullptr;
    QElapsedTimer clock;
    qint64 idleSince = 0;
    qint64 requestDeadline = -1; // on `clock`; -1 while no request is timed
    qint64 requestTimerDue = 0;
    bool closing = false;
    bool closed = false;
    HTTPServer* server;
    QThread* serverThread;
    HTTPServerRequestPrivate* currentRequest = nullptr;
    // The current request was claimed by a provider that answers in this
    // thread and has not been handed over.
    bool answerHere = false;
    QList<HTTPServerRequestPrivate*> released;
    QVector<HTTPServerRequest*> parked;
    HTTPServerLimits limits;
    QByteArray lineBuffer;
    int headBytes = 0;
    int headerCount = 0;
    qint64 bytesWrittenSinceTick = 0;
    std::shared_ptr<std::atomic<qint64>> bodyTotal;
    void setIdle(bool value);
    std::atomic<bool> idle {true};
    std::atomic<qint64> idleSinceClock {0};
};
