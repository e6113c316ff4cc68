#pragma once

#include "Discovery.h"
#include "Node.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

// What the library tests on the test network share.
namespace LibraryNetns {

// The client's settings in `dir`: UPnP off, synchronous calls given 10 s.
inline void initSettings(const QTemporaryDir& dir)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    Settings::initWithIni(dir.filePath(QStringLiteral("settings.ini")));
    Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 10000);
}

// The master's map of that library (only once it shows it online when
// `online` is set); empty while it lists none.
inline QVariantMap listedLibrary(Discovery& discovery, const QString& uuid, bool online)
{
    const QSharedPointer<Node> master = discovery.master();
    if (!master)
        return QVariantMap();
    for (const QVariant& entry : master->synchronousCall(QStringLiteral("listSources"), {0}).toList()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("uuid")).toString() == uuid
            && (!online || map.value(QStringLiteral("online")).toBool()))
            return map;
    }
    return QVariantMap();
}

// A quarter of a second of stereo PCM silence as a WAV file.
inline bool writeSilentWav(const QString& path, quint32 rate, quint16 bits)
{
    const quint16 frame = quint16(2 * bits / 8);
    const quint32 dataBytes = rate * frame / 4;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << rate << quint32(rate * frame) << frame << bits;
    out.writeRawData("data", 4);
    out << dataBytes;
    out.writeRawData(QByteArray(int(dataBytes), '\0').constData(), int(dataBytes));
    return out.status() == QDataStream::Ok;
}

}
