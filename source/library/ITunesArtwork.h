#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>

// The artwork cache that the iTunes application keeps beside its library
// file ("Album Artwork"), looked up by a track's persistent id. Belongs to
// one import and is used on its thread only.
class ITunesArtwork : public QObject
{
    Q_OBJECT
public:
    ITunesArtwork(QString libraryFilePath, QString libraryPersistentId,
                  QObject* parent = nullptr);

    // The track's artwork as parseITC1File gives it; empty when none.
    QByteArray artworkForPersistentId(QString persistentId);
    // The first lookup folder (Download, Local, Cache, Cloud) in which the
    // relative path names an existing file; a null string when none.
    QString findPathInDirs(QString relativePath);

    // Persistent ids are 1 to 32 hexadecimal digits.
    static bool isPersistentId(QString const& id);

private:
    QDir artworkFolder;
    QString libraryPersistentId;
    QDir cacheDir;
    QDir downloadDir;
    QDir localDir;
    QDir cloudDir;
    bool valid = false;
};
