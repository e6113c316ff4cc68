#include "BuildPaths.h"
#include "TestMain.h"

#include "Application.h"
#include "Settings.h"
#include "StatusReport.h"
#include "TestLibrary.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

// Qt's warnings that a connection was removed while in use, or replaced by
// one of the same name, are faults of ours wherever they come from.
QtMessageHandler previousHandler = nullptr;
QStringList badMessages;

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains("still in use") || text.contains("duplicate connection name"))
        badMessages << text;
    previousHandler(type, context, text);
}

QString sqlite3(const QString& file, const QString& command)
{
    return QString::fromUtf8(OrvaneTest::run("sqlite3", {file, command}).out).trimmed();
}

}

class TestSourceDb_ : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& file) const { return m_dir->filePath(file); }
    std::unique_ptr<TestSource> open(const QString& file, bool expectOk = true)
    {
        auto source = std::make_unique<TestSource>();
        const bool ok = source->testDb()->init(file);
        if (ok != expectOk)
            return nullptr;
        return source;
    }
    QString peer(const QStringList& arguments)
    {
        return QString::fromUtf8(
            OrvaneTest::runPython("source/library/sqlite_peer.py", arguments).out)
            .trimmed();
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        previousHandler = qInstallMessageHandler(watchMessages);
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
        badMessages.clear();
    }
    void cleanup() { QVERIFY2(badMessages.isEmpty(), qPrintable(badMessages.join('\n'))); }

    void schemaOfNewFile()
    {
        auto source = std::make_unique<TestSource>(QString());
        QVERIFY(source->testDb()->init("schema.sourcedb"));
        QCOMPARE(sqlite3(path("schema.sourcedb"), ".schema"),
                 QString("CREATE TABLE properties (key VARCHAR UNIQUE PRIMARY KEY,value VARCHAR);\n"
                         "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT,title "
                         "VARCHAR,duration INTEGER,performer VARCHAR,composer VARCHAR,conductor "
                         "VARCHAR,position INTEGER);\n"
                         "CREATE TABLE sqlite_sequence(name,seq);\n"
                         "CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT,name "
                         "VARCHAR,tag VARCHAR);"));
        // Owner-only: the file may hold a share's password.
        QCOMPARE(int(QFile::permissions(path("schema.sourcedb"))) & 0x0077, 0);
    }

    void freshAndReopened()
    {
        QUuid uuid;
        {
            auto source = open("lib.sourcedb");
            QVERIFY(source);
            TestSourceDb* db = source->testDb();
            QVERIFY(!db->getUuid().isNull());
            QCOMPARE(db->getStamp(), 0);
            QCOMPARE(db->isManualSync(), false);
            QCOMPARE(db->numTracks(), 0);
            QCOMPARE(source->postDbInitCalls, 1);
            QVERIFY(db->isInitialised());
            uuid = db->getUuid();
            QCOMPARE(db->getDbProperty("uuid").toString(), uuid.toString());
            db->addTrack("one");
            db->addTrack("two");
            QCOMPARE(db->getStamp(), 2);
            db->setManualSync(true);
        }
        auto source = open("lib.sourcedb");
        QVERIFY(source);
        QCOMPARE(source->testDb()->getUuid(), uuid);
        QCOMPARE(source->testDb()->getStamp(), 2);
        QCOMPARE(source->testDb()->isManualSync(), true);
        QCOMPARE(source->testDb()->numTracks(), 2);
    }

    void initRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zero-length file: a new library") << QByteArray() << true;
        QTest::newRow("cut header") << QByteArray("SQLite format 3\0\x10\0\x01\x01", 21) << false;
        QByteArray noise(8192, '\0');
        QRandomGenerator generator(7);
        for (char& c : noise)
            c = char(generator.bounded(256));
        QTest::newRow("random bytes") << noise << false;
    }
    void initRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QFile file(path("given.sourcedb"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a library database"));
        auto source = std::make_unique<TestSource>();
        QCOMPARE(source->testDb()->init("given.sourcedb"), accepted);
        QCOMPARE(source->testDb()->isInitialised(), accepted);
        if (!accepted) {
            // What was there is left as it was.
            QFile again(path("given.sourcedb"));
            QVERIFY(again.open(QIODevice::ReadOnly));
            QCOMPARE(again.readAll(), content);
        }
    }

    void initTwiceAndSameFile()
    {
        auto first = open("lib.sourcedb");
        QVERIFY(first);
        QTest::ignoreMessage(QtWarningMsg, "duplicate init for: \"lib.sourcedb\"");
        QVERIFY(!first->testDb()->init("lib.sourcedb"));
        auto second = std::make_unique<TestSource>();
        QTest::ignoreMessage(QtWarningMsg,
                             "SourceDb::init: database already open: \"lib.sourcedb\"");
        QVERIFY(!second->testDb()->init("lib.sourcedb"));
        second.reset();
        // The first still works.
        QVERIFY(first->testDb()->addTrack("still here") > 0);
        QCOMPARE(first->testDb()->numTracks(), 1);
    }

    void emptyDatabasePath()
    {
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, QString());
        QCOMPARE(SourceDb::databaseDir(), Application::directory());
        QCOMPARE(SourceDb::databasePath("x.sourcedb"),
                 Application::directory().absoluteFilePath("x.sourcedb"));
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
        QCOMPARE(SourceDb::databasePath("x.sourcedb"), path("x.sourcedb"));
        QVERIFY(SourceDb::checkCandidateDbName("x.sourcedb"));
        auto source = open("x.sourcedb");
        QVERIFY(!SourceDb::checkCandidateDbName("x.sourcedb"));
    }

    void propertyWrites()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        db->setDbProperty("name", "Music");
        db->setDbProperty("stamp-like", 5);
        const int before = db->totalChanges();
        db->setDbProperty("name", "Music");
        db->setDbProperty("stamp-like", 5);
        QCOMPARE(db->totalChanges(), before);
        db->setDbProperty("name", "Other");
        QCOMPARE(db->totalChanges(), before + 1);
        QCOMPARE(db->humanName(), QString("Other"));
        QVERIFY(!db->getDbProperty("absent").isValid());
    }

    void readTrackColumns_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QString>("warning");
        QTest::newRow("null columns left out")
            << QStringList {"title", "composer", "url"} << true
            << QVariantMap {{"title", "Song"}, {"url", "file:///s.mp3"}} << QString();
        QTest::newRow("missing track") << QStringList {"title"} << false << QVariantMap()
                                       << QString("returned no rows");
        QTest::newRow("unknown column")
            << QStringList {"title", "nosuch"} << true << QVariantMap()
            << QString("not a column of tracks: \"nosuch\"");
        QTest::newRow("statement in a name")
            << QStringList {"title FROM tracks; DROP TABLE tracks; --"} << true << QVariantMap()
            << QString("not a column of tracks");
        QTest::newRow("no columns") << QStringList() << true << QVariantMap()
                                    << QString("no columns");
    }
    void readTrackColumns()
    {
        QFETCH(QStringList, columns);
        QFETCH(bool, existing);
        QFETCH(QVariantMap, expected);
        QFETCH(QString, warning);
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        const int id = db->addTrack("Song", "file:///s.mp3");
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        QCOMPARE(db->readTrackColumns(existing ? id : id + 100, columns), expected);
        QCOMPARE(db->numTracks(), 1);
    }

    void deletions()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        const int track = db->addTrack("a");
        const int playlist = db->addPlaylist("P", "tag1");
        const int stamp = db->getStamp();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("returned no rows"));
        QTest::ignoreMessage(QtWarningMsg, "playlist deletion failed");
        db->deletePlaylist(playlist + 10);
        QCOMPARE(db->getStamp(), stamp);
        db->deletePlaylist(playlist);
        db->deleteTrack(track);
        QCOMPARE(db->getStamp(), stamp + 2);
        QCOMPARE(db->numTracks(), 0);
        QCOMPARE(peer({"count", path("lib.sourcedb"), "playlists"}), QString("0"));
    }

    void batchRefusals()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        QTest::ignoreMessage(QtWarningMsg, "SourceDb::endBatchUpdate: not in batch update!");
        QVERIFY(!db->endBatchUpdate());
        QTest::ignoreMessage(QtWarningMsg, "SourceDb::abortBatchUpdate: not in batch update!");
        db->abortBatchUpdate();
        QVERIFY(db->beginBatchUpdate());
        QTest::ignoreMessage(QtWarningMsg, "duplicate beginBatchUpdate, ignoring");
        QVERIFY(!db->beginBatchUpdate());
        db->addTrack("in batch");
        QCOMPARE(db->getStamp(), 0);
        QVERIFY(db->endBatchUpdate());
        QVERIFY(!db->isInBatch());
        QCOMPARE(peer({"count", path("lib.sourcedb"), "tracks"}), QString("1"));

        // A transaction that can't begin is no batch.
        QVERIFY(db->runQuery("BEGIN"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("query failed|query text"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("query text"));
        QVERIFY(!db->beginBatchUpdate());
        QVERIFY(!db->isInBatch());
        QVERIFY(db->runQuery("ROLLBACK"));
    }

    void batchesSeenFromAnotherProcess()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        const QString file = path("lib.sourcedb");
        db->addTrack("before");

        QVERIFY(db->beginBatchUpdate());
        db->addTrack("one");
        // A read on the read-only connection between the writes...
        QCOMPARE(db->numTracks(), 1);
        db->addTrack("two");
        QCOMPARE(peer({"count", file, "tracks"}), QString("1"));
        // ...does not keep the commit from going through.
        QVERIFY(db->endBatchUpdate());
        QCOMPARE(peer({"count", file, "tracks"}), QString("3"));
        QCOMPARE(db->numTracks(), 3);

        QVERIFY(db->beginBatchUpdate());
        db->addTrack("three");
        db->deleteTrack(1);
        QTest::ignoreMessage(QtWarningMsg, "aborting batch update");
        db->abortBatchUpdate();
        QCOMPARE(peer({"count", file, "tracks"}), QString("3"));
        QCOMPARE(db->readTrackColumns(1, {"title"}).value("title").toString(), QString("before"));
    }

    void commitBlockedByAReader()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        db->addTrack("before");
        QByteArray line;
        std::unique_ptr<QProcess> reader(OrvaneTest::startPython(
            "source/library/sqlite_peer.py", {"hold", path("lib.sourcedb")}, &line, 20000));
        QCOMPARE(line, QByteArray("holding"));

        QVERIFY(db->beginBatchUpdate());
        db->addTrack("blocked");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("query failed|query text"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("query text"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("commit failed, rolling back"));
        QVERIFY(!db->endBatchUpdate());
        QVERIFY(!db->isInBatch());
        reader->write("\n");
        QCOMPARE(OrvaneTest::readLine(reader.get(), 20000), QByteArray("released"));
        reader->waitForFinished(20000);
        QCOMPARE(peer({"count", path("lib.sourcedb"), "tracks"}), QString("1"));
        QCOMPARE(db->numTracks(), 1);
        // The connection is usable again.
        QVERIFY(db->beginBatchUpdate());
        db->addTrack("after");
        QVERIFY(db->endBatchUpdate());
        QCOMPARE(db->numTracks(), 2);
    }

    void peekProperties_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("library without type") << "library" << QVariantMap {{"name", "Lib"}};
        QTest::newRow("missing file") << "missing" << QVariantMap();
        QTest::newRow("not SQLite") << "noise" << QVariantMap();
    }
    void peekProperties()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, expected);
        QUuid uuid;
        if (kind == "library") {
            auto source = open("peek.sourcedb");
            source->testDb()->setDbProperty("name", "Lib");
            uuid = source->testDb()->getUuid();
            expected["uuid"] = uuid.toString();
        } else if (kind == "noise") {
            QFile file(path("peek.sourcedb"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'z'));
        } else {
            QTest::ignoreMessage(QtWarningMsg, "peekProperties: no such database: \"peek.sourcedb\"");
        }
        QCOMPARE(SourceDb::peekProperties("peek.sourcedb", {"uuid", "type", "name"}), expected);
    }

    void sourceBase()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        db->setDbProperty("name", "My Music");
        db->addTrack("a");

        QVariantMap info = source->info();
        QCOMPARE(info.value("uuid").toString(), db->getUuid().toString());
        QCOMPARE(info.value("name").toString(), QString("My Music"));
        QCOMPARE(info.value("numTracks").toInt(), 1);
        QVERIFY(info.contains("filter-hidef"));
        QVERIFY(info.value("filter-hidef").isNull());
        QCOMPARE(info.value("manual-sync").toBool(), false);
        source->automatic = false;
        QCOMPARE(source->info().value("manual-sync").toBool(), true);

        source->setProperty("filter-hidef", true);
        QCOMPARE(source->info().value("filter-hidef").toBool(), true);
        source->setProperty("path", "/music");
        QCOMPARE(db->getDbProperty("path").toString(), QString("/music"));
        QTest::ignoreMessage(QtWarningMsg,
                             "\"My Music\" AbstractSource::setProperty: un-handled key \"Path\"");
        source->setProperty("Path", "/elsewhere");
        QCOMPARE(db->getDbProperty("path").toString(), QString("/music"));

        const QVariantMap report = source->statusReport().toMap();
        QCOMPARE(report,
                 (QVariantMap {{"label", "Library"}, {"uuid", db->getUuid().toString()},
                               {"name", "My Music"}, {"num-tracks", 1}, {"master-id", -1},
                               {"db-name", "lib.sourcedb"}, {"available", false}}));
        // Every source is an item of the node's status report.
        QVERIFY(StatusReport::generateReport().contains("lib.sourcedb"));

        QVERIFY(!source->importReportData().isValid());
        source->rename("Renamed");
        QCOMPARE(source->name(), QString("Renamed"));
        QCOMPARE(source->dataForImage(1, 64), source->dataForImage(1, 0));
        QVERIFY(source->dataForImage(1, 0).isEmpty());
        QCOMPARE(db->addImage(QByteArray("bytes")), -1);
    }

    void makeMasterImageId()
    {
        auto source = open("lib.sourcedb");
        TestSourceDb* db = source->testDb();
        QTest::ignoreMessage(QtWarningMsg, "called makeMasterImageId while not connected!");
        QVERIFY(db->makeMasterImageId(17).isNull());
        db->setMasterSourceIdForTest(3);
        QCOMPARE(db->makeMasterImageId(17), QString("3/17"));
        QCOMPARE(source->masterSourceId(), 3);
    }

    void crash()
    {
        QProcess writer;
        writer.start(OrvaneTest::buildPath("CRASH_WRITER"), {m_dir->path()});
        QVERIFY(writer.waitForStarted());
        const QList<QByteArray> committed
            = OrvaneTest::readLine(&writer, 60000).split(' ');
        QCOMPARE(committed.value(0), QByteArray("committed"));
        const QString file = path("crash.sourcedb");
        QVERIFY(QFile::copy(file, path("copy.sourcedb")));
        writer.write("go\n");
        QCOMPARE(OrvaneTest::readLine(&writer, 120000), QByteArray("writing"));
        writer.kill();
        QVERIFY(writer.waitForFinished(20000));
        QVERIFY(QFile::exists(file + "-journal"));

        const QVariantMap peeked = SourceDb::peekProperties("crash.sourcedb", {"uuid", "type"});
        QCOMPARE(peeked.value("uuid").toString(), QString::fromUtf8(committed.value(1)));
        QCOMPARE(peeked.value("type").toString(), QString("test"));
        QCOMPARE(sqlite3(file, "PRAGMA integrity_check"), QString("ok"));
        if (OrvaneTest::havePrograms({"sqldiff"})) {
            const OrvaneTest::ProcessResult diff
                = OrvaneTest::run("sqldiff", {path("copy.sourcedb"), file});
            QCOMPARE(diff.exitCode, 0);
            QCOMPARE(diff.out, QByteArray());
        }
        auto source = open("crash.sourcedb");
        QVERIFY(source);
        QCOMPARE(source->testDb()->getUuid().toString(), QString::fromUtf8(committed.value(1)));
        QCOMPARE(source->testDb()->getStamp(), committed.value(2).toInt());
        QCOMPARE(source->testDb()->numTracks(), 1000);
    }
};

ORVANE_TEST_MAIN(TestSourceDb_)
#include "tst_sourcedb.moc"
