#include "ITunesSource.h"

#include "ITunesSourceDb.h"
#include "Settings.h"

ITunesSource::ITunesSource()
    : AbstractSource(nullptr)
    , database(new ITunesSourceDb(this))
{
}

ITunesSource::~ITunesSource() = default;

bool ITunesSource::matchesQuery(QVariantMap query) const
{
    return query.value("type") == QVariant("itunes")
        && query.value("persistentId") == QVariant(database->libraryId());
}

ITunesSourceDb* ITunesSource::db() const
{
    return database;
}

void ITunesSource::postDbInit()
{
    if (!database->isManualSync())
        setAutomaticSync(true);
}

void ITunesSource::triggerManualSync()
{
    // Imports are started by the library's scan, which comes with the
    // scheduling of this source.
}

void ITunesSource::setAutomaticSync(bool on)
{
    database->setManualSync(!on);
    rescanTimer.setInterval(
        Settings::getValue<int>(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL));
    if (on)
        rescanTimer.start();
    else
        rescanTimer.stop();
}

bool ITunesSource::willSyncAutomatically() const
{
    return rescanTimer.isActive();
}

void ITunesSource::postDeleteSource() { }

int ITunesSource::importTrack(QString persistentId, QVariantMap data, QByteArray cover)
{
    return database->importTrack(persistentId, data, cover);
}

void ITunesSource::importPlaylist(QString persistentId, QVariantMap data)
{
    database->importPlaylist(persistentId, data);
}
