#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

class CallbackProvider;
class HTTPClient;
class HTTPServer;
class UPnPDevice;
class UPnPService;

// The one GENA control point of the program: subscribes services to their
// devices' events, renews and ends those subscriptions, and receives the
// NOTIFY requests on a server of its own, applying each to the service's
// state variables. Exists while any service is subscribed.
class UPnPEventCallbackListener : public QObject
{
    Q_OBJECT
public:
    // What we ask a device for; also assumed when an answer names no time.
    static const int RequestedSeconds = 1800;
    // A grant of "infinite" is taken as this long: it is renewed all the
    // same, now and then, in case the device forgets it.
    static const int InfiniteSeconds = 24 * 3600;

    static UPnPEventCallbackListener* instance();
    // The listener if one exists; never creates one.
    static UPnPEventCallbackListener* existingInstance();
    ~UPnPEventCallbackListener() override;

    void subscribe(UPnPService* service);
    void renew(UPnPService* service);
    void unsubscribe(UPnPService* service);
    // Drops every trace of a service that is going away, without a request.
    void forget(UPnPService* service);

    // Applies a NOTIFY body; false (and nothing changed) for a SID we do
    // not hold.
    bool processEventForSID(const QString& sid, const QByteArray& body);
    // Sets the service's variables from a GENA property set and emits its
    // evented().
    static void applyEventBody(UPnPService* service, const QByteArray& body);
    bool holdsSID(const QString& sid) const { return m_subscriptions.contains(sid); }

    QUrl callbackUrl(UPnPDevice* device);
    QHostAddress resolveLocalAddressForDevice(UPnPDevice* device);
    quint16 port() const;
    QMap<QString, UPnPService*> subscriptions() const { return m_subscriptions; }

    // The seconds of a GENA TIMEOUT value ("Second-1800", "Second-infinite").
    // 0 when it names no time.
    static int parseTimeout(const QString& value);

private slots:
    void onSubscribeResponse(int id, bool error);
    void onDelayedShutdown();

private:
    enum class RequestKind
    {
        Subscribe,
        Renew,
        Unsubscribe
    };
    struct PendingRequest
    {
        UPnPService* service = nullptr;
        RequestKind kind = RequestKind::Subscribe;
        // Interest ended while the request was in flight: a SID it brings
        // back is released again at once.
        bool cancelled = false;
    };

    UPnPEventCallbackListener();
    void sendUnsubscribe(const QUrl& eventUrl, const QString& sid);
    void ensureClient();
    int sendRequest(const QUrl& eventUrl, class HTTPRequestHeader& header);
    void scheduleShutdownIfIdle();

    HTTPServer* m_callbackServer = nullptr;
    CallbackProvider* m_callbackProvider = nullptr;
    HTTPClient* m_eventClient = nullptr;
    QMap<QString, UPnPService*> m_subscriptions;
    QMap<int, PendingRequest> m_pendingRequests;
    QMap<UPnPDevice*, QHostAddress> m_localAddresses;

    static UPnPEventCallbackListener* s_instance;
};
