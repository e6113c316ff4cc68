#include "ITunesArtwork.h"

#include "ITCFile.h"
#include "LogQuote.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

ITunesArtwork::ITunesArtwork(QString libraryFilePath, QString libraryPersistentId,
                             QObject* parent)
    : QObject(parent),
      artworkFolder(QFileInfo(libraryFilePath).dir().filePath("Album Artwork")),
      libraryPersistentId(libraryPersistentId)
{
    if (!artworkFolder.exists()) {
        qWarning() << "[ITUNES ARTWORK] Invalid artwork folder:"
                   << LogQuote::bounded(artworkFolder.path());
        return;
    }
    // The id becomes a folder name: anything but hex digits could lead the
    // lookup out of the artwork folder.
    if (!isPersistentId(libraryPersistentId)) {
        qWarning() << "[ITUNES ARTWORK] Invalid library persistent id:"
                   << LogQuote::bounded(libraryPersistentId);
        return;
    }
    cacheDir.setPath(artworkFolder.filePath("Cache/" + libraryPersistentId));
    downloadDir.setPath(artworkFolder.filePath("Download/" + libraryPersistentId));
    localDir.setPath(artworkFolder.filePath("Local/" + libraryPersistentId));
    cloudDir.setPath(artworkFolder.filePath("Cloud/" + libraryPersistentId));
    valid = true;
}

bool ITunesArtwork::isPersistentId(QString const& id)
{
    static const QRegularExpression hex("^[0-9A-Fa-f]{1,32}$");
    return hex.match(id).hasMatch();
}

QByteArray ITunesArtwork::artworkForPersistentId(QString persistentId)
{
    if (!valid || !isPersistentId(persistentId))
        return QByteArray();
    auto digit = [&persistentId](int fromEnd) {
        const int at = persistentId.size() - fromEnd;
        return at >= 0 ? QString(persistentId.at(at)).toInt(nullptr, 16) : 0;
    };
    const QString stem = QString("%1/%2/%3/%4-%5")
                             .arg(digit(1), 2, 10, QChar('0'))
                             .arg(digit(2), 2, 10, QChar('0'))
                             .arg(digit(3), 2, 10, QChar('0'))
                             .arg(libraryPersistentId, persistentId);
    QString found = findPathInDirs(stem + ".itc");
    if (found.isNull())
        found = findPathInDirs(stem + ".itc2");
    return found.isNull() ? QByteArray() : parseITC1File(found);
}

QString ITunesArtwork::findPathInDirs(QString relativePath)
{
    // Unset folders would name the working directory.
    if (!valid)
        return QString();
    for (const QDir* dir : {&downloadDir, &localDir, &cacheDir, &cloudDir}) {
        const QString path = dir->filePath(relativePath);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}
