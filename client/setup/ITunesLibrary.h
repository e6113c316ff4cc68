#pragma once

#include <QString>

// Finding this computer's iTunes libraries for the music library sharing
// page. The persistent id names an iTunes library towards the desktop source.

// The absolute path of the iTunes library file in `folder` ("iTunes
// Library.xml" before "iTunes Music Library.xml"), or an empty string.
QString detectITunesLibrary(const QString& folder);

// The "Library Persistent ID" of the library file at `path` (the default
// library file when `path` is empty); empty when the file is missing,
// unreadable or malformed, or holds no id. Reads the whole file on the
// caller's thread.
QString itmlPersistentId(const QString& path);
