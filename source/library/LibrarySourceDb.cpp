/*
 * Writes the tracks of an import into the library's database and reads them back as maps for the
 * master. beginImport() opens the batch and notes the ids of the tracks present;
 * storeImportedTrack() strikes out each one it meets, then compares it or inserts a new row. What
 * is left in unseenTracks are the tracks not met so far. The statements run per track come from
 * cachedQuery(), and changedTrack() is called only after a write that succeeded.
 */
#include "LibrarySourceDb.h"

#include "AbstractSource.h"
#include "LibraryText.h"

#include <QDebug>
#include <QSqlError>

LibrarySourceDb::LibrarySourceDb(AbstractSource* source, QString type)
    : SourceDb(source)
    , type(std::move(type))
{
}

QStringList const& LibrarySourceDb::trackKeys()
{
    static const QStringList keys {"title",    "duration", "position", "performer",   "composer",
                                   "conductor", "album",    "albumArtist", "compilation", "path",
                                   "genre",    "bitrate",  "coverId"};
    return keys;
}

bool LibrarySourceDb::init(QString fileName)
{
    dropCachedQueries();
    return initWithDbImages(fileName);
}

int LibrarySourceDb::progressState() const
{
    // Importing whether or not the master's copy is current: a rescan of a
    // library in sync is reported as one too.
    if (importing)
        return 1;
    return SourceDb::progressState();
}

QPair<int, int> LibrarySourceDb::importProgress() const
{
    // importCount goes up for each track met, also for one that could not be written; the first
    // number is fixed at -1.
    return qMakePair(-1, importCount);
}

QVariantMap LibrarySourceDb::proposalData()
{
    QVariantMap map;
    map["type"] = type;
    map["name"] = LibraryText::cutValue(getDbProperty("name"));
    return map;
}

bool LibrarySourceDb::writeNewLibrary(QVariantMap const& data, QString const& path,
                                      std::function<void()> const& more)
{
    // All or nothing: a kill in between must leave no library without its
    // file or folder, its name, the properties the client gave (a share's
    // credentials) or the mark that the user has accepted it.
    const QVariantMap properties = data.value("properties").toMap();
    return writeInOneTransaction([&] {
        setDbProperty("type", type);
        setLibraryPath(path);
        setDbProperty("name", LibraryText::cutValue(data.value("name")));
        setDbProperty("filter-hidef", true);
        // A missing "manual-sync" reads as false, so automatic sync is asked for unless the client
        // says otherwise.
        source->setAutomaticSync(!data.value("manual-sync").toBool());
        if (more)
            more();
        // Handed over after the fixed properties and after `more`, so the client's entries come
        // last.
        for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
            source->setProperty(it.key(), it.value());
        storeAlreadyAccepted();
    });
}

bool LibrarySourceDb::beginImport()
{
    dropCachedQueries();
    // When no batch can be opened, the import's flag, count and unseen tracks stay as they were.
    if (!beginBatchUpdate())
        return false;
    importing = true;
    importCount = 0;
    // Sent once `importing` is set, so that a listener asking progressState() already gets 1.
    emit syncStatusChanged();
    unseenTracks = existingIds("tracks");
    return true;
}

QSet<int> LibrarySourceDb::existingIds(QString const& table)
{
    // A failed read gives the same empty set as an empty table: for unseenTracks, no track then
    // counts as unmet.
    QSet<int> ids;
    QSqlQuery query(db);
    // A table name can't be bound and goes into the statement as it is: pass fixed names only.
    query.prepare("SELECT id FROM " + table);
    if (evalQuery(query)) {
        while (query.next())
            ids.insert(query.value(0).toInt());
    } else {
        qWarning().noquote() << "failed to select existing " + table;
    }
    return ids;
}

int LibrarySourceDb::storeImportedTrack(int existing, QVariantMap data, PreparedImage const& cover,
                                        std::function<int(QVariantMap const&)> const& insert)
{
    ++importCount;
    // Tags of any length come in: what is kept, and sent on, is bounded.
    data = LibraryText::cutTrackTexts(data);
    if (existing >= 0) {
        unseenTracks.remove(existing);
        // Put into the map before the comparison, so that changed artwork alone is enough to
        // rewrite and report the track.
        data["coverId"] = addImage(cover);
        checkTrackModified(existing, data);
        return existing;
    }
    // The row goes in before its image: an insert that fails returns here and stores no artwork
    // without a track.
    const int id = insert(data);
    if (id < 0)
        return -1;
    const int image = addImage(cover);
    QSqlQuery& update = cachedQuery("UPDATE tracks SET coverId=:img WHERE id=:id");
    update.bindValue(0, image);
    update.bindValue(1, id);
    evalQuery(update);
    return id;
}

int LibrarySourceDb::insertTrackColumns(QStringList columns, QVariantList values, QVariantMap const& data)
{
    // Only the map's keys are checked; the leading columns are the caller's to vouch for. With
    // "path" given and a map of title and bitrate, the columns become path, bitrate, title, as the
    // map is sorted by key.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        // The keys become column names in the statement.
        if (!trackKeys().contains(it.key())) {
            qWarning() << (metaObject()->className() + QByteArray("::insertTrack: not a track column:")).constData()
                       << it.key();
            continue;
        }
        columns << it.key();
        values << it.value();
    }
    if (columns.isEmpty())
        return -1;
    QSqlQuery& query
        = cachedQuery("INSERT INTO tracks (" + columns.join(", ") + ") " + " VALUES (:" + columns.join(", :") + ")");
    // Bound by position, so `columns` and `values` must keep the same length and order.
    for (int i = 0; i < columns.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!evalQuery(query))
        return -1;
    const int id = query.lastInsertId().toInt();
    changedTrack(id);
    return id;
}

void LibrarySourceDb::checkTrackModified(int id, QVariantMap data)
{
    QStringList keys;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (trackKeys().contains(it.key()))
            keys << it.key();
        else
            qWarning()
                << (metaObject()->className() + QByteArray("::checkTrackModified: not a track column:")).constData()
                << it.key();
    }
    if (keys.isEmpty())
        return;
    QStringList changed;
    {
        // Sorted keys give the same text for the same set of columns, so one kept statement serves
        // track after track.
        QSqlQuery& query = cachedQuery("SELECT " + keys.join(",") + " FROM tracks WHERE id=:sid");
        query.bindValue(0, id);
        // If the row can't be read, `changed` stays empty and nothing is written.
        const bool found = evalSelect1(query);
        for (int i = 0; found && i < keys.size(); ++i) {
            if (!sameStoredValue(data.value(keys.at(i)), query.value(i)))
                changed << keys.at(i);
        }
        // Ends the read, so that no lock stays with the kept statement.
        query.finish();
    }
    if (changed.isEmpty())
        return;
    QStringList assignments;
    for (const QString& key : qAsConst(changed))
        assignments << key + "=:" + key;
    // Not a kept statement, as its text varies with what changed: for genre and title it is
    // "UPDATE tracks SET genre=:genre, title=:title WHERE id=:sid".
    QSqlQuery update(db);
    update.prepare("UPDATE tracks SET " + assignments.join(", ") + " WHERE id=:sid");
    for (const QString& key : qAsConst(changed))
        update.bindValue(":" + key, data.value(key));
    update.bindValue(":sid", id);
    if (evalQuery(update))
        changedTrack(id);
}

QVariantMap LibrarySourceDb::trackMapForMaster(int trackId, QStringList const& columns, char const* missing)
{
    // Cut again: a library stored before texts were cut may hold longer ones.
    QVariantMap map = LibraryText::cutTrackTexts(readTrackColumns(trackId, columns));
    if (map.isEmpty()) {
        qWarning() << missing << trackId;
        return map;
    }
    map["url"] = urlForTrack(trackId);
    // Taken out of the map because the id counts only within this library; a null, 0 or negative
    // one gives no "image_id".
    const int coverId = map.take("coverId").toInt();
    if (coverId > 0)
        map["image_id"] = makeMasterImageId(coverId);
    return map;
}

// The hash holds pointers, so a returned reference stays good while more statements are added, but
// not past dropCachedQueries(). A statement that failed to prepare is kept as well, so its warning
// is logged once until the next drop.
QSqlQuery& LibrarySourceDb::cachedQuery(QString const& sql)
{
    std::shared_ptr<QSqlQuery>& query = queries[sql];
    if (!query) {
        query = std::make_shared<QSqlQuery>(db);
        if (!query->prepare(sql))
            qWarning() << (metaObject()->className() + QByteArray(": cannot prepare:")).constData() << sql
                       << query->lastError().text();
    }
    return *query;
}

void LibrarySourceDb::dropCachedQueries()
{
    queries.clear();
}
