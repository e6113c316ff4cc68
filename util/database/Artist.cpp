/*
 * Compares artists by name alone, with != derived from == so that the two cannot disagree, and
 * prints one for debugging.
 */
#include "Artist.h"

namespace Database {

bool operator==(const Artist& a, const Artist& b)
{
    return a.name == b.name;
}

bool operator!=(const Artist& a, const Artist& b)
{
    return !(a == b);
}

}

QDebug operator<<(QDebug debug, const Database::Artist& artist)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "artist: name: " << artist.name;
    return debug;
}
