#include "DatabasePaths.h"

#include "Application.h"
#include "Settings.h"

#include <QDebug>
#include <QFile>

namespace {

QString& databaseDirectory()
{
    static QString directory;
    return directory;
}

}

void setDatabaseDir(const QString& dir)
{
    databaseDirectory() = dir;
}

QDir databaseDir()
{
    QString& directory = databaseDirectory();
    if (directory.isEmpty())
        directory = Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::PATH);
    const QDir dir(directory);
    if (dir == QDir(QString()))
        return Application::directory();
    return dir;
}

QString dbFilePath()
{
    return databaseDir().absoluteFilePath(
        Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::DB_NAME));
}

QString backupPath()
{
    return databaseDir().absoluteFilePath(
        Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::BACKUP_NAME));
}

void deleteDatabase()
{
    const QString path = dbFilePath();
    if (!QFile::remove(path))
        qWarning() << "FAILED to remove database at " << path;
    const QString backup = backupPath();
    if (!QFile::remove(backup))
        qWarning() << "FAILED to remove backup databbase at " << backup;
}
