/*
 * Decides which network interfaces can carry broadcasts and keeps a record of each one in use. A
 * record takes its addresses when built, and checkValid renews them from the system, so it has to
 * be called regularly for the record to stay true. Each record also registers itself for status
 * reports.
 */
#include "BroadcastInterface.h"

#include "StatusReport.h"

#include <QAbstractSocket>
#include <QVariantMap>

bool checkInterfaceValid(QNetworkInterface iface, QNetworkAddressEntry* entry)
{
    if (!iface.isValid())
        return false;
    const QNetworkInterface::InterfaceFlags needed
        = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast;
    // All three flags have to be set; testing for a non-zero result would accept an interface with
    // just one of them.
    if ((iface.flags() & needed) != needed)
        return false;
    const QList<QNetworkAddressEntry> entries = iface.addressEntries();
    for (const QNetworkAddressEntry& candidate : entries) {
        if (candidate.ip().protocol() == QAbstractSocket::IPv4Protocol
            && !candidate.broadcast().isNull()) {
            // Written only on success, so the caller's entry is unchanged when the answer is
            // false.
            if (entry)
                *entry = candidate;
            return true;
        }
    }
    return false;
}

BroadcastInterface::BroadcastInterface(const QNetworkInterface& iface, QObject* parent)
    : QObject(parent)
    , m_interface(iface)
{
    // The same choice as in checkInterfaceValid: the first IPv4 entry with a broadcast address. If
    // there is none, both addresses stay null.
    const QList<QNetworkAddressEntry> entries = iface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull()) {
            m_address = entry.ip();
            m_broadcast = entry.broadcast();
            break;
        }
    }
    StatusReport::registerReportable(this);
}

bool BroadcastInterface::checkValid()
{
    // The captured QNetworkInterface is a snapshot whose flags never change:
    // judged by it alone, an interface that went down would keep its record
    // for ever. Ask the system for the interface as it is now; an index
    // that was reused for another interface counts as gone.
    const QNetworkInterface current = QNetworkInterface::interfaceFromIndex(m_interface.index());
    if (!current.isValid() || current.name() != m_interface.name())
        return false;
    m_interface = current;
    QNetworkAddressEntry entry;
    if (!checkInterfaceValid(current, &entry))
        return false;
    // The addresses change only after every test has passed, so a caller told false can still log
    // the last good address.
    m_address = entry.ip();
    m_broadcast = entry.broadcast();
    return true;
}

// Gives the addresses as of the last successful check, without asking the system again.
QVariant BroadcastInterface::statusReport() const
{
    QVariantMap report;
    report.insert(QStringLiteral("label"), QStringLiteral("BroadcastInterface"));
    report.insert(QStringLiteral("ip-address"), m_address.toString());
    report.insert(QStringLiteral("broadcast"), m_broadcast.toString());
    report.insert(QStringLiteral("hardware"), m_interface.hardwareAddress());
    report.insert(QStringLiteral("name"), m_interface.name());
    report.insert(QStringLiteral("human-name"), m_interface.humanReadableName());
    report.insert(QStringLiteral("send-count"), m_sendCount);
    return report;
}
