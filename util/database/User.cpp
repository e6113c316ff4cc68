/*
 * Writes a user to a debug stream as labelled lines; the saver restores the caller's spacing and
 * formatting afterwards.
 */
#include "User.h"

QDebug operator<<(QDebug debug, const Database::User& user)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "user:\n"
                    << "name: " << user.name << "\n"
                    << "last room: " << user.lastRoom << "\n"
                    << "playlists: " << user.playlists << "\n"
                    << "data: " << user.data;
    return debug;
}
