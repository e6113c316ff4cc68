/*
 * Compares playlists and prints them for debugging; the list's operator prints each entry through
 * the single one.
 */
#include "Playlist.h"

namespace Database {

bool operator==(const Playlist& a, const Playlist& b)
{
    return a.name == b.name && a.source == b.source;
}

bool operator!=(const Playlist& a, const Playlist& b)
{
    return !(a == b);
}

}

QDebug operator<<(QDebug debug, const Database::Playlist& playlist)
{
    // Puts the caller's spacing back on return; otherwise nospace() would also apply to whatever
    // the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "playlist:\n"
                    << "name: " << playlist.name;
    return debug;
}

QDebug operator<<(QDebug debug, const QList<Database::Playlist>& playlists)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "playlists:\n";
    for (const Database::Playlist& playlist : playlists)
        debug << playlist << "\n";
    return debug;
}
