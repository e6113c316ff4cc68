/*
 * Writes an album to a debug stream as a labelled block, one field to a line; the source field is
 * not printed.
 */
#include "Album.h"

QDebug operator<<(QDebug debug, const Database::Album& album)
{
    // Puts the caller's stream settings back on return, as nospace() below changes them.
    QDebugStateSaver saver(debug);
    debug.nospace() << "album:\n"
                    << "  title: " << album.title << "\n"
                    << "  info: " << album.info << "\n"
                    << "  year: " << album.year << "\n"
                    << "  performer: " << album.performer << "\n"
                    << "  composer: " << album.composer << "\n"
                    << "  conductor: " << album.conductor << "\n"
                    << "  compilation: " << (album.compilation ? "true" : "false");
    return debug;
}
