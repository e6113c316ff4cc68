#include "ReadingMarker.h"

#include "LogQuote.h"
#include "TrackFileIdentity.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

namespace {

// Far above a path and its identity: a note of another size is no note.
const qint64 MAX_NOTE = 64 * 1024;

}

ReadingMarker::ReadingMarker(QString const& notePath)
    : notePath(notePath)
{
}

QString ReadingMarker::takeLeftOver()
{
    QFile note(notePath);
    if (!note.exists() || !note.open(QIODevice::ReadOnly))
        return QString();
    QString path;
    QVariantList identity;
    if (note.size() <= MAX_NOTE) {
        QDataStream in(&note);
        in.setVersion(QDataStream::Qt_5_15);
        in >> path >> identity;
        if (in.status() != QDataStream::Ok)
            path.clear();
    }
    note.close();
    note.remove();
    if (path.isEmpty())
        return QString();
    const TrackFileIdentity was = TrackFileIdentity::fromList(identity);
    if (!was.isValid() || TrackFileIdentity::ofPath(path) != was)
        return QString();
    return path;
}

void ReadingMarker::begin(QString const& path, TrackFileIdentity const& identity)
{
    QFile note(notePath);
    if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Reading goes on: the note only spares a later start.
        if (!warned)
            qWarning() << "DirWalker: can't note the file being read in"
                       << LogQuote::bounded(notePath) << note.errorString();
        warned = true;
        return;
    }
    QDataStream out(&note);
    out.setVersion(QDataStream::Qt_5_15);
    out << path << identity.toList();
}

void ReadingMarker::end()
{
    QFile::remove(notePath);
}
