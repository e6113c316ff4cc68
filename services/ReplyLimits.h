#pragma once

#include <QObject>
#include <QTimer>

class QNetworkReply;

// Bounds one reply: after timeoutMs, or once more than maxBytes arrived,
// the reply is aborted and takes its error path. Lives as the reply's
// child, so it goes with it.
class ReplyLimits : public QObject
{
    Q_OBJECT
public:
    static void apply(QNetworkReply* reply, int timeoutMs, qint64 maxBytes);

private:
    ReplyLimits(QNetworkReply* reply, int timeoutMs, qint64 maxBytes);

private slots:
    void onTimeout();
    void onProgress(qint64 received, qint64 total);
    void onFinished();

private:
    QNetworkReply* m_reply;
    QTimer m_timer;
    qint64 m_maxBytes;
};
