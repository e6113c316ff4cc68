/*
 * A minimal library for benches to fill by hand: addTrack puts a file path in, filePathForTrack
 * and buildTrackAsMap read it back by id. BenchSource makes its database object at construction,
 * but the file is opened by init, which has to succeed before tracks are added or looked up;
 * postDbInit then marks the database available. Syncing and deleting are empty.
 */
#pragma once

#include "AbstractSource.h"
#include "ImageStoreBase.h"
#include "SourceDb.h"

#include <QSqlQuery>

#include <memory>

class BenchSource;

// A bench-only kind of library: tracks whose "url" column is the file's
// path, artwork in the database's image store.
class BenchSourceDb : public SourceDb
{
    Q_OBJECT
public:
    explicit BenchSourceDb(AbstractSource* source)
        : SourceDb(source)
    {
    }
    bool createWithData(QVariantMap) override { return false; }
    bool init(QString fileName) override
    {
        if (!SourceDb::init(fileName))
            return false;
        // Reached only when the base class has opened the file; a failed open returns before the
        // store is attached or postInit runs.
        attachImageStore("DB");
        postInit();
        return true;
    }
    QByteArray filePathForTrack(int trackId) const override
    {
        // Prepared once, as the libraries' own lookups are.
        if (!pathQuery) {
            pathQuery.reset(new QSqlQuery(roDb));
            pathQuery->prepare("SELECT url FROM tracks WHERE id=:id");
        }
        QSqlQuery& query = *pathQuery;
        query.bindValue(":id", trackId);
        const QByteArray path
            = query.exec() && query.next() ? query.value(0).toString().toUtf8() : QByteArray();
        // Ends the read, so that the kept statement holds no cursor or lock between lookups.
        query.finish();
        return path;
    }
    // Mutable because the const lookup creates it on its first call.
    mutable std::unique_ptr<QSqlQuery> pathQuery;
    QString extraTrackColumnsSQL() override { return "url VARCHAR,coverId INTEGER"; }
    QVariantMap buildTrackAsMap(int trackId) override
    {
        return readTrackColumns(trackId, {"title", "url"});
    }
    QVariantMap proposalData() override { return {{"name", humanName()}, {"type", "bench"}}; }
    int addTrack(const QString& path)
    {
        QSqlQuery query(db);
        query.prepare("INSERT INTO tracks (title, url) VALUES (:t, :u)");
        query.bindValue(":t", path);
        query.bindValue(":u", path);
        // The new row's id, or -1 when the insert fails.
        return evalQuery(query) ? query.lastInsertId().toInt() : -1;
    }
};

class BenchSource : public AbstractSource
{
    Q_OBJECT
public:
    BenchSource()
        : m_db(new BenchSourceDb(this))
    {
    }
    bool matchesQuery(QVariantMap) const override { return false; }
    SourceDb* db() const override { return m_db; }
    BenchSourceDb* benchDb() const { return m_db; }
    void postDbInit() override { m_db->setAvailable(true); }
    void triggerManualSync() override { }
    void setAutomaticSync(bool) override { }
    bool willSyncAutomatically() const override { return false; }
    void postDeleteSource() override { }

private:
    BenchSourceDb* m_db;
};
