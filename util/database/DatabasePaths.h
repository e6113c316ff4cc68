#pragma once

#include <QDir>
#include <QString>

// Where the music database file and its backup live. The directory is one
// process-wide value; when none is set it comes from the database/path setting.
void setDatabaseDir(const QString& dir);
QDir databaseDir();
QString dbFilePath();
QString backupPath();
void deleteDatabase();
// The name of a clone's download beside the database file, its X's made
// unique by QTemporaryFile.
QString cloneFilePattern();
// Removes the downloads of clones that an earlier run left beside the
// database file (killed before a clone took the file's place): each is as
// large as the master's database, and nothing else ever removes it.
void removeStaleClones();
