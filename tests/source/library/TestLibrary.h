/*
 * Gives tests a small library kind that works on a real SQLite file, with the sync side reduced to
 * stubs. Constructing a source also constructs its database object, but no file is opened until
 * init or createWithData runs, and createWithData itself goes through init. After that, the
 * writing helpers change rows through db and report each change to the base class, while the
 * lookups by id read through roDb.
 */
#pragma once

#include "AbstractSource.h"
#include "ImageStoreBase.h"
#include "SourceDb.h"

#include <QSqlQuery>

class TestSource;

// A library database as the library kinds build one: tracks with a title,
// a url and a cover, new files named "test_<n>.sourcedb".
class TestSourceDb : public SourceDb
{
    Q_OBJECT
public:
    explicit TestSourceDb(TestSource* source, QString extraColumns = "url VARCHAR,coverId INTEGER");

    bool createWithData(QVariantMap data) override
    {
        QString file;
        // Tries numbers upwards until one is accepted: if test_1.sourcedb is refused and
        // test_2.sourcedb is not, file becomes the latter and the loop ends because it is no
        // longer empty.
        for (int n = 1; file.isEmpty(); ++n) {
            if (checkCandidateDbName(QString("test_%1.sourcedb").arg(n)))
                file = QString("test_%1.sourcedb").arg(n);
        }
        // Must come before the transaction, which needs an open database to write to.
        if (!init(file))
            return false;
        // As the library kinds do: the new library whole in one transaction.
        const QVariantMap properties = data.value("properties").toMap();
        return writeInOneTransaction([&] {
            setDbProperty("type", "test");
            setDbProperty("name", data.value("name"));
            setLibraryPath(data.value("path").toString());
            setManualSync(data.value("manual-sync").toBool());
            // These go through the source's setProperty, not straight into the database as the
            // values above do.
            for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
                getSource()->setProperty(it.key(), it.value());
            storeAlreadyAccepted();
        });
    }
    bool init(QString fileName) override
    {
        // The base class opens the file first; on failure neither the artwork store nor postInit
        // is reached.
        if (!SourceDb::init(fileName))
            return false;
        // The artwork store needs the tracks' coverId column.
        if (m_extraColumns.contains("coverId"))
            attachImageStore(storeType);
        postInit();
        return true;
    }
    QByteArray filePathForTrack(int trackId) const override
    {
        QSqlQuery query(roDb);
        query.prepare("SELECT url FROM tracks WHERE id=:id");
        query.bindValue(":id", trackId);
        // An unknown id and a failed query both give an empty array.
        return query.exec() && query.next() ? query.value(0).toString().toUtf8() : QByteArray();
    }
    QString extraTrackColumnsSQL() override { return m_extraColumns; }
    QVariantMap buildTrackAsMap(int trackId) override
    {
        return readTrackColumns(trackId, {"title", "url"});
    }
    QVariantMap buildPlaylistAsMap(int playlistId) override
    {
        QSqlQuery query(roDb);
        query.prepare("SELECT name, tag FROM playlists WHERE id=:id");
        query.bindValue(":id", playlistId);
        if (!query.exec() || !query.next())
            return {};
        return {{"name", query.value(0)}, {"tag", query.value(1)}};
    }
    QVariantMap proposalData() override { return {{"name", humanName()}, {"type", "test"}}; }

    // Writes as an import does: the row, then the change.
    int addTrack(const QString& title, const QString& url = "file:///t.mp3")
    {
        QSqlQuery query(db);
        query.prepare("INSERT INTO tracks (title, url) VALUES (:t, :u)");
        query.bindValue(":t", title);
        query.bindValue(":u", url);
        if (!evalQuery(query))
            return -1;
        // Taken from the same query that inserted the row, since the change must be reported under
        // the new id. A failed insert has already returned -1 and reports nothing.
        const int id = query.lastInsertId().toInt();
        changedTrack(id);
        return id;
    }
    int addPlaylist(const QString& name, const QString& tag)
    {
        QSqlQuery query(db);
        query.prepare("INSERT INTO playlists (name, tag) VALUES (:n, :t)");
        query.bindValue(":n", name);
        query.bindValue(":t", tag);
        if (!evalQuery(query))
            return -1;
        const int id = query.lastInsertId().toInt();
        changedPlaylist(id);
        return id;
    }
    // True means that the statement ran, not that a row matched: an UPDATE that finds no such id
    // is no error in SQL.
    bool updateTitle(int trackId, const QString& title)
    {
        QSqlQuery query(db);
        query.prepare("UPDATE tracks SET title=:t WHERE id=:id");
        query.bindValue(":t", title);
        query.bindValue(":id", trackId);
        if (!evalQuery(query))
            return false;
        changedTrack(trackId);
        return true;
    }
    // SQLite counts the changed rows per connection since it was opened, so this asks db, the one
    // that writes. Compare two calls to see whether something wrote in between; -1 means the query
    // failed.
    int totalChanges()
    {
        QSqlQuery query(db);
        return query.exec("SELECT total_changes()") && query.next() ? query.value(0).toInt() : -1;
    }
    void setMasterSourceIdForTest(int id) { masterSourceId = id; }
    // Read once during init, so a test that wants another store must set it before then.
    QString storeType = "DB";
    bool isInitialised() const { return initialised; }

private:
    QString m_extraColumns;
};

class TestSource : public AbstractSource
{
    Q_OBJECT
public:
    explicit TestSource(QString extraColumns = "url VARCHAR,coverId INTEGER")
        : m_db(new TestSourceDb(this, extraColumns))
    {
    }
    bool matchesQuery(QVariantMap query) const override
    {
        return query.value("path") == m_db->libraryPath();
    }
    SourceDb* db() const override { return m_db; }
    TestSourceDb* testDb() const { return m_db; }
    void postDbInit() override { ++postDbInitCalls; }
    void triggerManualSync() override { }
    void setAutomaticSync(bool on) override { automatic = on; }
    bool willSyncAutomatically() const override { return automatic; }
    void postDeleteSource() override { }

    int postDbInitCalls = 0;
    // Held in memory only, so each new source starts with true.
    bool automatic = true;

private:
    TestSourceDb* m_db;
};

// Defined down here because passing the source to SourceDb needs the full TestSource type, which
// is only declared above. It is inline so that several files can include this header.
inline TestSourceDb::TestSourceDb(TestSource* source, QString extraColumns)
    : SourceDb(source)
    , m_extraColumns(extraColumns)
{
}
