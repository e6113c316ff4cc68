#include "LibraryGeneration.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <atomic>
#include <sqlite3.h>

namespace {

std::atomic<quint64>& libraryGenerationCount()
{
    static std::atomic<quint64> count {1};
    return count;
}

std::atomic<bool>& libraryGenerationUnwatched()
{
    static std::atomic<bool> unwatched {false};
    return unwatched;
}

// Called by SQLite as a transaction commits, before it is done: a reader
// that sees the new count treats what it knew as stale, which is never wrong.
int libraryGenerationOnCommit(void*)
{
    LibraryGeneration::advance();
    return 0; // go on with the commit
}

}

quint64 LibraryGeneration::current()
{
    if (libraryGenerationUnwatched().load(std::memory_order_acquire))
        return 0;
    return libraryGenerationCount().load(std::memory_order_acquire);
}

void LibraryGeneration::advance()
{
    libraryGenerationCount().fetch_add(1, std::memory_order_acq_rel);
}

bool LibraryGeneration::watchCommits(QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    sqlite3* sqlite = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite = *static_cast<sqlite3* const*>(handle.data());
    if (!sqlite) {
        libraryGenerationUnwatched().store(true, std::memory_order_release);
        return false;
    }
    sqlite3_commit_hook(sqlite, &libraryGenerationOnCommit, nullptr);
    return true;
}
