#pragma once

#include <QString>

class QFile;
class QUrl;

// The private folder update downloads go to, userCachedDataPath() +
// "/updates" (mode 0700, this user's), and the new files in it.
class UpdateFolder
{
public:
    // The folder, made when missing; empty (with a warning) when it cannot
    // be made or is not a private folder of this user.
    static QString path();
    // Creates the download file of url as "<base>_<N>.<suffix>" with the
    // first N whose name is free, exclusively (a name taken in the meantime,
    // or a link in its place, moves on to the next N), and opens file on it
    // for writing. The new file's path, or empty (with a warning).
    static QString createFile(const QUrl& url, QFile* file);
};
