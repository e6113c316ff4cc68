#pragma once

#include "StandInNode.h"

#include <QByteArray>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Byte arrays as the master's JSON carries them, and read back from it.
namespace UserStandIn {

// The stand-in's options for a master that starts with these users.
inline QStringList masterWithUsers(const QStringList& users)
{
    return {"--master", "--users",
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(users)).toJson(QJsonDocument::Compact))};
}

// The "__datastream" hex of a byte array value.
inline QString datastreamHex(const QByteArray& bytes)
{
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << QVariant(bytes);
    return QString::fromLatin1(stream.toHex());
}

// The bytes of a "__datastream" value the stand-in recorded: type 12, the
// null flag, a big-endian length, the bytes.
inline QByteArray recordedBytes(const QJsonValue& value)
{
    const QByteArray stream
        = QByteArray::fromHex(value.toObject().value("__datastream").toString().toLatin1());
    return stream.mid(9);
}

// The width and height a PNG's IHDR chunk declares, read from its bytes.
inline QSize pngHeaderSize(const QByteArray& png)
{
    auto be32 = [&](int at) {
        return int((quint8(png.at(at)) << 24) | (quint8(png.at(at + 1)) << 16)
                   | (quint8(png.at(at + 2)) << 8) | quint8(png.at(at + 3)));
    };
    if (png.size() < 24 || !png.startsWith("\x89PNG") || png.mid(12, 4) != "IHDR")
        return QSize();
    return QSize(be32(16), be32(20));
}

}
