/*
 * Builds the paths of the database and its backup, deletes both, and names and clears clone
 * downloads. The paths start from databaseDir(), which reads the setting once and then keeps it,
 * so a later change of the setting has no effect while a directory is held.
 */
#include "DatabasePaths.h"

#include "Application.h"
#include "Settings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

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
    // QDir takes an empty path as the current directory, so both a missing setting and "." lead to
    // the application's directory.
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

namespace {

// Shared by pattern and clean-up: for music.db a download is named music.db.clone- plus six
// characters.
const QString CLONE_SUFFIX = QStringLiteral(".clone-");

}

QString cloneFilePattern()
{
    return dbFilePath() + CLONE_SUFFIX + QStringLiteral("XXXXXX");
}

// Call it only while no clone is downloading, as a running download matches the prefix too.
void removeStaleClones()
{
    const QDir dir = databaseDir();
    // Compared as text, not as a name filter: the database's name may hold
    // the filter's wildcards.
    const QString prefix = QFileInfo(dbFilePath()).fileName() + CLONE_SUFFIX;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QString path = dir.absoluteFilePath(name);
        if (QFile::remove(path))
            qWarning() << "removed a clone file left from before:" << path;
        else
            qWarning() << "could not remove a clone file left from before:" << path;
    }
}
