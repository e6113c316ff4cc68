/*
 * Writes the path and identity of the file about to be read into a small note, and judges a note
 * that an earlier run left behind. begin() writes the note and lends its open descriptor to
 * FatalEndNotes; end() takes it back and deletes the file, while the destructor only closes it.
 * takeLeftOver() has to run before the first begin(), which truncates the same path.
 */
#include "ReadingMarker.h"

#include "FatalEndNotes.h"
#include "LogQuote.h"
#include "TrackFileIdentity.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Far above a path and its identity: a note of another size is no note.
const qint64 MAX_NOTE = 64 * 1024;

}

ReadingMarker::ReadingMarker(QString const& notePath)
    : notePath(notePath)
{
}

ReadingMarker::~ReadingMarker()
{
    close();
}

QString ReadingMarker::takeLeftOver()
{
    QFile note(notePath);
    if (!note.exists() || !note.open(QIODevice::ReadOnly))
        return QString();
    QString path;
    QVariantList identity;
    bool fault = false;
    if (note.size() <= MAX_NOTE) {
        const QByteArray bytes = note.readAll();
        // The mark is looked for at the very end, behind the path and identity that the stream
        // reads from the front.
        fault = bytes.endsWith(FatalEndNotes::FATAL_END_MARK);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_15);
        in >> path >> identity;
        if (in.status() != QDataStream::Ok)
            path.clear();
    }
    note.close();
    note.remove();
    if (path.isEmpty())
        return QString();
    if (!fault) {
        qDebug() << "DirWalker: the program was stopped while reading this file; it is read again:"
                 << LogQuote::bounded(path);
        return QString();
    }
    const TrackFileIdentity was = TrackFileIdentity::fromList(identity);
    // A file changed or replaced since the fault no longer matches, and gets another try.
    if (!was.isValid() || TrackFileIdentity::ofPath(path) != was)
        return QString();
    return path;
}

void ReadingMarker::begin(QString const& path, TrackFileIdentity const& identity)
{
    close();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << path << identity.toList();
    }
    // The descriptor stays open for the read: a fault's handler can only
    // write to what is open already.
    const QByteArray name = QFile::encodeName(notePath);
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (!written) {
        // Reading goes on: the note only spares a later start.
        if (!warned)
            qWarning() << "DirWalker: can't note the file being read in"
                       << LogQuote::bounded(notePath) << std::strerror(errno);
        warned = true;
        // Deletes a partly written note; if the open failed, fd is negative and nothing is
        // removed.
        end();
        return;
    }
    FatalEndNotes::hold(fd);
}

void ReadingMarker::end()
{
    // Asked before close(), which resets fd to -1.
    const bool noted = fd >= 0;
    close();
    if (noted)
        QFile::remove(notePath);
}

void ReadingMarker::close()
{
    if (fd < 0)
        return;
    // Released first, so that a fault in between can't write to a closed or reused descriptor.
    FatalEndNotes::release(fd);
    ::close(fd);
    fd = -1;
}
