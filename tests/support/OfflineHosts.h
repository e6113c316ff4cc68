#pragma once

#include <QMap>
#include <QString>

// Keeps a test's web requests on the machine. The streaming services and
// the internet check have hosts on the internet by default; a test that
// starts the client, or a page of it, without pointing them at a stand-in
// would otherwise ask the machine's resolver for them.
namespace OrvaneTest {

// "127.0.0.1:PORT": a TCP port that this process holds bound and never
// listens on, so that every connection to it is refused at once. Stands in
// for every web host a test leaves as it is.
QString refusingHost();

// The services settings (full names, "services/we7-host") that point every
// streaming and internet-check host at refusingHost().
QMap<QString, QString> offlineServiceSettings();

// Writes offlineServiceSettings() into the organisation-wide settings file
// of the client and the tracer below configHome (an XDG_CONFIG_HOME): every
// native settings store of theirs there falls back to it for a key it does
// not hold itself, so a program or test started with fresh settings finds
// the stand-in, and one that sets a host keeps its own.
bool writeOfflineServiceSettings(const QString& configHome);

// Routes this process's connections to any host name but "localhost"
// (through Qt's network access and sockets) to refusingHost(), as a proxy
// that refuses them: no name is looked up. Addresses given as numbers,
// 127.0.0.1 and the test networks' alike, connect as ever. Covers the
// tests whose settings are a file of their own, where the fallback above
// is not read.
void refuseConnectionsByName();

}
