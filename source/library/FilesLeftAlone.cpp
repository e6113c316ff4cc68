/*
 * Keeps a map from path to file identity in memory and mirrors it in a small list file. load
 * replaces the map with the entries that still match the disk, and add puts in one more; either
 * rewrites the whole list through save when the map no longer agrees with it. The holds overloads
 * only compare and change nothing.
 */
#include "FilesLeftAlone.h"

#include "LogQuote.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace {

// Far above the files one library could end the program in: a list of
// another size is no list.
const qint64 MAX_LEFT_ALONE_LIST = 4 * 1024 * 1024;

}

FilesLeftAlone::FilesLeftAlone(QString const& listPath)
    : listPath(listPath)
{
}

void FilesLeftAlone::load()
{
    files.clear();
    QFile list(listPath);
    if (!list.exists() || !list.open(QIODevice::ReadOnly) || list.size() > MAX_LEFT_ALONE_LIST)
        return;
    QDataStream in(list.readAll());
    in.setVersion(QDataStream::Qt_5_15);
    QVariantList entries;
    in >> entries;
    // A damaged list counts as empty as a whole, rather than trusting the entries read before the
    // error.
    if (in.status() != QDataStream::Ok)
        entries.clear();
    bool dropped = false;
    for (const QVariant& value : qAsConst(entries)) {
        const QVariantList entry = value.toList();
        const QString path = entry.value(0).toString();
        const TrackFileIdentity was = TrackFileIdentity::fromList(entry.value(1).toList());
        // A value that is not a list yields an empty path here and is dropped like a changed file.
        if (!path.isEmpty() && was.isValid() && TrackFileIdentity::ofPath(path) == was) {
            files.insert(path, was);
        } else {
            qDebug() << "DirWalker: a file left alone has changed, it is read again:"
                     << LogQuote::bounded(path);
            dropped = true;
        }
    }
    if (dropped)
        save();
}

void FilesLeftAlone::add(QString const& path)
{
    const TrackFileIdentity identity = TrackFileIdentity::ofPath(path);
    if (!identity.isValid())
        return;
    files.insert(path, identity);
    save();
}

bool FilesLeftAlone::holds(QString const& path, TrackFileIdentity const& identity) const
{
    const auto found = files.constFind(path);
    return found != files.constEnd() && identity.isValid() && found.value() == identity;
}

bool FilesLeftAlone::holds(QString const& path) const
{
    // Looking up the path first spares a file that is not listed the identity check on disk.
    return files.contains(path) && holds(path, TrackFileIdentity::ofPath(path));
}

void FilesLeftAlone::save() const
{
    // No list file means the same to load as an empty one.
    if (files.isEmpty()) {
        QFile::remove(listPath);
        return;
    }
    QVariantList entries;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        entries << QVariant(QVariantList {it.key(), it.value().toList()});
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << entries;
    }
    // QSaveFile replaces the old list only at commit, so an interrupted or failed write leaves the
    // previous one whole.
    QSaveFile list(listPath);
    if (!list.open(QIODevice::WriteOnly) || list.write(bytes) != bytes.size() || !list.commit())
        qWarning() << "DirWalker: can't keep the list of files left alone in"
                   << LogQuote::bounded(listPath) << list.errorString();
}
