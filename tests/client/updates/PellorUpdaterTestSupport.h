#pragma once

// What the firmware update manager tests share: appcast feeds of firmware
// items built from file bodies, and the tests' reach into the manager.

#include "PEUpdateTestSupport.h"
#include "client/updates/PellorUpdater.h"

#include <QDomElement>
#include <QString>
#include <QUrl>

// The tests' reach into the manager's private steps.
class PellorUpdaterTestAccess
{
public:
    static bool parse(PellorUpdater* updater, const QUrl& url, const QDomElement& root,
                      const QString& revision)
    {
        return updater->parseAppcastForHardwareRev(url, root, revision);
    }
    static bool addUpdate(PellorUpdater* updater, const QUrl& url, const QDomElement& item,
                          const QString& revision)
    {
        return updater->addUpdate(url, item, revision);
    }
};

namespace PellorUpdaterTest {

// One firmware item: its kernel and rootfs at the given URLs, with the
// digests and sizes of the given bodies.
struct Item
{
    QString version;
    QString kernelUrl;
    QByteArray kernel;
    QString rootfsUrl;
    QByteArray rootfs;
    // A digest to announce in place of the rootfs body's own.
    QByteArray rootfsMD5 = QByteArray();
};

inline QString itemXml(const Item& item)
{
    const QString enclosure = QStringLiteral(
        "<enclosure id=\"%1\" version=\"%2\" url=\"%3\" md5=\"%4\" size=\"%5\"/>");
    const QByteArray rootfsMD5
        = item.rootfsMD5.isEmpty() ? PEUpdateTest::md5(item.rootfs) : item.rootfsMD5;
    return QStringLiteral("<item><title>%1</title>").arg(item.version)
           + enclosure.arg("kernel", item.version, item.kernelUrl,
                           QString::fromLatin1(PEUpdateTest::md5(item.kernel).toHex()))
                 .arg(item.kernel.size())
           + enclosure.arg("rootfs", item.version, item.rootfsUrl,
                           QString::fromLatin1(rootfsMD5.toHex()))
                 .arg(item.rootfs.size())
           + QStringLiteral("</item>");
}

inline QByteArray feed(const QList<Item>& items)
{
    QString body = QStringLiteral("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel>");
    for (const Item& item : items)
        body += itemXml(item);
    return (body + QStringLiteral("</channel></rss>\n")).toUtf8();
}

// Serves one firmware version on a web stand-in: its kernel and rootfs of
// the given sizes under /files/<revision>/ and the feed that names them as
// /updates/<revision>/appcast.xml.
template<typename Host>
Item serveFirmware(Host& host, const QString& revision, const QString& version, int kernelSize,
                   int rootfsSize)
{
    const QString files = host.base() + "/files/" + revision + "/";
    const Item item {version, files + "kernel", QByteArray(kernelSize, 'k'), files + "rootfs",
                     QByteArray(rootfsSize, 'r')};
    host.putFile(QUrl(item.kernelUrl).path(), item.kernel);
    host.putFile(QUrl(item.rootfsUrl).path(), item.rootfs);
    host.set("/updates/" + revision + "/appcast.xml", feed({item}));
    return item;
}

}
