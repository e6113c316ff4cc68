#pragma once

#include "SSDPAdvertiseAddress.h"

#include <QObject>
#include <QUrl>

class QNetworkDatagram;
class QUdpSocket;
class SSDPAdvertisePrivate;
class UPnPDevice;
class UPnPDeviceProvider;

// What an M-SEARCH datagram asks, once read.
struct SSDPSearchRequest
{
    enum Kind
    {
        Other,
        Search,
        Notify
    };
    Kind kind = Other;
    QString st;
    int mx = 1;

    static SSDPSearchRequest parse(const QByteArray& datagram);
};

// SSDP on one local IPv4 address: hears searches that arrived on its own
// interface, answers them from its address, and sends its NOTIFYs out of
// its own interface with its own LOCATION.
class SSDPAdvertiseInterface : public QObject
{
    Q_OBJECT
public:
    SSDPAdvertiseInterface(SSDPAdvertisePrivate* owner, const SSDPAdvertiseAddress& address);
    ~SSDPAdvertiseInterface() override;

    bool init();
    QHostAddress address() const { return m_address.ip; }
    const SSDPAdvertiseAddress& addressEntry() const { return m_address; }

    void sendNotify(const QString& nt, const QString& usn, const QUrl& location, int cacheControl);
    void sendByeBye(const QString& nt, const QString& usn);
    void notifyDevice(UPnPDevice* device, const QUrl& location, int cacheControl);
    void byebyeDevice(UPnPDevice* device);
    // Queues one answer to a search. takeSearchResponses hands out what was
    // queued as it is to be sent, charged to the requester's budget: every
    // answer once, then the repeats. The answers of an ssdp:all search (the
    // whole set) are all sent once, whatever the budget.
    void sendSearchResponse(const QString& st, const QString& usn, const QUrl& location,
                            int lifetime, const QHostAddress& to, quint16 port);
    QList<QByteArray> takeSearchResponses(const QHostAddress& to, bool wholeSet);
    // Sends what takeSearchResponses hands out, at once.
    void flushSearchResponses(const QHostAddress& to, quint16 port, bool wholeSet);

    // One datagram heard on the SSDP port of this interface (or sent to its
    // address): searches that pass the checks are answered after a random
    // delay within their MX.
    void handleDatagram(const QByteArray& data, const QHostAddress& from, quint16 port);

public slots:
    void notifyRootDevice(UPnPDeviceProvider* root, int cacheControl);
    void byebyeRootDevice(UPnPDeviceProvider* root);

private slots:
    void onMulticastReadyRead();

private:
    void write(const QByteArray& datagram, const QHostAddress& to, quint16 port,
               const char* operation);
    void sendAnswers(const QList<QByteArray>& answers, const QHostAddress& to, quint16 port);

    SSDPAdvertisePrivate* m_owner;
    SSDPAdvertiseAddress m_address;
    QUdpSocket* m_listenSocket;
    QUdpSocket* m_sendSocket = nullptr;
    QList<QByteArray> m_pendingAnswers;
};
