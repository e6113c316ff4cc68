#pragma once

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace OrvaneTest {

// The test network this program runs in, as testnet.py describes it in
// ORVANE_TESTNET: hosts in network namespaces, LAN n = 10.213.(n+1).0/24,
// interface "eth<n>" on each host of LAN n, bridges "br<n>" in a switch
// namespace. The test program itself runs on the first host.
class TestNetwork
{
public:
    TestNetwork();

    bool isValid() const { return m_valid; }
    // The host this program runs on.
    QString localHost() const { return m_localHost; }
    QString netns(const QString& host) const;
    QString switchNetns() const;
    QString address(const QString& host, int lan) const;
    static QString broadcast(int lan);
    static QString interfaceName(int lan);

    // A program on a host; the caller owns the process.
    QProcess* start(
        const QString& host, const QString& program, const QStringList& arguments) const;
    ProcessResult run(const QString& host, const QString& program, const QStringList& arguments,
        int timeoutMs = 30000) const;
    bool setLink(const QString& host, int lan, bool up) const;

private:
    QJsonObject m_description;
    QString m_localHost;
    bool m_valid = false;
};

// One stand-in player (tests/fixtures/pellor.py) on a host, its event lines
// collected as they arrive. Says "quit" and waits for it on destruction.
class StandIn
{
public:
    StandIn(const TestNetwork& network, const QString& host, const QStringList& arguments = {});
    // One on this machine as it is, outside any test network.
    explicit StandIn(const QStringList& arguments);
    ~StandIn();

    bool isReady() const { return !m_ready.isEmpty(); }
    QJsonObject readyEvent() const { return m_ready; }
    QString uuid() const { return m_ready.value("uuid").toString(); }

    void command(const QString& line);
    // Ends the stand-in by SIGKILL: no byebye, its sockets closed by the
    // kernel, as a player that loses power.
    void kill();
    // Waits (running the event loop) for an event of that name that the
    // predicate accepts, looking at every event since start or clear(),
    // from the one at index from on.
    QJsonObject waitFor(const QString& event,
        const std::function<bool(const QJsonObject&)>& accept = {}, int timeoutMs = 10000,
        int from = 0);
    // Every event so far, and when each happened (ms since this object's
    // start, on the stand-in's own clock).
    QList<QJsonObject> events();
    QList<qint64> eventTimes();
    qint64 elapsed() const;
    void clear();

private:
    void waitUntilReady();
    void readLines();

    QProcess* m_process = nullptr;
    QJsonObject m_ready;
    QByteArray m_partial;
    QList<QJsonObject> m_events;
    QList<qint64> m_times;
    QElapsedTimer m_clock;
};

// The stand-in's "rpc" events of a method, from the event at index from on.
QList<QJsonObject> rpcCalls(StandIn& standIn, const QString& method, int from = 0);
// When (ms on the stand-in's own clock) each event of that name happened.
QList<qint64> eventTimesOf(StandIn& standIn, const QString& event);

// tshark on the bridges of the switch namespace, writing a capture file.
// It holds every datagram that reached a bridge from its start to the
// stop: both ends are marked by datagrams of our own to the discard port,
// a broadcast and a multicast one, sent into each bridge until tshark has
// printed them, and tshark prints a datagram only once it is in the file.
class Capture
{
public:
    Capture(const TestNetwork& network, const QStringList& bridges, const QString& filter);
    ~Capture();
    bool isRunning() const { return m_running; }
    // Stops the capture and returns its UDP datagrams as testnet.py's
    // "datagrams" decodes them, without our own markers. Empty, with a
    // warning, when the closing marker was never written or the file could
    // not be decoded.
    QList<QJsonObject> stopAndDecode();

private:
    // Sends the marker into every bridge the local host is on until tshark
    // has printed it on each; false when it gave up.
    bool mark(const QByteArray& marker, int timeoutMs);
    void readPrinted();

    const TestNetwork& m_network;
    QStringList m_bridges;
    QProcess* m_process = nullptr;
    QString m_file;
    QTemporaryDir m_dir;
    // Lines tshark printed: interface, destination port, payload (hex).
    QList<QList<QByteArray>> m_printed;
    QByteArray m_partial;
    QByteArray m_errors;
    bool m_running = false;
};

}
