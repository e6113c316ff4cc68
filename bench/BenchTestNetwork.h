#pragma once

// For benches that announce themselves by broadcast or multicast: they run
// only on a throw-away test network (tests/network/testnet.py), never in the
// machine's own network namespace, where their announcements would reach
// the real LAN. Call before anything opens a socket.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace Bench {

// The namespace testnet.py started this program in, as it describes the
// network in ORVANE_TESTNET and ORVANE_TESTNET_HOST (what the tests'
// TestNetwork reads), when this process is really inside it; else empty.
inline QByteArray testNetworkNamespace()
{
    const QJsonObject network = QJsonDocument::fromJson(qgetenv("ORVANE_TESTNET")).object();
    const QString host = QString::fromUtf8(qgetenv("ORVANE_TESTNET_HOST"));
    const QByteArray name = network.value(QStringLiteral("hosts"))
                                .toObject()
                                .value(host)
                                .toObject()
                                .value(QStringLiteral("netns"))
                                .toString()
                                .toUtf8();
    if (name.isEmpty() || name.contains('/'))
        return QByteArray();
    // The description alone may be inherited from elsewhere: the namespace
    // this process is in must be the one named there.
    struct stat own {};
    struct stat named {};
    if (stat("/proc/self/ns/net", &own) != 0 || stat(("/run/netns/" + name).constData(), &named) != 0
        || own.st_dev != named.st_dev || own.st_ino != named.st_ino)
        return QByteArray();
    return name;
}

// Exits with status 2 and the command to use unless this program runs on a
// test network.
inline void requireTestNetwork(const char* program, const char* why)
{
    if (!testNetworkNamespace().isEmpty())
        return;
    std::fprintf(stderr,
                 "%s: %s, so it runs only on a test network, never on this machine's own:\n"
                 "  sudo python3 tests/network/testnet.py run --host h1=0 -- %s\n",
                 program, why, program);
    std::exit(2);
}

}
