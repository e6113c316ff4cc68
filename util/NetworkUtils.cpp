/*
 * Answers questions about the computer's own interfaces and hands out two shared network access
 * managers. The lookups of a local or a hardware address go through findActiveEntry, which stops
 * at the first entry its predicate accepts, so the listing order decides between several matches.
 * The managers are created on first request and share one clean-up routine tied to the application
 * object; after it has run, the next request builds them anew.
 */
#include "NetworkUtils.h"

#include "Platform.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkInterface>

namespace {

bool upOrRunning(const QNetworkInterface& interface)
{
    return interface.flags() & (QNetworkInterface::IsUp | QNetworkInterface::IsRunning);
}

// The first address entry, on an interface that is up or running, that
// accept takes; false when there is none.
template<typename Accept>
bool findActiveEntry(Accept accept, QNetworkInterface* foundInterface, QNetworkAddressEntry* found)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (!upOrRunning(interface))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (accept(entry)) {
                *foundInterface = interface;
                *found = entry;
                return true;
            }
        }
    }
    return false;
}

}

bool isAddressOfThisComputer(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    QHostAddress plain = mapped ? QHostAddress(ipv4) : address;
    if (plain.isNull())
        return false;
    if (plain.isLoopback())
        return true;
    // Scope ids aside: a link-local peer carries the scope of the interface
    // it came in on, the listed address may not.
    plain.setScopeId(QString());
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (QHostAddress candidate : own) {
        candidate.setScopeId(QString());
        if (candidate == plain)
            return true;
    }
    return false;
}

QHostAddress localAddressForHost(const QHostAddress& host)
{
    QNetworkInterface interface;
    QNetworkAddressEntry entry;
    const bool found = findActiveEntry(
        [&host](const QNetworkAddressEntry& candidate) {
            return candidate.ip().protocol() == host.protocol()
                && host.isInSubnet(candidate.ip(), candidate.prefixLength());
        },
        &interface, &entry);
    return found ? entry.ip() : QHostAddress();
}

QString hardwareAddressForLocal(const QHostAddress& local)
{
    const QString invalid = QStringLiteral("<invalid>");
    // A null address is answered without a warning; one found on no active interface gets the same
    // answer but is logged.
    if (local.isNull())
        return invalid;
    QNetworkInterface interface;
    QNetworkAddressEntry entry;
    if (findActiveEntry(
            [&local](const QNetworkAddressEntry& candidate) { return candidate.ip() == local; },
            &interface, &entry))
        return interface.hardwareAddress();
    qWarning() << "unable to determine hardware address for:" << local;
    return invalid;
}

// Usable means up, not loopback, with a hardware address, able to multicast and not named like a
// virtual machine adapter. IsUp is required here, where findActiveEntry also settles for
// IsRunning.
bool isThereAValidInterface(int index)
{
    QList<QNetworkInterface> candidates;
    if (index < 0) {
        candidates = QNetworkInterface::allInterfaces();
    } else {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(index);
        if (interface.isValid())
            candidates.append(interface);
        else
            qWarning() << "interface index:" << index << "not found";
    }
    if (candidates.isEmpty()) {
        qWarning() << "There are 0 valid NICs, return false";
        return false;
    }

    // Counts IPv4 addresses, not interfaces: one adapter with two of them adds 2, one with only
    // IPv6 adds nothing. Only zero or not matters in the end.
    int count = 0;
    for (const QNetworkInterface& interface : qAsConst(candidates)) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!interface.isValid() || !(flags & QNetworkInterface::IsUp)
            || (flags & QNetworkInterface::IsLoopBack) || interface.hardwareAddress().isNull())
            continue;
        // Virtual machine host adapters face no real network.
        const QString name = interface.name();
        if (name.startsWith(QLatin1String("vmnet")) || name.startsWith(QLatin1String("vnic")))
            continue;
        if (!(flags & QNetworkInterface::CanMulticast))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                ++count;
        }
    }
    if (count == 0) {
        qWarning() << "No valid network devices";
        return false;
    }
    return true;
}

namespace {

QNetworkAccessManager* cachedManager = nullptr;
QNetworkAccessManager* plainManager = nullptr;
// True while deleteManagers is queued with the application object, so that the second manager
// doesn't queue it again.
bool registered = false;

// A manager runs its requests in a thread of its own, which only its
// destruction ends: left to the end of the process, it went on working while
// the libraries' globals were destroyed and crashed the exit. The managers
// therefore go with the application object, their threads joined.
void deleteManagers()
{
    // Null pointers and a cleared flag let a later request start over, under a new application
    // object if there is one.
    delete cachedManager;
    cachedManager = nullptr;
    delete plainManager;
    plainManager = nullptr;
    registered = false;
}

void deleteManagersAtEnd()
{
    if (!registered && QCoreApplication::instance()) {
        qAddPostRoutine(deleteManagers);
        registered = true;
    }
}

}

QNetworkAccessManager* getCachedNetAccess()
{
    if (!cachedManager) {
        deleteManagersAtEnd();
        cachedManager = new QNetworkAccessManager;
        // The folder and the size limit are read once, on creation; a changed setting takes effect
        // only with a new manager. With no folder the manager is returned without a cache.
        const QString folder = userCachedDataPath();
        if (!folder.isEmpty()) {
            auto* cache = new QNetworkDiskCache(cachedManager);
            cache->setCacheDirectory(folder);
            cache->setMaximumCacheSize(
                Settings::getValue<qint64>(Settings::SECTION_GENERAL + Settings::DISK_CACHE));
            cachedManager->setCache(cache);
        }
    }
    return cachedManager;
}

QNetworkAccessManager* nam()
{
    if (!plainManager) {
        deleteManagersAtEnd();
        plainManager = new QNetworkAccessManager;
    }
    return plainManager;
}
