/*
 * Runs iTunes library sources against real library files in a scratch folder and checks when they
 * import, what they log and what they report. A test writes a library file, gets an open source
 * from create() and then lets the Qt event loop run, so that the source's own timers and import
 * thread do the work. ImportCounter turns the database's status signal into counts of imports
 * begun and ended, which the tests wait on; LogCapture collects the warnings meanwhile. The scan
 * and check periods are shortened once, before the first source exists. Each test must let its
 * source go before it returns, because cleanup() accepts no open database connection.
 */
#include "TestMain.h"

#include "ITunesTestSupport.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

using namespace ITunesTest;

namespace {

const QString LIBRARY_ID = "0123456789ABCDEF";
// These two periods are handed to the code under test in initTestCase(), and the waits in the
// tests are computed from them. Five availability checks fit into one rescan period (5 * 300 =
// 1500), so a change of either value shifts what those waits cover.
const int RESCAN_MS = 1500;
const int CHECK_MS = 300;
const QString MISSING = "library is (currently) missing:";

// The warnings logged while it lives.
class LogCapture
{
public:
    // Lines and previous handler are static, shared by all instances, so only one capture may live
    // at a time. A second one would be given handler itself as the previous handler, which would
    // then call itself without end. Clearing first drops what an earlier capture left behind.
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        previous() = qInstallMessageHandler(handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

    // Returns a copy made under the lock, so that callers can walk the list while the import
    // thread goes on logging.
    QStringList all() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    // Counts matching lines, not occurrences: a line holding the text twice still adds 1.
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : all())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    // Static because Qt takes a plain function pointer, which is also why the state sits in
    // function statics. It runs on whichever thread logs, hence the mutex. The lock is released
    // before the message goes on to the previous handler, so the normal test output stays
    // complete.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
    {
        // Only warnings are kept; debug, info and critical messages just pass through, so an empty
        // all() says nothing about those.
        if (type == QtWarningMsg) {
            QMutexLocker lock(&mutex());
            lines() << msg;
        }
        previous()(type, context, msg);
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

// Written beside it and renamed over it: a scan never sees half a file.
bool writeAtomically(QJsonObject layout, const QByteArray& bytes = QByteArray())
{
    // In the same folder as the library file, and so on the same file system, without which a
    // rename cannot replace the target in one step.
    const QString next = libraryFolder() + "/next.xml";
    // Null, not empty, is the test: the default argument is null and selects the layout, while
    // given bytes are written as they are and the layout is ignored.
    if (bytes.isNull()) {
        layout["xml"] = next;
        if (!writeLibrary(layout))
            return false;
    } else {
        // The file is closed at the end of this block, which flushes its buffer before the rename
        // below makes it visible.
        QFile file(next);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    // The POSIX call, because QFile::rename() refuses to overwrite an existing file, and from the
    // second version on there is one.
    return ::rename(QFile::encodeName(next).constData(),
                    QFile::encodeName(libraryFile()).constData())
        == 0;
}

// The persistent ID is 0xC000 + n as 16 upper-case hex digits: n = 5 gives "000000000000C005". The
// location is <media folder>/A/<n>.mp3, so the file list of a layout must name the same path if
// the track is to have a file.
QJsonObject track(int n, const QString& title)
{
    return QJsonObject {{"Name", title},
                        {"Persistent ID", QString("%1").arg(0xC000 + n, 16, 16, QChar('0')).toUpper()},
                        {"Track Type", "File"},
                        {"Kind", "MPEG audio file"},
                        {"Location",
                         QJsonObject {{"path", mediaFolder() + QString("/A/%1.mp3").arg(n)}}}};
}

// A library of three tracks; the first one's title tells the versions apart.
bool writeVersion(const QString& firstTitle)
{
    QJsonArray files, tracks;
    for (int n = 0; n < 3; ++n) {
        files << mediaFolder() + QString("/A/%1.mp3").arg(n);
        tracks << track(n, n == 0 ? firstTitle : QString("Track %1").arg(n));
    }
    return writeAtomically(QJsonObject {{"files", files}, {"tracks", tracks}});
}

// A new QFileInfo each time, since one object may keep the time it read first.
QDateTime modified(const QString& path)
{
    return QFileInfo(path).lastModified();
}

// Moves the file's modification time by some milliseconds: a change within
// the same second.
bool touchBy(const QString& path, int ms)
{
    // QFile sets a time only on an open file. The new time is counted from the old one, not from
    // now, and the content is left alone.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(modified(path).addMSecs(ms), QFileDevice::FileModificationTime);
}

// Counts the imports begun on a source's database.
class ImportCounter : public QObject
{
public:
    // Counts changes of isImporting(), so a signal that leaves the state as it was adds nothing.
    // Create it before the first import begins, as it starts out assuming that none is running.
    // With this as the context, the connection ends with the counter.
    explicit ImportCounter(ITunesSourceDb* db)
        : db(db)
    {
        connect(db, &SourceDb::syncStatusChanged, this, [this] {
            // Written this->db because a plain db would name the constructor's parameter, which
            // the lambda does not capture.
            if (this->db->isImporting() && !importing)
                ++begun;
            if (!this->db->isImporting() && importing)
                ++ended;
            // Comes last: both comparisons above need the state of the previous signal.
            importing = this->db->isImporting();
        });
    }
    ITunesSourceDb* db;
    bool importing = false;
    int begun = 0;
    int ended = 0;
};

// Reads the title from a dump of the database file, that is, what was stored, and not from the
// source object. The key is the ID that track() builds for n = 0.
QString firstTitle(ITunesSource* source)
{
    const QJsonObject dumped = dump(SourceDb::databasePath(source->db()->fileName()));
    return tracksByPersistentId(dumped).value("000000000000C000")["title"].toString();
}

}

// The iTunes library source: when it imports its library file, how it
// follows whether the file is there, and what it reports.
class TestITunesSource : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests. The settings go to an ini file in a temporary folder, and both
    // periods must be set before a source is created.
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL, RESCAN_MS);
        ITunesSource::setAvailabilityPeriodForTests(CHECK_MS);
    }
    // Runs before each data row too. Every row uses the same LIBRARY_ID, so a new database folder
    // keeps it from finding the database of the row before; replacing m_dir deletes the old
    // folder.
    void init()
    {
        QDir(libraryFolder()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
    }
    // By now the locals of the test are destroyed, its source among them. A connection name still
    // listed means that something outlived it.
    void cleanup() { QVERIFY(QSqlDatabase::connectionNames().isEmpty()); }

    // The first import comes 1000 ms after creation, also in manual sync;
    // only automatic sync follows a change of the file by itself.
    void firstImportAndRescans_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("automatic sync") << false;
        QTest::newRow("manual sync") << true;
    }
    void firstImportAndRescans()
    {
        QFETCH(bool, manual);
        QVERIFY(writeVersion("One"));
        QElapsedTimer clock;
        // Started before create(), so the measured time cannot be shorter than the delay counted
        // from creation.
        clock.start();
        auto source = create(manual);
        QVERIFY(source);
        ImportCounter imports(source->db());
        QCOMPARE(source->willSyncAutomatically(), !manual);
        QCOMPARE(source->info().value("manual-sync").toBool(), manual);
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 1, 20000);
        // 950 leaves 50 ms below the nominal 1000, the 5 percent by which a coarse Qt timer may
        // fire early.
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(source->db()->numTracks(), 3);
        QVERIFY(source->db()->isAvailable());
        QCOMPARE(firstTitle(source.get()), QString("One"));

        QVERIFY(writeVersion("Two"));
        if (manual) {
            // Rescan periods and availability checks go by: no import.
            QTest::qWait(3 * RESCAN_MS);
            // The wait was 3 * 1500 = 4500 ms, long enough for three rescans and fifteen checks.
            QCOMPARE(imports.begun, 1);
            QCOMPARE(firstTitle(source.get()), QString("One"));
            QVERIFY(!source->willSyncAutomatically());
            source->triggerManualSync();
        }
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 2, 20000);
        QCOMPARE(firstTitle(source.get()), QString("Two"));
        // Exactly 2: the new file was imported once, not again by a later scan.
        QCOMPARE(imports.begun, 2);

        // Same content, the time moved by a millisecond: imported again.
        QVERIFY(touchBy(libraryFile(), 1));
        if (manual)
            source->triggerManualSync();
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 3, 20000);
    }

    // An import whose library database can grow no more (as on a full
    // disk) keeps nothing, is logged once, is reported as a full disk, and
    // is imported again by the next scan although the library file has not
    // changed since.
    void fullLibraryFileImportedAgain()
    {
        QVERIFY(writeVersion("One"));
        // Manual sync, so that no rescan starts an import between the steps below; each later one
        // is triggered by hand.
        auto source = create(true);
        QVERIFY(source);
        ImportCounter imports(source->db());
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 1, 20000);
        QCOMPARE(source->db()->numTracks(), 3);

        QVERIFY(writeBigLibrary(300, 3, 3));
        {
            // Capping the page count at its present value keeps the database from growing: at 40
            // pages, a need for a 41st fails with SQLite's "database or disk is full". The limit
            // belongs to the connection and is not stored in the file, so it is set through the
            // source's own database object. The block ends the query before the import starts.
            QSqlQuery pragma(source->db()->database());
            QVERIFY(pragma.exec("PRAGMA page_count") && pragma.next());
            // The argument is built before exec() runs, while the query still stands on the row
            // with the page count.
            QVERIFY(pragma.exec(QString("PRAGMA max_page_count=%1").arg(pragma.value(0).toInt())));
        }
        {
            LogCapture log;
            source->triggerManualSync();
            QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 2, 240000);
            // One line for the whole batch, and none for the single statements that failed within
            // it.
            QCOMPARE(log.count("batch update rolled back"), 1);
            QCOMPARE(log.count("query failed"), 0);
            QCOMPARE(log.count("deletion failed"), 0);
        }
        // The rollback also brings back what the import had replaced: the three tracks of the
        // first version.
        QCOMPARE(source->db()->numTracks(), 3);
        QCOMPARE(firstTitle(source.get()), QString("One"));
        const QVariantMap incomplete
            = source->importReportData().toMap().value("import-incomplete").toMap();
        QCOMPARE(incomplete.value("disk-full").toBool(), true);
        QCOMPARE(incomplete.value("error").toString(), QString("database or disk is full"));

        {
            QSqlQuery pragma(source->db()->database());
            // Lifts the cap far above what 300 tracks need. The library file is not touched, so
            // only the remembered failure can make the next scan import it.
            QVERIFY(pragma.exec("PRAGMA max_page_count=1073741823"));
        }
        source->triggerManualSync();
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 3, 240000);
        QCOMPARE(source->db()->numTracks(), 300);
        QVERIFY(!source->importReportData().toMap().contains("import-incomplete"));
    }

    // A manual sync of an unchanged file does nothing at all; one during an
    // import changes nothing either.
    void manualSyncWithoutChange()
    {
        // Large enough that the import is still running when the two syncs below are triggered.
        QVERIFY(writeBigLibrary(3000, 30, 3));
        auto source = create(true);
        QVERIFY(source);
        ImportCounter imports(source->db());
        // Waits for the beginning, not the end, since the next calls must fall inside the import.
        QTRY_VERIFY_WITH_TIMEOUT(imports.begun == 1, 20000);
        {
            LogCapture log;
            // During the import.
            source->triggerManualSync();
            source->triggerManualSync();
            QCOMPARE(imports.begun, 1);
            QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 1, 240000);
            // The import thread logs what it meets; the scans add nothing.
            for (const QString& text : {QString("ITunesSource"), MISSING, QString("begin track")})
                QVERIFY2(log.count(text) == 0, qPrintable(log.all().join('\n')));
        }
        QCOMPARE(source->db()->numTracks(), 3000);
        QVERIFY(source->db()->isAvailable());

        // The first capture ended with its block, as only one may live at a time. From here no
        // import runs, so the log must stay entirely empty, not just free of certain texts.
        LogCapture log;
        source->triggerManualSync();
        QTest::qWait(CHECK_MS * 3);
        source->triggerManualSync();
        QCOMPARE(imports.begun, 1);
        QVERIFY(!source->db()->isImporting());
        QVERIFY(source->db()->isAvailable());
        QVERIFY2(log.all().isEmpty(), qPrintable(log.all().join('\n')));
    }

    // Removing the file makes the library unavailable at the next check,
    // logged once; how it comes back depends on whether the file changed.
    void missingAndBack_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("back changed") << false << true << false;
        QTest::newRow("back changed, manual sync") << true << true << false;
        QTest::newRow("back unchanged") << false << false << false;
        QTest::newRow("back unchanged, manual sync") << true << false << false;
        // The only row in which something stands at the path while the library is away.
        QTest::newRow("a FIFO meanwhile") << false << true << true;
    }
    void missingAndBack()
    {
        QFETCH(bool, manual);
        QFETCH(bool, changed);
        QFETCH(bool, fifo);
        QVERIFY(writeVersion("One"));
        auto source = create(manual);
        QVERIFY(source);
        ImportCounter imports(source->db());
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 1, 20000);
        QVERIFY(source->db()->isAvailable());
        // Moving the file aside keeps its modification time, so it can come back as unchanged.
        const QString aside = libraryFolder() + "/aside.xml";
        {
            LogCapture log;
            QVERIFY(QFile::rename(libraryFile(), aside));
            // A FIFO exists but is no regular file, and opening it for reading would block until a
            // writer came. It has to count as missing, just like an empty path.
            if (fifo)
                QCOMPARE(::mkfifo(QFile::encodeName(libraryFile()).constData(), 0600), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!source->db()->isAvailable(), 20000);
            QCOMPARE(source->statusReport().toMap().value("available").toBool(), false);
            // Several checks and scans go by.
            QTest::qWait(std::max(5 * CHECK_MS, RESCAN_MS + CHECK_MS));
            // The wait above is max(5 * 300, 1500 + 300) = 1800 ms, six check periods and more
            // than one rescan period. Even with this further scan the warning must stand in the
            // log once.
            source->triggerManualSync();
            QCOMPARE(log.count(MISSING), 1);
            QCOMPARE(log.all().filter(MISSING).first(),
                     QString("%1 \"%2\"").arg(MISSING, libraryFile()));
            QVERIFY(!source->db()->isAvailable());
            QCOMPARE(imports.begun, 1);
        }
        // The FIFO has to go first, because QFile::rename() does not replace an existing file.
        if (fifo)
            QVERIFY(QFile::remove(libraryFile()));
        // The time is moved while the file is aside, so the first check that sees it again already
        // finds it changed.
        if (changed)
            QVERIFY(touchBy(aside, 1));
        QVERIFY(QFile::rename(aside, libraryFile()));
        // The availability check alone brings it back.
        QTRY_VERIFY_WITH_TIMEOUT(source->db()->isAvailable(), 20000);
        // Only a changed file under automatic sync is imported unasked. An unchanged one just
        // becomes available again, and a changed one under manual sync waits for the trigger.
        if (changed && !manual) {
            QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 2, 20000);
        } else {
            QTest::qWait(RESCAN_MS + CHECK_MS);
            QCOMPARE(imports.begun, 1);
            if (changed) {
                source->triggerManualSync();
                QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 2, 20000);
            }
        }
        QVERIFY(source->db()->isAvailable());
        // A second absence is logged again.
        LogCapture log;
        QVERIFY(QFile::remove(libraryFile()));
        QTRY_VERIFY_WITH_TIMEOUT(!source->db()->isAvailable(), 20000);
        QCOMPARE(log.count(MISSING), 1);
    }

    // A failed import is rolled back and leaves the library unavailable and
    // its report empty until the file changes; a manual-sync library stays
    // manual.
    void failedImport_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("automatic sync") << false;
        QTest::newRow("manual sync") << true;
    }
    void failedImport()
    {
        QFETCH(bool, manual);
        // One track filtered (high definition), one missing.
        QJsonArray files {mediaFolder() + "/A/0.mp3", mediaFolder() + "/A/hd.m4a"};
        QJsonObject hd = track(5, "HD");
        hd["Location"] = QJsonObject {{"path", mediaFolder() + "/A/hd.m4a"}};
        hd["Kind"] = "Apple Lossless audio file";
        hd["Sample Rate"] = 96000;
        // Its path, /A/6.mp3, is not in the file list, which makes it the missing track.
        QJsonObject gone = track(6, "Gone");
        QVERIFY(writeLibrary(QJsonObject {
            {"files", files}, {"tracks", QJsonArray {track(0, "One"), hd, gone}}}));
        auto source = create(manual);
        QVERIFY(source);
        ImportCounter imports(source->db());
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 1, 20000);
        QVariantMap report = source->importReportData().toMap();
        QCOMPARE(report.value("uuid").toString(), source->uuid().toString());
        QVERIFY(report.value("uuid").toString().startsWith('{'));
        // The number itself is left open; it only has to agree with the database and be at least
        // 1. It is kept to show later that the failed import changed nothing.
        const int tracks = report.value("tracks").toInt();
        QCOMPARE(tracks, source->db()->numTracks());
        QVERIFY(tracks >= 1);
        QCOMPARE(report.value("missing").toInt(), 1);
        QCOMPARE(report.value("filtered").toList().size(), 1);

        // Cut in the middle.
        QFile file(libraryFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        // The bytes are not null, so the empty layout is ignored. The rename makes the half file
        // appear at once, and the import cannot take it for one still being written.
        QVERIFY(writeAtomically(QJsonObject(), whole.left(whole.size() / 2)));
        LogCapture log;
        if (manual)
            source->triggerManualSync();
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 2, 20000);
        // Waited for separately, as the end of the import does not prove that the warning is
        // already logged.
        QTRY_COMPARE_WITH_TIMEOUT(log.count("ITunesSource::onScanFailed: marking as unavailable"),
                                  1, 20000);
        QVERIFY(!source->db()->isAvailable());
        report = source->importReportData().toMap();
        // Compares the whole map, so an extra key would fail too. The track count is still the old
        // one, while the filtered and missing entries of the earlier import are gone.
        QCOMPARE(report,
                 (QVariantMap {{"uuid", source->uuid().toString()},
                               {"tracks", tracks},
                               {"filtered", QVariantList()},
                               {"missing", 0}}));
        QCOMPARE(source->db()->numTracks(), tracks);
        QCOMPARE(source->willSyncAutomatically(), !manual);
        QCOMPARE(source->db()->isManualSync(), manual);

        // Unchanged, it stays unavailable and is not tried again.
        QTest::qWait(RESCAN_MS + 2 * CHECK_MS);
        source->triggerManualSync();
        QVERIFY(!source->db()->isAvailable());
        // After 1500 + 2 * 300 = 2100 ms and a manual sync the count is still 2: the failure is
        // remembered for this state of the file.
        QCOMPARE(imports.begun, 2);
        QCOMPARE(source->willSyncAutomatically(), !manual);

        // Mended, it comes back.
        QVERIFY(writeAtomically(QJsonObject(), whole));
        // Under manual sync this comes before any new import, so the changed file alone ends the
        // unavailable state.
        QTRY_VERIFY_WITH_TIMEOUT(source->db()->isAvailable(), 20000);
        if (manual)
            source->triggerManualSync();
        QTRY_COMPARE_WITH_TIMEOUT(imports.ended, 3, 20000);
        QCOMPARE(source->importReportData().toMap().value("missing").toInt(), 1);
    }

    void reports()
    {
        // No import is waited for: the values below must be right as soon as the source is
        // created.
        QVERIFY(writeVersion("One"));
        auto source = create(false);
        QVERIFY(source);
        const QVariantMap info = source->info();
        QCOMPARE(info.value("type").toString(), QString("itunes"));
        QCOMPARE(info.value("persistentId").toString(), LIBRARY_ID);
        QCOMPARE(info.value("path").toString(), libraryFile());
        QCOMPARE(info.value("manual-sync").toBool(), false);
        QCOMPARE(info.value("name").toString(), QString("My iTunes"));
        const QVariantMap status = source->statusReport().toMap();
        // The two reports differ in spelling: "itunes" and "persistentId" in info(), "iTunes" and
        // "itunes-persistentId" here. The label is also not the name given at creation.
        QCOMPARE(status.value("type").toString(), QString("iTunes"));
        QCOMPARE(status.value("itunes-persistentId").toString(), LIBRARY_ID);
        QCOMPARE(status.value("path").toString(), libraryFile());
        QCOMPARE(status.value("label").toString(), QString("Library"));
        // Switched back and forth, the mode reads as set.
        for (int i = 0; i < 4; ++i)
            source->setAutomaticSync(i % 2 == 1);
        // The loop sets false, true, false, true, so it ends in automatic sync.
        QVERIFY(source->willSyncAutomatically());
        QCOMPARE(source->info().value("manual-sync").toBool(), false);
        source->setAutomaticSync(false);
        QCOMPARE(source->info().value("manual-sync").toBool(), true);
        QVERIFY(source->db()->isManualSync());
    }

    void matchesQuery_data()
    {
        QTest::addColumn<QVariantMap>("query");
        QTest::addColumn<bool>("expected");
        // Only this row matches: type and ID must both be there and be equal, with case counting.
        // The other ID differs in its last digit alone, F against E.
        QTest::newRow("the exact id") << QVariantMap {{"type", "itunes"}, {"persistentId", LIBRARY_ID}}
                                      << true;
        QTest::newRow("lower case") << QVariantMap {{"type", "itunes"},
                                                    {"persistentId", LIBRARY_ID.toLower()}}
                                    << false;
        QTest::newRow("another id") << QVariantMap {{"type", "itunes"},
                                                    {"persistentId", "0123456789ABCDEE"}}
                                    << false;
        QTest::newRow("no persistentId") << QVariantMap {{"type", "itunes"}} << false;
        QTest::newRow("another type")
            << QVariantMap {{"type", "musicfolder"}, {"persistentId", LIBRARY_ID}} << false;
        QTest::newRow("no type") << QVariantMap {{"persistentId", LIBRARY_ID}} << false;
    }
    void matchesQuery()
    {
        QFETCH(QVariantMap, query);
        QFETCH(bool, expected);
        QVERIFY(writeVersion("One"));
        auto source = create(true);
        QVERIFY(source);
        QCOMPARE(source->matchesQuery(query), expected);
    }

    // Deleting a source during a large import ends the thread and loses
    // nothing else.
    void deletedDuringImport()
    {
        QVERIFY(writeBigLibrary(4000, 40, 2));
        auto source = create(false);
        QVERIFY(source);
        QTRY_VERIFY_WITH_TIMEOUT(source->db()->isImporting(), 20000);
        // Past 10 the import is well under way, so the deletion hits it in the middle of its work
        // and not at its start.
        QTRY_VERIFY_WITH_TIMEOUT(source->db()->importProgress().second > 10, 20000);
        // Has to return with the import thread finished: the next line looks for connections at
        // once, without running the event loop in between.
        source.reset();
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // A database that is not open makes a scan log and do nothing.
    void notInitialised()
    {
        // Made without create(), so its database was not opened.
        ITunesSource source;
        LogCapture log;
        source.triggerManualSync();
        QCOMPARE(log.all(), QStringList {"ITunesSource::doScan: database is not initialized"});
    }

private:
    // Returns null when the database cannot be created, since QVERIFY works only in functions
    // returning void; callers check the pointer themselves. They write the library file first and
    // own the source.
    std::unique_ptr<ITunesSource> create(bool manual)
    {
        auto source = std::make_unique<ITunesSource>();
        QVariantMap data {{"type", "itunes"},
                          {"persistentId", LIBRARY_ID},
                          {"path", libraryFile()},
                          {"name", "My iTunes"},
                          {"manual-sync", manual}};
        if (!source->db()->createWithData(data))
            return nullptr;
        return source;
    }

    // Lives as long as the test object, because the settings file in it serves all tests, while
    // m_dir is replaced for each.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The moc include after it is needed because a class with Q_OBJECT is defined in this .cpp file
// and not in a header.
ORVANE_TEST_MAIN(TestITunesSource)
#include "tst_itunessource.moc"
