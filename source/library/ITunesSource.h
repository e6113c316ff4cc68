#pragma once

#include "ITunesSourceDb.h"
#include "LibrarySource.h"

#include <QDateTime>
#include <QTimer>
#include <QVariantList>

class ITMLImport;

// The library source of the computer's iTunes library: its database and the
// import of the library file, whose tracks and playlists arrive here on the
// main thread one at a time. The file is imported again whenever its
// modification time changes; whether it is present decides the library's
// availability.
class ITunesSource : public LibrarySource
{
    Q_OBJECT
public:
    ITunesSource();
    ~ITunesSource() override;

    bool matchesQuery(QVariantMap query) const override;
    ITunesSourceDb* db() const override;
    void postDbInit() override;
    QVariantMap info() const override;
    QVariant importReportData() override;
    void triggerManualSync() override;
    QVariant statusReport() override;

    void doScan(bool checkOnly);

    int importTrack(QString persistentId, QVariantMap data, PreparedImage const& cover);
    void importPlaylist(QString persistentId, QVariantMap data);

    // How often the presence of the library file is checked.
    static const int AVAILABILITY_CHECK_MS = 20000;
    // Test hook: the period of the sources created from now on (0: the
    // standard period). Not a setting.
    static void setAvailabilityPeriodForTests(int ms);

private slots:
    void checkAvailability();
    void onScanFinished();
    void onScanFailed();

protected:
    void scanAutomatically() override;
    QVariantList filteredEntries() const override;

private:
    ITunesSourceDb* database;
    QTimer availabilityTimer;
    QDateTime lastScanTime;
    bool missingLogged = false;
    ITMLImport* importer = nullptr;
    QVariantList filteredTracks;
    int missingCount = 0;
    // The import begun at the last scan time failed (its file stays
    // unavailable until it changes).
    bool lastImportFailed = false;
    // Numbers the imports, so that a signal of an earlier importer that is
    // still on its way never ends a later import.
    quint64 importGeneration = 0;
};
