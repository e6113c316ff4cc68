#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class HTTPClient;
class UPnPServiceImplementation;

// One GENA subscription to a service of ours: its id, the control point's
// callback URL, its expiry and the sequence of the event messages sent.
class UPnPSubscription : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutSeconds = 60000;
    // Granted times are kept within these bounds: 0 would end the
    // subscription at once, and more than a day overflows the timer's
    // milliseconds for values that are only a little larger.
    static constexpr int MinTimeoutSeconds = 1;
    static constexpr int MaxTimeoutSeconds = 86400;
    // A NOTIFY that gets no answer in this time is given up, so a silent
    // callback holds up only its own subscription's next messages.
    static constexpr int NotifyTimeoutMs = 30000;
    // Messages waiting behind the one being sent; beyond, the oldest is
    // dropped (its sequence number is not used again).
    static constexpr int MaxWaitingNotifies = 4;

    UPnPSubscription(UPnPServiceImplementation* implementation, const QString& id);
    ~UPnPSubscription() override;

    QString id() const { return m_id; }
    QUrl callbackUrl() const { return m_callbackUrl; }
    int sequence() const { return m_sequence; }
    // The address the subscription was made from: only it may renew or
    // cancel it, and only it receives its events.
    QHostAddress subscriber() const { return m_subscriber; }
    void setSubscriber(const QHostAddress& address) { m_subscriber = address; }
    // Grows with every subscription made: a smaller one is older.
    quint64 creationOrder() const { return m_creationOrder; }
    // True once expired or cancelled, until the deferred deletion.
    bool hasEnded() const { return m_ended; }

    int timeoutSeconds() const;
    void setTimeoutSeconds(int seconds);
    // Reads a GENA TIMEOUT value ("Second-1800"); false when it named no
    // time, leaving the time-out as it was.
    bool setTimeout(const QByteArray& value);
    void renew();
    void unsubscribe();
    void addCallbackUrl(const QUrl& url);

    void setNotifyTimeout(int ms) { m_notifyTimeoutMs = ms; }
    const QTimer& expiryTimer() const { return m_expiryTimer; }

public slots:
    void event();
    void eventWithXMLData(const QByteArray& xmlBytes);

private slots:
    void onTimeout();
    void onNotifyFinished(int id, bool error);

private:
    struct Notify
    {
        int sequence = 0;
        QByteArray body;
    };

    void end();
    void sendNext();

    QString m_id;
    UPnPServiceImplementation* m_implementation;
    int m_sequence = 0;
    QTimer m_expiryTimer;
    QUrl m_callbackUrl;
    HTTPClient* m_client = nullptr;
    QHostAddress m_subscriber;
    quint64 m_creationOrder;
    bool m_ended = false;
    int m_notifyTimeoutMs = NotifyTimeoutMs;
    int m_inFlight = 0;
    QList<Notify> m_waiting;
};
