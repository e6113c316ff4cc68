#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class HTTPServerRequestPrivate;

// One request received by an HTTPServer together with the response that
// answers it, as the server and the resource providers see it. It lives in
// the server's thread; the parsing and the writing happen in the
// connection's thread, in the private object, whose fields this object
// reaches under the private object's mutex.
class HTTPServerRequest : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        New = 0,
        Started = 1,
        ReceivedStart = 2,
        ReceivedHeaders = 3,
        RequestComplete = 4,
        ResponseStarted = 5,
        ResponseComplete = 6,
        Failed = 7
    };
    Q_ENUM(State)

    ~HTTPServerRequest() override;

    State state() const;
    bool isFailed() const;
    // True once the connection that carried the request is gone.
    bool isConnectionGone() const;

    QByteArray method() const;
    // The target percent-decoded as UTF-8; a query stays part of it.
    QString path() const;
    // http://<local address>:<local port><target>; empty once the connection is gone.
    QUrl urn() const;
    // The address the connection came from; null once the connection is gone.
    QHostAddress peerAddress() const;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QList<QByteArray> headerNames() const;
    // The whole request body; empty again once the response has ended.
    QByteArray body() const;

    void setResponseStatus(int code, const QByteArray& reason = QByteArray());
    void setResponseHeader(const QByteArray& name, const QByteArray& value);
    void setResponseHeader(const QByteArray& name, const QString& value);
    void setResponseHeader(const QByteArray& name, const char* value);
    void setContentType(const QByteArray& type);
    void setResponseData(const QByteArray& data);
    void setResponseSource(QSharedPointer<QIODevice> source);
    void setResponseLength(quint64 length);
    void startResponse();

    // The reason phrase used when a status is set without one; empty for a
    // code without a default.
    static QByteArray defaultReason(int code);

signals:
    void stateChanged(int state);
    void receivedStart();
    void receivedHeaders();
    void requestCompleted();
    void responseComplete();
    void failed();

private:
    friend class HTTPServerRequestPrivate;
    explicit HTTPServerRequest(HTTPServerRequestPrivate* d);
    // Queues responseComplete() for a receiver that connects after the
    // response ended but before the signal was sent.
    void connectNotify(const QMetaMethod& signal) override;
    // Emits responseComplete() once, when it has been queued and not sent.
    void sendResponseComplete();

    HTTPServerRequestPrivate* const d;
};
