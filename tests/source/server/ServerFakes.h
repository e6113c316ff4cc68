/*
 * Records the calls the server base makes on its parts, so that a test can compare their order
 * with an expected list. The fakes append short strings to one journal() as they are made, driven
 * and deleted, and do no real work. Answers the server asks for come from public fields a test
 * sets beforehand, such as the current master or the trace address. Entries from different fakes
 * interleave in call order, which is what makes start and shutdown sequences checkable.
 */
#pragma once

#include "DiscoveryPart.h"
#include "HTTPResourceProvider.h"
#include "Node.h"
#include "SourceManagerPart.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

// Stand-ins for the parts of the server that the server base drives; each
// writes what happens to it into one shared journal.
namespace ServerFakes {

// The static lives inside an inline function, so every source file that includes this header
// shares one list. Nothing here empties it: a test that needs a fresh record clears it through the
// returned reference.
inline QStringList& journal()
{
    static QStringList entries;
    return entries;
}

class SourceManager : public QObject, public SourceManagerPart
{
    Q_OBJECT
public:
    SourceManager() { journal() << "sourceManager made"; }
    ~SourceManager() override { journal() << "sourceManager deleted"; }

    QObject* callable() override { return this; }
    bool init() override
    {
        journal() << "sourceManager init";
        return true;
    }
    // Leaves no journal entry; the node goes to the static masters() list instead, which outlives
    // this object and can be read after the server has deleted it. The shared pointers there keep
    // the nodes alive until the list is cleared.
    void setMaster(QSharedPointer<Node> master) override { masters() << master; }
    void shutdown() override { journal() << "sourceManager shutdown"; }

    // Served over JSON-RPC like the real manager's methods.
    Q_INVOKABLE QString libraryProbe() const { return QStringLiteral("libraries"); }

    static QList<QSharedPointer<Node>>& masters()
    {
        static QList<QSharedPointer<Node>> list;
        return list;
    }
};

class Provider : public HTTPResourceProvider
{
public:
    explicit Provider(const QString& name)
        : m_name(name)
    {
        journal() << m_name + " made";
    }
    ~Provider() override { journal() << m_name + " deleted"; }
    // Declines each request after noting that it was asked, so with several providers the journal
    // shows the order in which they were offered it.
    bool canAccept(HTTPServerRequest*) override
    {
        journal() << m_name + " asked";
        return false;
    }
    void handleRequest(HTTPServerRequest*) override { }

private:
    QString m_name;
};

class Discovery : public DiscoveryPart
{
    Q_OBJECT
public:
    Discovery() { journal() << "discovery made"; }
    ~Discovery() override { journal() << "discovery deleted"; }

    void setAdvertisementType(const QString& type) override
    {
        m_type = type;
        journal() << "setAdvertisementType " + type;
    }
    QString advertisementType() const override { return m_type; }
    void setAdvertisementName(const QString& name) override
    {
        m_name = name;
        journal() << "setAdvertisementName " + name;
    }
    QString advertisementName() const override { return m_name; }
    void setFlags(const QStringList& flags) override { journal() << "setFlags " + flags.join(','); }
    void setRPCPort(quint16 port) override
    {
        // The number is kept in the field and left out of the journal, so an expected journal does
        // not depend on which port was in use.
        rpcPort = port;
        journal() << "setRPCPort";
    }
    void setHTTPServer(HTTPServer* server) override
    {
        journal() << (server ? "setHTTPServer" : "setHTTPServer null");
    }
    void setHoldMasterElection(bool hold) override
    {
        // The bool is formatted as a number: true gives "setHoldMasterElection 1", false gives
        // "setHoldMasterElection 0".
        journal() << QString("setHoldMasterElection %1").arg(hold);
    }
    void setCanBeMaster(bool can) override { journal() << QString("setCanBeMaster %1").arg(can); }
    bool init() override
    {
        journal() << "discovery init";
        return true;
    }
    void shutdown() override { journal() << "discovery shutdown"; }
    QHostAddress traceHost() const override { return tracer; }
    quint16 tracePort() const override { return tracerPort; }

    // Follows currentMaster alone. becomeMaster() and the other election calls are only journalled
    // and change no state, so a test sets currentMaster itself to simulate a master being found or
    // lost.
    bool haveMaster() const override { return !currentMaster.isNull(); }
    bool weAreMaster() const override { return false; }
    QSharedPointer<Node> master() const override { return currentMaster; }
    QList<QUuid> onlineSourceNodes() const override { return {}; }
    QHostAddress ipForSource(QUuid) const override { return QHostAddress(); }

    void startElection() override { journal() << "startElection"; }
    void becomeMaster() override { journal() << "becomeMaster"; }
    void becomeSlave() override { journal() << "becomeSlave"; }
    void stopBeingMaster() override { journal() << "stopBeingMaster"; }

    QSharedPointer<Node> currentMaster;
    QHostAddress tracer;
    quint16 tracerPort = 0;
    quint16 rpcPort = 0;

private:
    QString m_type;
    QString m_name;
};

}
