#pragma once

#include "SSDPAdvertiseAddress.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

class SSDPAdvertiseInterface;
class UPnPDevice;
class UPnPDeviceProvider;

class SSDPAdvertisePrivate : public QObject
{
    Q_OBJECT
public:
    // The advertisement lifetime is kept within these bounds: below a few
    // seconds the next cycle would be drawn modulo zero and tiny values
    // flood the network; above a day nobody remembers us anyway.
    static constexpr int MinLifetime = 10;
    static constexpr int MaxLifetime = 86400;
    // M-SEARCH answers, counted in searches answered per window: one
    // requester, and everyone together. Past these a search is dropped, so
    // that forged searches can't make us flood a third party.
    static constexpr int RateWindowMsec = 10000;
    static constexpr int MaxSearchesPerRequester = 30;
    static constexpr int MaxSearches = 120;
    // Answer bytes sent to one requester in a window stay within this many
    // times the bytes of its searches, plus room for one copy of a root's
    // answer set: no burst of searches makes us send much more than it did.
    // The budget is counted twice: the answers themselves, and everything
    // sent with the repeats, so that the repeats of early searches never
    // leave later searches unanswered. Nothing carries over to the next
    // window: each search is charged when it arrives, with the answers it
    // will get after its MX delay.
    static constexpr int AnswerFactor = 5;
    static constexpr int AnswerAllowance = 1500;
    // MX bounds the random delay before an answer; read as 1 when missing
    // or unreadable.
    static constexpr int MinMX = 1;
    static constexpr int MaxMX = 5;

    SSDPAdvertisePrivate();
    ~SSDPAdvertisePrivate() override;

    void addRootDevice(UPnPDeviceProvider* root);
    void removeRootDevice(UPnPDeviceProvider* root);
    void setAdvertLifetime(int seconds);
    int lifetime() const { return m_lifetime; }
    void scheduleNextNotify();
    QList<SSDPAdvertiseAddress> suitableNetworkInterfaces() const;
    void doSearch(const QString& st, SSDPAdvertiseInterface* on, const QHostAddress& from,
                  quint16 port);
    // Queues on the interface the answers a search text asks for.
    void collectAnswers(const QString& st, SSDPAdvertiseInterface* on, const QHostAddress& from,
                        quint16 port);
    void seachAllRootDevice(UPnPDeviceProvider* root, SSDPAdvertiseInterface* on,
                            const QHostAddress& from, quint16 port);
    void searchAllDevice(UPnPDevice* device, const QUrl& location, SSDPAdvertiseInterface* on,
                         const QHostAddress& from, quint16 port);
    // Whether a search of this requester may be answered now; counts it
    // and its bytes. A search for ssdp:all is answered once per window to
    // each control point (address and port: two on one computer are two).
    bool admitSearch(const QHostAddress& from, quint16 port, int bytes = 0,
                     const QString& st = QString());
    // Whether the first copy of an answer of that many bytes fits the
    // requester's budget; counts it when it does. An owed answer (one of
    // the whole set an ssdp:all search gets) is always sent, and counted.
    bool spendAnswerBytes(const QHostAddress& to, int bytes, bool owed = false);
    // Whether a repeat of that many bytes fits what the requester may be
    // sent in all; counts it when it does.
    bool spendRepeatBytes(const QHostAddress& to, int bytes);
    // Ends the rate window at once (as its time running out does).
    void startRateWindow();
    // A datagram sent to one of our addresses rather than to the group
    // reaches one socket only: it goes to the object of that address.
    SSDPAdvertiseInterface* interfaceForAddress(const QHostAddress& address) const;

    QList<UPnPDeviceProvider*> roots() const { return m_roots; }
    QList<SSDPAdvertiseInterface*> interfaces() const { return m_interfaces; }
    const QTimer& notifyTimer() const { return m_notifyTimer; }
    const QTimer& pollTimer() const { return m_pollTimer; }
    void setChosenInterface(const QNetworkInterface& iface) { m_chosen = iface; }
    void startPolling();

public slots:
    void onNotifyTimeout();
    void onDeviceChanged();
    void onPollNetworkInterfaces();

private:
    struct RateWindow
    {
        int count = 0;
        int dropped = 0;
        bool limited = false;
        qint64 received = 0;
        // Bytes of answers (first copies), and of everything sent.
        qint64 answered = 0;
        qint64 sent = 0;
        // The ports whose ssdp:all search was answered.
        QSet<quint16> answeredAll;
    };
    void rollRateWindow();
    static qint64 answerBudget(const RateWindow& window);
    // Counts a dropped search; true for the first of an episode.
    bool startsEpisode(RateWindow& window);

    QList<UPnPDeviceProvider*> m_roots;
    QTimer m_notifyTimer;
    QTimer m_pollTimer;
    QNetworkInterface m_chosen;
    QList<SSDPAdvertiseInterface*> m_interfaces;
    int m_lifetime = 1800;
    QElapsedTimer m_rateClock;
    QHash<QHostAddress, RateWindow> m_requesters;
    RateWindow m_all;
};
