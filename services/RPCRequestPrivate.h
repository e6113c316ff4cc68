#pragma once

#include "RPCRequest.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

class RPCRequest::RPCRequestPrivate : public QObject
{
    Q_OBJECT
public:
    RPCRequestPrivate(RPCRequest* request, Processor* processor);
    ~RPCRequestPrivate() override;

    void setReply(QNetworkReply* reply);

    // Guarded: the process-wide manager, and its replies with it, goes with
    // the application object, possibly before the request.
    QPointer<QNetworkReply> reply;
    QBuffer body;
    QTimer timer;
    int timeout = 0;
    int retries = 0;
    Processor* processor = nullptr;
    QUrl finalUrl;
    QList<RawHeader> headers;
    QVariant data;
    QVariant rawData;
    int redirects = 0;
    // Answers longer than this end the request (services/request-max-bytes).
    qint64 maxBytes = 0;
    bool done = false;

public slots:
    void shutdown();
    void onProgress(qint64 received, qint64 total);
    void onError(QNetworkReply::NetworkError code);
    void onFinished();
    void onReadyRead();
    void onTimeout();

signals:
    void complete(int status);
    void timeoutOrError();

private:
    void fail();
};
