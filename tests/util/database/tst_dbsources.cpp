/*
 * Checks how a DBase stores library sources, per-user source masks and streamed items. The tests
 * write through the DBase API and mostly check the result by querying the database file itself
 * through python(), so a row is judged by what was stored. QtTest runs init() and cleanup() around
 * each test function and each data row, which gives every run an empty database in its own
 * temporary directory. The library limit is kept in the settings instead, so it outlives a run and
 * cleanup() has to put it back.
 */
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "Playlist.h"
#include "Settings.h"
#include "TestMain.h"
#include "TitleId.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <memory>

using DbTest::WarningLog;

namespace {

const QString CONNECTION = QStringLiteral("sources-test");
const Settings::Key LIMIT_KEY = Settings::SECTION_GENERAL + Settings::MAX_ORVANE_LIBRARIES;

// The default stamp of 7 turns up again in the raw rows that idsAreReused() expects.
Database::Source source(const QString& name, const QString& uuid, int stamp = 7)
{
    Database::Source s;
    s.id = 99; // ignored by addSource
    s.name = name;
    s.uuid = uuid;
    s.stamp = stamp;
    return s;
}

// Takes its own copy of the list, so callers can compare ids without depending on the order a
// query returns them in.
QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

}

class TestDbSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Settings::initWithIni(QDir::home().filePath("settings.ini")); }
    void init();
    void cleanup();

    void idsAreReused();
    void libraryLimit_data();
    void libraryLimit();
    void deleteSource();
    void deleteRefusesIdsWithoutBit();
    void lookups();
    void streamedItems();
    void radioStations();

private:
    // The path is asked for on each call, so the query follows the latest setDatabaseDir().
    QJsonArray python(const QString& sql) { return DbTest::sqlRows(dbFilePath(), sql); }

    // Tests must change the limit through here: the flag is what makes cleanup() restore it for
    // the next run.
    void setLimit(int limit)
    {
        Settings::setValue<int>(LIMIT_KEY, limit);
        m_limitChanged = true;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DBase> m_db;
    bool m_limitChanged = false;
};

void TestDbSources::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The directory has to be set before init() opens the database, or the file would not land in
    // m_dir.
    setDatabaseDir(m_dir->path());
    m_db.reset(new DBase(CONNECTION));
    QVERIFY(m_db->init());
}

void TestDbSources::cleanup()
{
    // Back to the default value; a test that never set the limit leaves the
    // key absent, so the first one reads the built-in default.
    if (m_limitChanged)
        Settings::setValue<int>(LIMIT_KEY, 30);
    m_limitChanged = false;
    // The engine goes first: its connection must be unregistered for the check below, and the file
    // closed before m_dir deletes it.
    m_db.reset();
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    m_dir.reset();
}

void TestDbSources::idsAreReused()
{
    QCOMPARE(m_db->addSource(source("one", "u1")), 1);
    QCOMPARE(m_db->addSource(source("two", "u2")), 2);
    QCOMPARE(m_db->addSource(source("three", "u3")), 3);
    m_db->deleteSource(2);
    // Deleting source 2 frees its id, and the next source takes that gap instead of 4.
    QCOMPARE(m_db->addSource(source("four", "u4")), 2);
    // The deleted row stays with a NULL id and state 1, so rows are ordered by rowid, which still
    // shows the order of insertion.
    QCOMPARE(python("SELECT id, name, uuid, state, stamp FROM source ORDER BY rowid"),
             QJsonArray({QJsonArray{1, "one", "u1", 0, 7}, QJsonArray{QJsonValue::Null, "two", "u2", 1, 7},
                         QJsonArray{3, "three", "u3", 0, 7}, QJsonArray{2, "four", "u4", 0, 7}}));
}

void TestDbSources::libraryLimit_data()
{
    // An invalid QVariant means that the setting is left alone. A setting of 100 ends at 62
    // because each source id needs its own bit in a signed 64-bit mask.
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("limit");
    QTest::newRow("default") << QVariant() << 30;
    QTest::newRow("10") << QVariant(10) << 10;
    QTest::newRow("100 is 62") << QVariant(100) << 62;
}

void TestDbSources::libraryLimit()
{
    QFETCH(QVariant, setting);
    QFETCH(int, limit);
    if (setting.isValid())
        setLimit(setting.toInt());
    m_db->beginBatch("fill");
    // Ids are handed out without gaps in an empty table, so each one equals the loop counter.
    for (int id = 1; id <= limit; ++id)
        QCOMPARE(m_db->addSource(source("s", QString::number(id))), id);
    QVERIFY(m_db->endBatch());
    WarningLog log;
    QCOMPARE(m_db->addSource(source("one too many", "x")), -1);
    QVERIFY(log.contains("too many sources, unable to add another"));
    // Count and highest id both equal the limit, so the refused source left no row.
    QCOMPARE(python("SELECT count(*), max(id) FROM source"), QJsonArray({QJsonArray{limit, limit}}));
}

void TestDbSources::deleteSource()
{
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(m_db->addSource(source(QString("s%1").arg(i), QString("uuid-%1").arg(i))), i);
    const int user = m_db->addUser("ann");
    const int other = m_db->addUser("bob");
    m_db->setSourceFlagForUser(user, 1, true);
    m_db->setSourceFlagForUser(user, 3, true);
    m_db->setSourceFlagForUser(other, 2, true);
    // Source n is bit n of the mask: sources 1 and 3 give 2 + 8 = 10.
    QCOMPARE(m_db->sourceMaskForUser(user), qint64(10));

    m_db->deleteSource(3);

    // Deleting source 3 clears bit 3 for every user: 10 becomes 2, while the other user's 4
    // (source 2) stays.
    QCOMPARE(python("SELECT id, sourceMask FROM user ORDER BY id"),
             QJsonArray({QJsonArray{user, 2}, QJsonArray{other, 4}}));
    QVERIFY(m_db->isSourceDeleted("uuid-3"));
    QVERIFY(!m_db->isSourceDeleted("uuid-1"));
    QVERIFY(!m_db->isSourceDeleted("unknown"));
    QCOMPARE(sorted(m_db->allSources()), QList<int>({1, 2}));
    const Database::Source gone = m_db->getSource(3);
    QCOMPARE(gone.id, -1);
    QVERIFY(gone.name.isEmpty());
    // A deleted uuid answers 0, whereas one that was never added answers -1, as lookups() shows.
    QCOMPARE(m_db->sourceForSourceUUID("uuid-3"), 0);
    QCOMPARE(python("SELECT id, name, uuid, state FROM source WHERE uuid='uuid-3'"),
             QJsonArray({QJsonArray{QJsonValue::Null, "s3", "uuid-3", 1}}));
}

void TestDbSources::deleteRefusesIdsWithoutBit()
{
    setLimit(100);
    const int user = m_db->addUser("ann");
    for (int id = 1; id <= 62; ++id) {
        QCOMPARE(m_db->addSource(source("s", QString::number(id))), id);
        m_db->setSourceFlagForUser(user, id, true);
    }
    // Bits 1 to 62 are all set, which sums to 2^63 - 2, one less than the largest qint64.
    const QString full = QString::number(std::numeric_limits<qint64>::max() - 1);
    // Read as text because a JSON number may pass through a double, which can't hold a value this
    // large exactly.
    auto pythonMask = [&] { return python("SELECT CAST(sourceMask AS TEXT) FROM user").at(0).toArray().at(0).toString(); };
    QCOMPARE(pythonMask(), full);

    // Bit 0 is unused, 63 would be the sign bit, and the others are no valid shift for 64 bits. A
    // new log per id keeps an earlier warning from satisfying the check.
    for (int id : {0, -1, 63, 64, 200}) {
        WarningLog log;
        m_db->deleteSource(id);
        QVERIFY(log.contains("DBase::deleteSource: source id has no mask bit:"));
    }
    QCOMPARE(pythonMask(), full);
    QCOMPARE(python("SELECT count(*) FROM source WHERE state=1"), QJsonArray({QJsonArray{0}}));

    m_db->deleteSource(62);
    // Without bit 62, bits 1 to 61 remain: 2^62 - 2. Dropping source 1 then takes away another 2.
    QCOMPARE(pythonMask(), QString::number((qint64(1) << 62) - 2));
    m_db->deleteSource(1);
    QCOMPARE(pythonMask(), QString::number((qint64(1) << 62) - 4));
}

void TestDbSources::lookups()
{
    QCOMPARE(m_db->addSource(source("music", "2f1c-uuid", 17)), 1);
    QCOMPARE(m_db->addSource(source("disk", "9a9a-uuid")), 2);

    QCOMPARE(m_db->sourceForSourceUUID(QByteArray("9a9a-uuid")), 2);
    QCOMPARE(m_db->sourceForSourceUUID(QByteArray("2f1c-uuid")), 1);
    QCOMPARE(m_db->sourceForSourceUUID(QByteArray("none")), -1);

    // Each update touches one column of one source, so the rows below also show that the other
    // source and columns kept their values.
    m_db->renameSource(1, "renamed");
    m_db->updateSourceStamp(2, 40);
    m_db->updateSourceState(2, Database::SourceState(5));
    const Database::Source first = m_db->getSource(1);
    QCOMPARE(first.id, 1);
    QCOMPARE(first.name, QString("renamed"));
    QCOMPARE(first.uuid, QString("2f1c-uuid"));
    QCOMPARE(first.stamp, 17);
    QCOMPARE(first.state, 0);
    QCOMPARE(python("SELECT id, name, uuid, state, stamp FROM source ORDER BY id"),
             QJsonArray({QJsonArray{1, "renamed", "2f1c-uuid", 0, 17}, QJsonArray{2, "disk", "9a9a-uuid", 5, 40}}));

    // Inserted directly so that the track ids are known: 11 belongs to source 2 and 12 to source
    // 1.
    QVERIFY(m_db->databasePrivate()->runQuery(
        "INSERT INTO track (id, title, duration, streamed, source) VALUES (11, 't', 1, 0, 2), (12, 't', 1, 0, 1)"));
    Database::Playlist list;
    list.source = 2;
    list.tag = "p";
    const int playlist = m_db->addPlaylist(1, list);
    // The leftover ids show that the list calls replace the set's content rather than add to it,
    // even when nothing is found.
    QSet<int> ids{500, 501};
    m_db->listTracksForSource(2, ids);
    QCOMPARE(ids, QSet<int>({11}));
    m_db->listPlaylistsForSource(2, ids);
    QCOMPARE(ids, QSet<int>({playlist}));
    m_db->listPlaylistsForSource(1, ids);
    QVERIFY(ids.isEmpty());
}

void TestDbSources::streamedItems()
{
    const QVariantMap station{{"streamType", "RadioTime"}, {"uuid", "s123"}, {"name", "Jazz FM"},
                              {"streamData", QVariantMap{{"url", "http://x/y"}, {"bitrate", 128}}}};
    const int id = m_db->addStreamed(5, station);
    QVERIFY(id >= 1);
    QVariantMap renamed = station;
    renamed["name"] = "Other";
    // User, type and uuid identify an item. Adding it again returns the old id and leaves the
    // stored title, still "Jazz FM" below.
    QCOMPARE(m_db->addStreamed(5, renamed), id);
    // User 0 searches the items of all users; any other user finds just their own.
    QCOMPARE(m_db->findStreamed("RadioTime", "s123", 0), id);
    QCOMPARE(m_db->findStreamed("RadioTime", "s123", 5), id);
    QCOMPARE(m_db->findStreamed("RadioTime", "s123", 6), -1);
    QCOMPARE(m_db->findStreamed("RadioTimeTransient", "s123", 0), -1);

    WarningLog log;
    QCOMPARE(m_db->addStreamed(5, {{"uuid", "s9"}, {"name", "No type"}}), -1);
    QVERIFY(log.contains("addStreamed: missing streamType"));

    const int bare = m_db->addStreamed(0, {{"streamType", "RadioTimeTransient"}, {"uuid", "s7"}});
    QVERIFY(bare >= 1 && bare != id);
    // User 0, a missing name and missing stream data are each stored as NULL.
    QCOMPARE(python("SELECT id, type, user, uuid, title, typeof(json) FROM streamed ORDER BY id"),
             QJsonArray({QJsonArray{id, "RadioTime", 5, "s123", "Jazz FM", "text"},
                         QJsonArray{bare, "RadioTimeTransient", QJsonValue::Null, "s7", QJsonValue::Null, "null"}}));

    const QVariantMap info = m_db->getStreamInfo(id).toMap();
    QCOMPARE(info.value("id").toInt(), id);
    QCOMPARE(info.value("title").toString(), QString("Jazz FM"));
    QCOMPARE(info.value("type").toString(), QString("RadioTime"));
    QCOMPARE(info.value("uuid").toString(), QString("s123"));
    QCOMPARE(info.value("streamData").toMap().value("url").toString(), QString("http://x/y"));
    QCOMPARE(info.value("streamData").toMap().value("bitrate").toInt(), 128);
    const QVariantMap bareInfo = m_db->getStreamInfo(bare).toMap();
    // The key is present even without stream data, but its value is invalid.
    QVERIFY(bareInfo.contains("streamData"));
    QVERIFY(!bareInfo.value("streamData").isValid());
    QVERIFY(!m_db->getStreamInfo(999).isValid());

    // The title and stream data are replaced; the uuid is part of the item's identity and is not
    // changed.
    m_db->updateStreamed(bare, {{"name", "Named"}, {"streamData", QVariantList{1, 2}}, {"uuid", "ignored"}});
    const QJsonArray updated = python(QStringLiteral("SELECT uuid, title, json FROM streamed WHERE id=%1").arg(bare));
    QCOMPARE(updated.at(0).toArray().at(0).toString(), QString("s7"));
    QCOMPARE(updated.at(0).toArray().at(1).toString(), QString("Named"));
    QCOMPARE(QJsonDocument::fromJson(updated.at(0).toArray().at(2).toString().toUtf8()).array(), QJsonArray({1, 2}));

    // The same station for another user is a row of its own. The delete by uuid and type then
    // removes it for both users.
    QVERIFY(m_db->addStreamed(6, station) > bare);
    m_db->deleteStreamedByUuidAndType("s123", "RadioTime");
    m_db->deleteStreamed(bare);
    QCOMPARE(python("SELECT count(*) FROM streamed"), QJsonArray({QJsonArray{0}}));
}

void TestDbSources::radioStations()
{
    auto add = [&](int user, const QString& uuid, const QString& type = "RadioTime") {
        return m_db->addStreamed(user, {{"streamType", type}, {"uuid", uuid}, {"name", "n" + uuid}});
    };
    const int a = add(5, "a");
    const int b = add(6, "b");
    const int c = add(5, "c");
    // A transient item must not show up in any of the station lists below.
    add(5, "t", "RadioTimeTransient");
    const int all = add(0, "z");
    QVERIFY(a >= 1 && b > a && c > b && all > c);
    auto ids = [](const QList<DBase::TitleId>& rows) {
        QList<int> list;
        for (const DBase::TitleId& row : rows)
            list.append(row.id);
        return sorted(list);
    };
    // A user's list leaves out the station stored without a user; users 0 and -1 list everything.
    QCOMPARE(ids(m_db->getRadioStations(5, 0, 10)), QList<int>({a, c}));
    QCOMPARE(ids(m_db->getRadioStations(0, 0, 10)), QList<int>({a, b, c, all}));
    // A count of -1 means no limit.
    QCOMPARE(ids(m_db->getRadioStations(-1, 0, -1)), QList<int>({a, b, c, all}));
    // Skips one of the four stations and returns the next two.
    QCOMPARE(m_db->getRadioStations(0, 1, 2).size(), 2);
    QCOMPARE(m_db->getRadioStations(6, 0, 10).at(0).title, QString("nb"));
}

ORVANE_TEST_MAIN(TestDbSources)
#include "tst_dbsources.moc"
