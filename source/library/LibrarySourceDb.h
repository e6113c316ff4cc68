#pragma once

#include "SourceDb.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <functional>
#include <memory>

// The database of a library kind whose tracks arrive by import (a scan of a
// folder, a read of a library file): the new library's file and properties,
// one import as one batch with its progress and the tracks it has not met
// yet, the track writes of an import (only what really changed is written
// and reported to the master) and the maps of its tracks for the master.
class LibrarySourceDb : public SourceDb
{
    Q_OBJECT
public:
    // `type` is the kind's "type" property.
    LibrarySourceDb(AbstractSource* source, QString type);

    bool init(QString fileName) override;
    int progressState() const override;
    QPair<int, int> importProgress() const override;
    QVariantMap proposalData() override;

    void checkTrackModified(int id, QVariantMap data);
    virtual QString urlForTrack(int trackId) = 0;

    bool isImporting() const { return importing; }
    bool isInitialised() const { return initialised; }
    // The track columns an import writes; no other name reaches a statement.
    static QStringList const& trackKeys();

protected:
    // Writes a new library's properties in one transaction: its type, file
    // or folder, name, "filter-hidef" and sync mode ("manual-sync"), what
    // `more` writes, the entries of data["properties"] and the accepted
    // mark (setAlreadyAccepted() before).
    bool writeNewLibrary(QVariantMap const& data, QString const& path, std::function<void()> const& more = {});
    // Opens the import's batch; every track present is unseen until the
    // import meets it. The kept statements are dropped when an import
    // begins, ends or is aborted.
    bool beginImport();
    // The ids of every row of a table.
    QSet<int> existingIds(QString const& table);
    // Stores a track the import met, its texts cut (LibraryText): `existing`
    // is its row (-1 when new, then written by `insert` from the map as
    // stored), `cover` its artwork. The track's id, -1 when it could not be
    // written.
    int storeImportedTrack(int existing, QVariantMap data, PreparedImage const& cover,
                           std::function<int(QVariantMap const&)> const& insert);
    // Inserts the track's columns (the leading ones given, then the import's
    // keys among `data`) and reports it.
    int insertTrackColumns(QStringList columns, QVariantList values, QVariantMap const& data);
    // The map of a track for the master: its columns, the url and its
    // artwork's image id; empty, after `missing` and the id are logged, when
    // the track can't be read.
    QVariantMap trackMapForMaster(int trackId, QStringList const& columns, char const* missing);
    // Whether a value read back from the file is the one the import has.
    virtual bool sameStoredValue(QVariant const& mine, QVariant const& stored) const = 0;
    // A statement on the read-write connection, prepared on first use and
    // kept until the import ends: preparing each one anew per track cost
    // more than running it.
    QSqlQuery& cachedQuery(QString const& sql);
    virtual void dropCachedQueries();

    bool importing = false;
    int importCount = 0;
    QSet<int> unseenTracks;

private:
    QString type;
    QHash<QString, std::shared_ptr<QSqlQuery>> queries;
};
