#pragma once

#include <QString>

// What may leave the machine as a track: a regular file whose name ends in
// an audio extension that the source serves. Decided on names and file
// types alone, no file is opened.
class AudioFile
{
public:
    // Whether the file name ends in one of the served audio extensions
    // (compared without regard to case).
    static bool hasAudioExtension(QString const& path);
    // The canonical path (every link followed) of a regular audio file, or
    // a null string when the path names anything else or nothing.
    static QString canonicalPath(QString const& path);
    // Whether a canonical path lies in or below a canonical folder.
    static bool isInside(QString const& canonicalPath, QString const& canonicalFolder);
};
