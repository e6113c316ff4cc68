#pragma once

// What the firmware update tests share: downloaded firmware files of
// revision R, version 2.0, in the update folder with their saved record,
// and the check of a "beginUpdate" as the player stand-in read it.

#include "client/updates/PEUpdate.h"
#include "util/Platform.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace PEUpdateTest {

inline QByteArray md5(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Md5);
}

inline QString updateFolder()
{
    return userCachedDataPath() + QStringLiteral("/updates");
}

// Writes body to path; the path, or empty when that failed.
inline QString writeFile(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return QString();
    return path;
}

// Kernel and rootfs files in the update folder and the record a client
// saved for them; empty when the files could not be written.
inline QByteArray downloadedRecord(const QByteArray& kernel, const QByteArray& rootfs)
{
    QDir().mkpath(updateFolder());
    const QString kernelPath = writeFile(updateFolder() + "/kernel_0.bin", kernel);
    const QString rootfsPath = writeFile(updateFolder() + "/rootfs_0.img", rootfs);
    if (kernelPath.isEmpty() || rootfsPath.isEmpty())
        return QByteArray();
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << true << QString("R") << QString("2.0") << md5(kernel) << md5(rootfs) << kernelPath
        << rootfsPath;
    return record;
}

inline std::unique_ptr<PEUpdate> restore(const QByteArray& record)
{
    QDataStream stream(record);
    return std::unique_ptr<PEUpdate>(PEUpdate::createFromDataStream(stream));
}

// What is wrong with an "update-begun" event for the files served below
// base ("http://<address>:<port>/R/"); empty when nothing is.
inline QString wrongInBegun(const QJsonObject& begun, const QString& base, const QByteArray& kernel,
                            const QByteArray& rootfs)
{
    const QJsonArray params = begun.value("update").toArray();
    const QJsonArray md5s = begun.value("md5-bytes").toArray();
    const QStringList expected {"2.0",
                                base + "rootfs",
                                QString::number(rootfs.size()),
                                base + "kernel",
                                QString::number(kernel.size()),
                                QString::fromLatin1(md5(rootfs).toHex()),
                                QString::fromLatin1(md5(kernel).toHex())};
    // The digests travel as byte arrays of 32 lower-case hex digits.
    const QStringList got {params.at(0).toString(),
                           params.at(1).toString(),
                           QString::number(params.at(2).toInt()),
                           params.at(4).toString(),
                           QString::number(params.at(5).toInt()),
                           md5s.at(0).toString(),
                           md5s.at(1).toString()};
    if (params.size() != 7 || got != expected)
        return "got " + got.join(' ') + ", expected " + expected.join(' ');
    return QString();
}

}
