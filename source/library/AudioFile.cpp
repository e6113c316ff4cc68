#include "AudioFile.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The formats the players are handed: MPEG, AAC and Apple Lossless in MP4
// containers, AIFF, WAV, FLAC and the other audio files the tag reader
// knows. Video containers and playlists are no tracks.
const QSet<QString>& audioExtensions()
{
    static const QSet<QString> extensions {
        "mp3", "mp2", "m4a", "m4b", "m4p", "m4r", "mp4", "3g2", "aac", "aif", "aiff", "aifc",
        "afc", "wav", "flac", "ogg", "oga", "opus", "spx", "mpc", "wv",  "tta", "ape", "wma",
        "asf", "dsf", "dff"};
    return extensions;
}

}

bool AudioFile::hasAudioExtension(QString const& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return false;
    return audioExtensions().contains(path.mid(dot + 1).toLower());
}

QString AudioFile::canonicalPath(QString const& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // isFile() follows links: it speaks of the file the canonical path names.
    if (canonical.isEmpty() || !info.isFile() || !hasAudioExtension(canonical))
        return QString();
    return canonical;
}

bool AudioFile::isInside(QString const& canonicalPath, QString const& canonicalFolder)
{
    if (canonicalPath.isEmpty() || canonicalFolder.isEmpty())
        return false;
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/'))
        ? canonicalFolder
        : canonicalFolder + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}
