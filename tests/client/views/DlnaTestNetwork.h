#pragma once

// What the media-server tests on a test network share: minidlna on h2
// over a folder of tracks, and a running SSDP listener on this host.
#include "TestNetwork.h"
#include "TestSupport.h"

#include "SSDPListener.h"

#include <QCoreApplication>
#include <QDebug>
#include <QtTest/QtTest>

namespace DlnaTestNetwork {

// minidlna over media, its state under work, once it holds expect tracks;
// null (with a warning) when it did not come up.
inline QProcess* startMinidlna(OrvaneTest::TestNetwork& network, const QString& media, const QString& work,
                               int expect)
{
    QProcess* server = network.start("h2", "python3",
                                     {OrvaneTest::testsPath("upnp/media_servers.py"), "minidlna", "--media",
                                      media, "--work", work, "--address", network.address("h2", 0), "--expect",
                                      QString::number(expect)});
    const QByteArray line = OrvaneTest::readLine(server, 150000);
    if (!line.startsWith("READY ")) {
        qWarning() << "minidlna did not come up:" << line << server->readAllStandardError().right(2000);
        server->kill();
        server->waitForFinished(5000);
        delete server;
        return nullptr;
    }
    return server;
}

// The listener the client would make (the application's child "ssdp"),
// listening.
inline SSDPListener* startListener()
{
    auto* listener = new SSDPListener(QCoreApplication::instance());
    listener->setObjectName("ssdp");
    listener->init();
    if (!QTest::qWaitFor([&] { return listener->isRunning(); }, 10000))
        qWarning() << "the listener did not start";
    return listener;
}

}
