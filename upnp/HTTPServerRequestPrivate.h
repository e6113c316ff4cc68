#pragma once

#include "HTTPServerRequest.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

#include <atomic>
#include <memory>

class QThread;

// The connection-side half of a request: parses what the worker reads and
// writes the response. Lives in the connection's thread; created by the
// connection worker, deleted through the public object's destructor.
class HTTPServerRequestPrivate : public QObject
{
    Q_OBJECT
public:
    HTTPServerRequestPrivate(QAbstractSocket* socket, QThread* serverThread);
    ~HTTPServerRequestPrivate() override;

    // Null once released.
    HTTPServerRequest* publicRequest() const;
    // The public object is made in this object's thread; before it goes to
    // the server's thread it is moved there (in this object's thread).
    void moveToServerThread();
    // The public object has been moved to the server's thread.
    bool isHandedOver() const;

    void startRequest();
    void processStart(const QByteArray& line);
    // True once the blank line that ends the headers was seen.
    bool processHeader(const QByteArray& line);
    qint64 requestBodyPendingLength() const;
    // True once the body is complete.
    bool appendBodyBytes(const QByteArray& bytes);
    bool isFailed() const;
    void safeDelete();
    // safeDelete() that leaves the deletion of the public object (returned,
    // or null) to the caller, who must have it done in the object's thread.
    HTTPServerRequest* detachPublic();
    // After safeDelete(), in the connection's thread: true when the public
    // object is gone and this object may be deleted now. With `final`, a
    // request whose public object still exists is left to that object's
    // destructor instead.
    bool isUnused(bool final);

    // Called in the server's thread when the request reaches it. Until
    // then nobody can be connected to the public object's signals, so
    // state changes are not sent there.
    static void markDelivered(HTTPServerRequest* request);
    // In the server's thread, for a request no provider takes: its body is
    // counted as it arrives but not kept.
    static void markBodyUnwanted(HTTPServerRequest* request);

    // What the worker checks once the head is complete.
    bool hasValidContentLength() const;
    // False when the request target is neither a path from "/" nor an
    // absolute URL (whose path the request then carries).
    bool hasValidTarget() const;
    // The origin-form target of a request target: the target itself when
    // it begins with "/", the path (and query) of an absolute "http://" or
    // "https://" URL, else empty.
    static QByteArray originTarget(const QByteArray& target);
    qint64 contentLength() const;
    bool hasUnsupportedTransferEncoding() const;
    // The worker gave up on the request (a limit was exceeded): it never
    // reaches a provider and nothing more is written for it.
    void markFailed();
    // A body longer than this is refused, so no interim 100 response
    // invites it; negative for no limit.
    void setMaxBodySize(qint64 bytes);
    // Holds the announced body length against `total` until this object is
    // deleted (with its body); false, holding nothing, when it would pass
    // `limit`.
    bool holdBody(const std::shared_ptr<std::atomic<qint64>>& total, qint64 limit);
    // Once the response has ended: the body goes, and so does its hold,
    // rather than waiting for the connection's next request or its close.
    void releaseBody();

    // Set while a start of the response waits in HTTPServerRequestStarter.
    std::atomic<bool> startQueued {false};

    // The current time in the form of RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT").
    static QByteArray httpDate();

signals:
    void stateChange(int state);
    void complete(bool close);
    // Bytes that went to the descriptor without passing the socket's
    // buffer (so without its bytesWritten()).
    void bytesSent(qint64 bytes);

public slots:
    void startResponse();

private slots:
    void onSocketDisconnect();
    void moveResponseBytes();
    void onSourceFinished();

private:
    friend class HTTPServerRequest;

    void changeState(HTTPServerRequest::State newState);
    void addRequestHeader(const QByteArray& name, const QByteArray& value);
    void processRangeRequest(const QByteArray& value);
    void beginBody();
    bool applyRange();
    // The status line and headers, ahead of whatever follows in `head`.
    void writeResponseHeaders(QByteArray& head) const;
    // Writes in order after anything the socket still buffers; false when
    // the socket took nothing, being closed.
    bool sendBytes(const QByteArray& bytes);
    void responseBodyEnd();
    void abortShortResponse();

    mutable QMutex mutex;
    HTTPServerRequest* publicObject = nullptr;
    QThread* serverThread = nullptr;
    bool handedOver = false;
    bool delivered = false;
    bool publicGone = false;
    bool orphaned = false;
    HTTPServerRequest::State state = HTTPServerRequest::New;
    QByteArray method;
    QByteArray target;
    QByteArray version;
    bool expectContinue = false;
    bool closeConnection = false;
    bool keepAlive = false;
    QAbstractSocket* socket = nullptr;
    QHostAddress localAddress;
    QHostAddress peerAddress;
    quint16 localPort = 0;
    QMap<QByteArray, QByteArray> requestHeaders;
    QByteArray body;
    qint64 bodyReceived = 0;
    bool bodyUnwanted = false;
    qint64 contentLength_ = 0;
    bool contentLengthValid = true;
    bool targetValid = true;
    bool unsupportedTransferEncoding = false;
    qint64 maxBodySize = -1;
    std::shared_ptr<std::atomic<qint64>> heldTotal;
    qint64 heldBytes = 0;

    int responseStatus = 200;
    QByteArray responseReason;
    QMap<QByteArray, QByteArray> responseHeaders;
    QByteArray responseData;
    QSharedPointer<QIODevice> responseDevice;
    int chunkSize = 65536;
    quint64 responseLength = 0;
    QByteArray pendingChunk;

    bool haveRange = false;
    bool rangeIsSuffix = false;
    bool rangeOpenEnded = false;
    qint64 rangeFirst = 0;
    qint64 rangeLast = 0;
    qint64 remaining = 0;

    // Guarded by the mutex: the response has ended; someone listens for
    // responseComplete(); it has been queued to them; it has been sent.
    bool completed = false;
    bool completeWanted = false;
    bool completeQueued = false;
    bool completeSent = false;

    bool responseEnded = false;
    bool moving = false;
    bool sourceFinished = false;
};
