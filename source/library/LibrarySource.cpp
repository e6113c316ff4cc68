/*
 * Runs the timer that rescans an importing library and builds the maps that describe it: its info,
 * the import report and the status report. Path, track count and batch failures are asked of db()
 * at each call, so no copy here can go stale. setAutomaticSync() asks mayScanAutomatically()
 * before it starts the timer.
 */
#include "LibrarySource.h"

#include "Settings.h"
#include "SourceDb.h"

LibrarySource::LibrarySource(QString type, QString reportType)
    : AbstractSource(nullptr)
    , type(std::move(type))
    , reportType(std::move(reportType))
{
    connect(&scanTimer, &QTimer::timeout, this, [this] { scanAutomatically(); });
}

QVariantMap LibrarySource::info() const
{
    QVariantMap map = AbstractSource::info();
    map["path"] = db()->libraryPath();
    map["type"] = type;
    return map;
}

QVariant LibrarySource::importReportData()
{
    QVariantMap map;
    map["uuid"] = uuid().toString();
    map["tracks"] = db()->numTracks();
    map["filtered"] = filteredEntries();
    // A member of its own, not entries of "filtered": the files of an
    // import that could not be stored are not unreadable, and a client that
    // does not know the member shows the report as before.
    const QVariantMap incomplete = incompleteImport();
    if (!incomplete.isEmpty())
        map["import-incomplete"] = incomplete;
    return map;
}

QVariantMap LibrarySource::incompleteImport() const
{
    const SourceDb* database = db();
    // With no failed batch the map is empty, and importReportData() then leaves
    // "import-incomplete" out altogether.
    if (database->lastBatchFailures() == 0)
        return {};
    return {{"disk-full", database->lastBatchDiskFull()}, {"error", database->lastBatchCause()}};
}

void LibrarySource::setAutomaticSync(bool on)
{
    db()->setManualSync(!on);
    // Takes back the mode just set: a kind that refuses automatic scans is marked manual even when
    // `on` is true.
    if (!mayScanAutomatically()) {
        db()->setManualSync(true);
        return;
    }
    if (on) {
        // The interval is read at each switch-on, so a changed setting holds from the next call
        // on.
        scanTimer.setInterval(Settings::getValue<int>(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL));
        scanTimer.start();
    } else {
        scanTimer.stop();
    }
}

bool LibrarySource::willSyncAutomatically() const
{
    return scanTimer.isActive();
}

void LibrarySource::postDeleteSource() { }

QVariant LibrarySource::statusReport()
{
    QVariantMap map = AbstractSource::statusReport().toMap();
    map["type"] = reportType;
    map["path"] = db()->libraryPath();
    return map;
}

bool LibrarySource::mayScanAutomatically() const
{
    return true;
}
