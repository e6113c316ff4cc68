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
