#pragma once

// What the client's media-server tests on a test network share: minidlna
// on h2 over a folder of generated tracks, and the client's SSDP listener
// on this host finding it.
#include "TestNetwork.h"
#include "TestSupport.h"

#include "SSDPListener.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QtTest/QtTest>

class DlnaTestServer
{
public:
    // The tracks under folder/media, minidlna's state under folder/minidlna.
    DlnaTestServer(OrvaneTest::TestNetwork& network, const QString& folder)
        : m_network(network)
        , m_folder(folder)
    {
    }
    ~DlnaTestServer() { stop(); }
    DlnaTestServer(const DlnaTestServer&) = delete;
    DlnaTestServer& operator=(const DlnaTestServer&) = delete;

    // Why the tests cannot run here (no test network, or minidlna, sox or
    // one of the other programs they need is missing); empty when they can.
    QString unavailable(const QStringList& programs = {}) const
    {
        if (!m_network.isValid())
            return "not on a test network";
        const QStringList needed = QStringList {"minidlnad", "sox"} + programs;
        if (!OrvaneTest::havePrograms(needed))
            return "not all of " + needed.join(", ") + " are installed";
        return QString();
    }

    QString media() const { return m_folder + "/media"; }

    // count tagged tracks, with their manifest.json, into the media folder
    // or one below it.
    bool makeTracks(int count, const QString& below = QString()) const
    {
        const QString folder = below.isEmpty() ? media() : media() + "/" + below;
        const auto made = OrvaneTest::runPython("upnp/media_servers.py",
                                                {"tracks", folder, QString::number(count)}, {}, 120000);
        if (made.exitCode != 0)
            qWarning() << "the tracks were not made:" << made.err.right(2000);
        return made.exitCode == 0;
    }

    // minidlna over the media folder, once it holds expect tracks; false
    // (with a warning) when it did not come up.
    bool start(int expect)
    {
        m_server = m_network.start("h2", "python3",
                                   {OrvaneTest::testsPath("upnp/media_servers.py"), "minidlna", "--media",
                                    media(), "--work", m_folder + "/minidlna", "--address", address(),
                                    "--expect", QString::number(expect)});
        const QByteArray line = OrvaneTest::readLine(m_server, 150000);
        if (line.startsWith("READY "))
            return true;
        qWarning() << "minidlna did not come up:" << line << m_server->readAllStandardError().right(2000);
        m_server->kill();
        stop();
        return false;
    }

    void stop()
    {
        if (!m_server)
            return;
        m_server->terminate();
        m_server->waitForFinished(20000);
        delete m_server;
        m_server = nullptr;
    }

    QString address() const { return m_network.address("h2", 0); }
    QString controlUrl() const { return QString("http://%1:8200/ctl/ContentDir").arg(address()); }

    // The listener the client would make (the application's child "ssdp"),
    // not yet listening.
    static SSDPListener* newListener()
    {
        auto* listener = new SSDPListener(QCoreApplication::instance());
        listener->setObjectName("ssdp");
        return listener;
    }

    // Whether the listener came to listen.
    static bool listen(SSDPListener* listener)
    {
        listener->init();
        if (QTest::qWaitFor([&] { return listener->isRunning(); }, 10000))
            return true;
        qWarning() << "the listener did not start";
        return false;
    }

    // A new listener, listening.
    static SSDPListener* startListener()
    {
        SSDPListener* listener = newListener();
        listen(listener);
        return listener;
    }

    // minidlna among the listener's devices; null while it is not.
    static UPnPDevice* device(const SSDPListener* listener)
    {
        for (UPnPDevice* device : listener->rootDevices()) {
            if (device->name() == "Test minidlna")
                return device;
        }
        return nullptr;
    }

    // Asks for the media servers and waits until minidlna is among them.
    static UPnPDevice* find(SSDPListener* listener)
    {
        listener->searchURN(UPNP_MEDIA_SERVER_URN);
        if (!QTest::qWaitFor([&] { return device(listener) != nullptr; }, 20000))
            qWarning() << "minidlna was not found";
        return device(listener);
    }

    // The server's content directory once its description is in; null
    // (with a warning) when it has none or it did not come.
    static UPnPService* contentDirectory(UPnPDevice* server)
    {
        UPnPService* service = server ? server->getService(UPNP_CONTENT_DIRECTORY_URN) : nullptr;
        if (service && QTest::qWaitFor([&] { return service->hasDescription(); }, 10000))
            return service;
        qWarning() << "no content directory description";
        return nullptr;
    }

private:
    OrvaneTest::TestNetwork& m_network;
    QString m_folder;
    QProcess* m_server = nullptr;
};
