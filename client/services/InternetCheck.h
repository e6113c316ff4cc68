#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Tells a streaming page when the internet can be reached again: a plain GET
// of the address in services/internet-check-url, repeated one second after
// every failure until one answers. One loop per check object: starting it
// while a request or a retry is pending does nothing, and requests are never
// sent more often than once a second. Deleting the object (with its page)
// ends the loop and drops a pending request.
class InternetCheck : public QObject
{
    Q_OBJECT
public:
    // The owner's class name begins the log line of a failed check.
    InternetCheck(const QString& ownerName, QObject* parent);
    ~InternetCheck() override;

    // A request is under way or a retry is waiting.
    bool isRunning() const;
    // The longest one request may take, in milliseconds.
    int timeoutMs() const { return m_timeoutMs; }
    // The line logged before a retry (by default the owner's name followed
    // by "::onFinished: Request timeout, check again then..").
    void setRetryLogLine(const QString& line) { m_retryLogLine = line; }

public slots:
    void start();

signals:
    // Every finished request, with the reply's error text.
    void answered(QString errorText);
    // A request failed; a retry follows in a second.
    void failed();
    // A check was answered; the loop has ended.
    void connected();

private slots:
    void sendRequest();
    void onFinished(QNetworkReply* reply);

private:
    QString m_retryLogLine;
    QUrl m_url;
    int m_timeoutMs;
    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_retry;
    QElapsedTimer m_lastRequest;
};
