#pragma once

#include <QtGlobal>

class QSqlDatabase;

// A count that moves on whenever what the libraries hold may have changed:
// at every commit on a library database's read-write connection, and when
// a library is added or removed. What was read from the libraries while the
// count stood at one value still holds as long as it stays there. Moved on
// in the main thread; read in any thread.
class LibraryGeneration
{
public:
    // Never 0, unless a library's commits could not be watched: then 0,
    // and nothing read from the libraries may be kept.
    static quint64 current();
    static void advance();
    // Moves the count on at every commit of this connection (an SQLite one).
    // False, and the count 0 from then on, when that can't be done.
    static bool watchCommits(QSqlDatabase& connection);
};
