#include "LogCapture.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DCViewController.h"
#include "DatabasePaths.h"
#include "MainWindowTestSupport.h"
#include "ReplicationSettings.h"
#include "Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using namespace Settings;

namespace {

const QString NETWORK = QStringLiteral("{6f1d2c8e-0b7a-4c55-9e3d-2a4b8c1f7e90}");
const QString UNREADABLE = QStringLiteral("The master's database could not be read.");
// What the notice over a library kept says then.
const QString UNREADABLE_NOTICE = QStringLiteral("The master's database could not be read:");
const QString NOT_DOWNLOADED = QStringLiteral("the master's database could not be downloaded");
// What a master that loops the client into downloads reaches in a few
// seconds; a client that waits longer after each failure stays far below.
const int HANDFUL = 8;
const int WINDOW_MS = 30000;

// A small library in three revisions: a source, an artist, two albums with
// a track each.
const QStringList LIBRARY {
    "sql INSERT INTO source (id, name, node, uuid, state, stamp) VALUES (1, 'Music', 'node', "
    "'{0a0b0c0d-0000-4000-8000-000000000001}', 1, 1)",
    "sql INSERT INTO artist (id, name, performer, composer, conductor) VALUES (1, 'Band', 1, 0, 0)",
    "commit",
    "sql INSERT INTO album (id, title, performer, cover_id, compilation, sourceMask, source) VALUES "
    "(1, 'First Album', 1, '', 0, 2, 1), (2, 'Second Album', 1, '', 0, 2, 1)",
    "commit",
    "sql INSERT INTO track (title, duration, streamed, source, sourceMask, sourceId, album, "
    "performer, position) VALUES ('One', 1000, -1, 1, 2, 1, 1, 1, 1), ('Two', 1000, -1, 1, 2, 2, "
    "2, 1, 1)",
    "commit",
};
const int LIBRARY_REVISION = 3;
// A third album with its track, one revision; its title fills a few pages.
const QStringList THIRD_ALBUM {
    "sql INSERT INTO album (id, title, performer, cover_id, compilation, sourceMask, source) VALUES "
    "(3, 'Third Album' || hex(zeroblob(20000)), 1, '', 0, 2, 1)",
    "sql INSERT INTO track (title, duration, streamed, source, sourceMask, sourceId, album, "
    "performer, position) VALUES ('Three', 1000, -1, 1, 2, 3, 3, 1, 1)",
    "commit",
};
const QString OTHER_NETWORK = QStringLiteral("{2c7e9a41-8d3b-4f60-b1a5-6e0d9c4f2b73}");
// The longest wait after failures, and some.
const int MAX_WAIT_MS = 320000;
// A master's id kept when another stand-in takes its place.
const QString MASTER_ID = QStringLiteral("7d3e9b20-4c1a-4f86-a5d2-1e8c0b6f9a34");

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Grows the file until the disk takes no more; the bytes written.
qint64 fillDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    const QByteArray block(64 * 1024, 'x');
    qint64 total = 0;
    for (qint64 written = 0; (written = file.write(block)) > 0;)
        total += written;
    return total;
}

int linesWith(const QStringList& lines, const QString& text)
{
    return lines.filter(text).size();
}

int count(StandIn& standIn, const QString& event)
{
    int n = 0;
    for (const QJsonObject& e : standIn.events())
        n += e.value("event") == event;
    return n;
}

}

// The main window on h1 against a master stand-in on h2 that answers
// wrongly: a database file of another schema, revisions no database holds
// or below the replica's, a download cut short. The client stays up, does
// not download the master's file again and again, tells the user when the
// master's database cannot be read, and takes a good master when it comes.
class TestMasterFaults : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    MainWindowTest::RecordingPieces m_pieces;
    std::unique_ptr<StandIn> m_master;
    // A small file system for the client's folder, mounted by the test.
    QByteArray m_mounted;

    DCMainWindow::DCMainWindowPrivate* d() { return DCMainWindow::instance()->privatePart(); }
    DCController* controller() { return DCMainWindow::instance()->controller(); }

    QString masterPath() const { return m_dir.filePath(QStringLiteral("master.db")); }

    // The master stand-in over the master file (built and filled with the
    // library the first time).
    void startMaster() { startMaster(masterPath(), NETWORK, LIBRARY); }

    void startMaster(const QString& path, const QString& network, const QStringList& library,
                     const QStringList& more = {})
    {
        const bool fresh = !QFile::exists(path);
        m_master = std::make_unique<StandIn>(m_net, QStringLiteral("h2"),
            QStringList {"--master", "--name", "Kitchen", "--database", path, "--network-id",
                network, "--sync-to-database", "--interval", "1000", "--quiet"} + more);
        QVERIFY(m_master->isReady());
        if (fresh) {
            for (const QString& line : library)
                QVERIFY2(run(line), qPrintable(line));
        }
    }

    // The client's folder on a file system of its own of that size.
    void mountSmallDisk(const QString& size)
    {
        const QString where = m_dir.filePath(QStringLiteral("small-disk"));
        QVERIFY(QDir().mkpath(where));
        const QByteArray path = QFile::encodeName(where);
        const QByteArray options = "size=" + size.toLatin1();
        QVERIFY2(::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0,
            qPrintable(qt_error_string(errno)));
        m_mounted = path;
        setDatabaseDir(where);
    }

    QLabel* replicaNotice()
    {
        return DCMainWindow::instance()->findChild<QLabel*>(QStringLiteral("replicaNotice"));
    }

    // The notice over the library, while it is shown.
    QString noticeShown()
    {
        QLabel* notice = replicaNotice();
        return notice && notice->isVisible() ? notice->text() : QString();
    }

    bool run(const QString& line)
    {
        const int from = m_master->events().size();
        m_master->command(line);
        const QString word = line.section(' ', 0, 0);
        const QJsonObject done = m_master->waitFor(
            "done", [&](const QJsonObject& e) { return e.value("command") == word; }, 10000, from);
        for (const QJsonObject& e : m_master->events().mid(from)) {
            if (e.value("event") == "sql-error" || e.value("event") == "unknown-fault")
                return false;
        }
        return !done.isEmpty();
    }

    // The text the library area shows in place of the library, if any.
    QString libraryMessage()
    {
        QStackedWidget* stack = controller()->widget();
        QWidget* page = stack ? stack->currentWidget() : nullptr;
        QLabel* label = page ? page->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
        return label ? label->text() : QString();
    }

    // The number of albums the album grid shows; -1 while it is not shown.
    // A master of the case's own (its file and that of another network's
    // master made anew), followed by the client until its library shows.
    // Returns the other network's master file.
    QString startOwnMasterAndFollow(const QString& name)
    {
        const QString masterFile = m_dir.filePath(name + QStringLiteral("-master.db"));
        const QString otherFile = m_dir.filePath(name + QStringLiteral("-other.db"));
        QFile::remove(masterFile);
        QFile::remove(otherFile);
        startMaster(masterFile, NETWORK, LIBRARY);
        DCMainWindow::instance();
        [&] { QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 2, 60000); }();
        if (!QTest::currentTestFailed())
            [&] { QTRY_COMPARE_WITH_TIMEOUT(ClientDb::instance()->currentRevision(), LIBRARY_REVISION, 30000); }();
        return otherFile;
    }

    int albumsShown()
    {
        DCViewController* view = controller()->currentViewController();
        if (!view || view->viewStateId() != QLatin1String("AlbumsController") || !view->model())
            return -1;
        return view->model()->rowCount();
    }

    // The downloads the master counts over the window, the CPU time of this
    // process (the client) meanwhile.
    int downloadsOverWindow(const QString& what, const std::function<void()>& during = {})
    {
        const int before = count(*m_master, QStringLiteral("http-get"));
        const double cpu = cpuSeconds();
        QTimer tick;
        if (during) {
            connect(&tick, &QTimer::timeout, this, during);
            tick.start(200);
        }
        QTest::qWait(WINDOW_MS);
        tick.stop();
        const int downloads = count(*m_master, QStringLiteral("http-get")) - before;
        qInfo().noquote() << what << ": downloads in" << WINDOW_MS / 1000 << "s:" << downloads
                          << "CPU seconds:" << QString::number(cpuSeconds() - cpu, 'f', 2);
        return downloads;
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        MainWindowTest::initSettings(m_dir.path());
        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, true);
        ShellPieces::setInstance(&m_pieces);
    }

    void init()
    {
        m_pieces.reset();
        setDatabaseDir(m_dir.path());
        setValue(SECTION_DATABASE + REPLICATION_RETRY_DELAY,
                 REPLICATION_RETRY_DELAY.defaultValue().toInt());
        QFile::remove(dbFilePath());
    }

    void cleanup()
    {
        delete DCMainWindow::existingInstance();
        m_master.reset();
        if (!m_mounted.isEmpty())
            QVERIFY2(::umount2(m_mounted.constData(), MNT_DETACH) == 0, qPrintable(qt_error_string(errno)));
        m_mounted.clear();
    }

    void cleanupTestCase()
    {
        ShellPieces::setInstance(nullptr);
    }

    // A file with the master's network id and revision but another schema
    // is refused like a corrupt one: nothing is built on it, the client
    // tries again after a while and, after a few failures, says the
    // master's database could not be read. A good master of the same
    // network and revision that comes in its place is cloned and shown.
    void foreignSchemaThenGoodMaster()
    {
        startMaster();
        QVERIFY(run("fault foreign-schema"));
        DCMainWindow::instance();
        QTRY_COMPARE_WITH_TIMEOUT(libraryMessage(), UNREADABLE, 60000);
        QVERIFY(count(*m_master, "http-get") >= 1);
        // The new client's empty replica stays as it was: nothing of the
        // master's file took its place.
        QVERIFY(ClientDb::instance()->networkId().isEmpty());
        QCOMPARE(albumsShown(), -1);

        m_master.reset(); // says byebye
        startMaster();
        QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 2, 60000);
        QCOMPARE(ClientDb::instance()->currentRevision(), LIBRARY_REVISION);
        QCOMPARE(ClientDb::instance()->networkId(), NETWORK);
    }

    // The master's revision is a number no database holds, or below the
    // replica's on the same network, its notifications going backwards:
    // the client clones once or a few times, never in a loop.
    void unreadableRevision_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("notifyBackwards");
        QTest::newRow("2^70") << "1180591620717411303424" << false;
        QTest::newRow("backwards") << QString::number(LIBRARY_REVISION - 1) << true;
    }

    void unreadableRevision()
    {
        QFETCH(QString, answer);
        QFETCH(bool, notifyBackwards);
        startMaster();
        QVERIFY(run("revision-answer " + answer));
        DCMainWindow::instance();
        QTRY_VERIFY_WITH_TIMEOUT(count(*m_master, "http-get") >= 1, 30000);
        const QString backwards
            = QStringLiteral("notify databaseChanged [%1]").arg(LIBRARY_REVISION - 1);
        const int downloads = downloadsOverWindow(QTest::currentDataTag(),
            notifyBackwards ? std::function<void()>([&] { m_master->command(backwards); })
                            : std::function<void()>());
        QVERIFY2(downloads <= HANDFUL, qPrintable(QString::number(downloads)));
        // The master heals: the replica is its file and the albums show.
        QVERIFY(run("revision-answer off"));
        QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 2, 60000);
    }

    // The client's folder on a small disk, filled up; then the master's
    // database needs a new clone (a master of another network in its
    // place) or sends a change set, neither of which can be written. The
    // library the client has stays shown and its file in place, the notice
    // over it says that this computer's disk is full, every attempt logs
    // its true cause, and a change set is not turned into a clone. Once
    // space is freed the new library follows by itself.
    void fullDiskKeepsLibrary_data()
    {
        QTest::addColumn<bool>("newNetwork");
        QTest::addColumn<bool>("noChanges");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("fullForMs");
        QTest::newRow("a new clone") << true << false << QStringLiteral("No space left on device") << 0;
        QTest::newRow("a change set") << false << false << QStringLiteral("database or disk is full") << 0;
        // The master has no changes from the replica's revision ("valid"
        // false): a clone of the same network is due, the disk full for a
        // minute.
        QTest::newRow("a clone due, a minute") << false << true << QStringLiteral("No space left on device")
                                               << 60000;
    }

    void fullDiskKeepsLibrary()
    {
        QFETCH(bool, newNetwork);
        QFETCH(bool, noChanges);
        QFETCH(QString, cause);
        QFETCH(int, fullForMs);
        if (!MainWindowTest::haveOwnMounts())
            QSKIP("needs a mount namespace of its own (testnet.py run gives one)");
        mountSmallDisk(QStringLiteral("4m"));
        if (QTest::currentTestFailed())
            return;
        const QDir disk(QFile::decodeName(m_mounted));
        // Masters of their own: the change set stays out of the other cases'.
        const QString otherFile = startOwnMasterAndFollow(QStringLiteral("full-disk"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(fillDisk(disk.filePath(QStringLiteral("filler"))) > 0);

        LogCapture log;
        if (newNetwork) {
            m_master.reset(); // says byebye
            startMaster(otherFile, OTHER_NETWORK, LIBRARY + THIRD_ALBUM);
        } else {
            if (noChanges)
                QVERIFY(run("fault invalid"));
            for (const QString& line : THIRD_ALBUM)
                QVERIFY2(run(line), qPrintable(line));
        }
        QElapsedTimer full;
        full.start();
        const int downloads = count(*m_master, QStringLiteral("http-get"));
        QTRY_VERIFY_WITH_TIMEOUT(linesWith(log.warnings(), cause) >= 2, 60000);
        const QString state = QStringLiteral("albums shown: %1, replica file: %2, page: \"%3\", notice: \"%4\"")
                                  .arg(albumsShown())
                                  .arg(QFile::exists(dbFilePath()) ? "kept" : "gone", libraryMessage(), noticeShown());
        qInfo().noquote() << QTest::currentDataTag() << "on a full disk:" << state;
        QVERIFY2(albumsShown() == 2, qPrintable(state));
        QVERIFY(QFile::exists(dbFilePath()));
        QVERIFY2(noticeShown().contains(QStringLiteral("disk is full")), qPrintable(state));
        QCOMPARE(linesWith(log.warnings(), QStringLiteral("Unknown error")), 0);
        // SQLite ends a transaction itself on a full disk: no rollback after it.
        QCOMPARE(linesWith(log.warnings(), QStringLiteral("cannot rollback")), 0);
        if (!newNetwork && !noChanges)
            QCOMPARE(count(*m_master, QStringLiteral("http-get")), downloads);
        if (fullForMs > 0) {
            QTest::qWait(int(std::max<qint64>(0, fullForMs - full.elapsed())));
            QVERIFY2(albumsShown() == 2, qPrintable(state));
            QVERIFY(noticeShown().contains(QStringLiteral("disk is full")));
        }

        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        QElapsedTimer freed;
        freed.start();
        QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 3, 120000);
        const qint64 after = freed.elapsed();
        qInfo().noquote() << QTest::currentDataTag() << ": the new library shown" << after
                          << "ms after space was freed, the disk full for" << full.elapsed() - after << "ms";
        // Whatever step waited, the local failures' own schedule (at most
        // 15 s between tries) and the write itself.
        QVERIFY2(after <= 30000, qPrintable(QString::number(after)));
        // The notice goes with the write that succeeds.
        QTRY_COMPARE_WITH_TIMEOUT(noticeShown(), QString(), 5000);
        QCOMPARE(ClientDb::instance()->networkId(), newNetwork ? OTHER_NETWORK : NETWORK);
        QCOMPARE(disk.entryList({QStringLiteral("*.clone-*")}, QDir::Files), QStringList());
    }

    // A master whose own file is corrupt (a page of zeros in the middle, or
    // cut short) with a digest that matches, of the replica's network
    // (answering "valid" false) or of another: the file fails its check
    // beside the replica, which stays open and shown with its tracks; the
    // notice over it says that the master's database could not be read;
    // the file is downloaded again after waits that grow, not again and
    // again; a sound file then takes its place.
    void corruptMasterKeepsReplica_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("otherNetwork");
        QTest::newRow("a page of zeros, same network") << "zero-page" << false;
        QTest::newRow("cut short, same network") << "short-file" << false;
        QTest::newRow("a page of zeros, another network") << "zero-page" << true;
        QTest::newRow("cut short, another network") << "short-file" << true;
    }

    void corruptMasterKeepsReplica()
    {
        QFETCH(QString, fault);
        QFETCH(bool, otherNetwork);
        const QString otherFile = startOwnMasterAndFollow(QStringLiteral("corrupt"));
        if (QTest::currentTestFailed())
            return;
        bool closed = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this,
                [&] { closed = closed || !ClientDb::instance()->inited(); });
        watch.start(1);

        LogCapture log;
        if (otherNetwork) {
            m_master.reset(); // says byebye
            startMaster(otherFile, OTHER_NETWORK, LIBRARY + THIRD_ALBUM, {"--fault", fault});
            // The replica closes while no master is there, and opens again
            // for the new one: watched from then on.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const QJsonObject& e : m_master->events()) {
                        if (e.value("event") == "rpc" && e.value("method") == "networkId")
                            return true;
                    }
                    return false;
                }(),
                60000);
            QTRY_VERIFY_WITH_TIMEOUT(ClientDb::instance()->inited(), 30000);
            closed = false;
        } else {
            QVERIFY(run("fault " + fault));
            QVERIFY(run("fault invalid"));
            for (const QString& line : THIRD_ALBUM)
                QVERIFY2(run(line), qPrintable(line));
        }
        QTRY_VERIFY_WITH_TIMEOUT(noticeShown().startsWith(UNREADABLE_NOTICE), 60000);
        const auto state = [&] {
            return QStringLiteral("albums shown: %1, tracks: %2, replica %3, network %4, notice: \"%5\"")
                .arg(albumsShown())
                .arg(ClientDb::instance()->tracksModel() ? ClientDb::instance()->tracksModel()->rowCount() : -1)
                .arg(closed ? "closed at some time" : "open throughout", ClientDb::instance()->networkId(),
                     noticeShown());
        };
        qInfo().noquote() << QTest::currentDataTag() << ":" << state();
        QVERIFY2(albumsShown() == 2 && !closed, qPrintable(state()));
        QCOMPARE(ClientDb::instance()->tracksModel()->rowCount(), 2);
        QCOMPARE(ClientDb::instance()->networkId(), NETWORK);
        QCOMPARE(linesWith(log.warnings(), QStringLiteral("abandoning init")), 0);

        const int downloads = downloadsOverWindow(QTest::currentDataTag());
        // Before: five or six whole downloads in 32 s.
        QVERIFY2(downloads <= 2, qPrintable(QString::number(downloads)));
        QVERIFY2(albumsShown() == 2 && !closed, qPrintable(state()));
        QVERIFY(noticeShown().startsWith(UNREADABLE_NOTICE));
        // An independent reader finds the replica's file sound, its tracks in it.
        const OrvaneTest::ProcessResult replica = OrvaneTest::run(QStringLiteral("sqlite3"),
            {dbFilePath(), QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM track;")});
        QCOMPARE(replica.out.trimmed(), QByteArray("ok\n2"));

        // The master's file is sound again: it takes the replica's place.
        QVERIFY(run("fault " + fault + " off"));
        QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 3, 120000);
        QCOMPARE(ClientDb::instance()->networkId(), otherNetwork ? OTHER_NETWORK : NETWORK);
        QTRY_COMPARE_WITH_TIMEOUT(noticeShown(), QString(), 5000);
    }

    // A master whose own file is corrupt (its digest right) until the wait
    // before the next download runs well past 30 s (the back-off scaled up:
    // 2 minutes after the first such file), then fixed: in place with a new
    // revision announced, or a good master of the network in its place. The
    // client does not wait the rest out: the new library is shown, the good
    // master's revision asked, within 30 s of the fix, with a replica or
    // with none.
    void fixedMasterSeenSoon_data()
    {
        QTest::addColumn<bool>("replica");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("fixed in place, with a replica") << true << false;
        QTest::newRow("fixed in place, no replica") << false << false;
        QTest::newRow("a good master in its place") << true << true;
    }

    void fixedMasterSeenSoon()
    {
        QFETCH(bool, replica);
        QFETCH(bool, replaced);
        const QStringList uuid {"--uuid", MASTER_ID};
        const QString file
            = m_dir.filePath(QStringLiteral("fixed-%1-%2.db").arg(int(replica)).arg(int(replaced)));
        QFile::remove(file);
        setValue(SECTION_DATABASE + REPLICATION_RETRY_DELAY, 8000);
        LogCapture log;
        if (replica) {
            startMaster(file, NETWORK, LIBRARY, uuid);
            DCMainWindow::instance();
            QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 2, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(ClientDb::instance()->currentRevision(), LIBRARY_REVISION,
                                      30000);
            QVERIFY(run("fault zero-page"));
            // The master's changes from the replica's revision are gone:
            // only a clone brings the replica up to date.
            QVERIFY(run("fault invalid"));
            for (const QString& line : THIRD_ALBUM)
                QVERIFY2(run(line), qPrintable(line));
            QTRY_VERIFY_WITH_TIMEOUT(noticeShown().startsWith(UNREADABLE_NOTICE), 60000);
        } else {
            startMaster(file, NETWORK, LIBRARY + THIRD_ALBUM,
                        uuid + QStringList {"--fault", "zero-page"});
            DCMainWindow::instance();
            QTRY_COMPARE_WITH_TIMEOUT(libraryMessage(), UNREADABLE, 60000);
        }
        // The log says whether there was a replica to keep.
        QCOMPARE(linesWith(log.warnings(), QStringLiteral("integrity check; keeping the replica"))
                     > 0,
                 replica);
        QCOMPARE(linesWith(log.warnings(), QStringLiteral("integrity check; no replica yet")) > 0,
                 !replica);
        const int unreadableDownloads = count(*m_master, QStringLiteral("http-get"));
        // The wait before the next download, as the client set it.
        const QStringList waits = log.warnings().filter(
            QStringLiteral("database file is corrupted\" - trying again in"));
        QVERIFY(!waits.isEmpty());
        const int wait = waits.constLast()
                             .section(QStringLiteral("trying again in"), 1)
                             .section(' ', 1, 1)
                             .toInt();
        QVERIFY2(wait >= 60000, qPrintable(waits.constLast()));

        QElapsedTimer sinceFix;
        sinceFix.start();
        qint64 taken = -1;
        if (replaced) {
            m_master.reset(); // says byebye
            startMaster(file, NETWORK, {}, uuid + QStringList {"--fault", "invalid"});
            const QJsonObject asked = m_master->waitFor(
                QStringLiteral("rpc"),
                [](const QJsonObject& e) { return e.value("method") == "currentDbRevision"; },
                MAX_WAIT_MS);
            taken = sinceFix.elapsed();
            qInfo().noquote() << QTest::currentDataTag() << ": the good master's revision asked"
                              << taken
                              << "ms after it started; the wait set after the corrupt file:" << wait
                              << "ms";
            QVERIFY(!asked.isEmpty());
        } else {
            QVERIFY(run("fault zero-page off"));
            QVERIFY(run("sql UPDATE album SET title = 'Second Album' WHERE id = 2"));
            QVERIFY(run("commit"));
        }
        // Bounded past the longest wait, so that a slow case says how slow.
        const bool shown = QTest::qWaitFor([&] { return albumsShown() == 3; }, MAX_WAIT_MS);
        if (!replaced) {
            taken = sinceFix.elapsed();
            qInfo().noquote() << QTest::currentDataTag() << ": the new library shown" << taken
                              << "ms after the fix; the wait set after the corrupt file:" << wait
                              << "ms";
        }
        QVERIFY(shown);
        QVERIFY2(taken <= 30000, qPrintable(QString::number(taken)));
        QCOMPARE(ClientDb::instance()->networkId(), NETWORK);
        QTRY_COMPARE_WITH_TIMEOUT(noticeShown(), QString(), 5000);
        // One download of the fixed file: the corrupt one was not fetched
        // again meanwhile.
        if (!replaced)
            QCOMPARE(count(*m_master, QStringLiteral("http-get")), unreadableDownloads + 1);
    }

    // A download cut short is tried again while the master stays, after a
    // delay, and the replica follows once the master serves it whole.
    void cutDownloadRetried()
    {
        startMaster();
        QVERIFY(run("fault cut-body"));
        DCMainWindow::instance();
        // The empty library's page says why it is empty.
        QTRY_VERIFY_WITH_TIMEOUT(libraryMessage().contains(NOT_DOWNLOADED), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(count(*m_master, "http-get") >= 2, 60000);
        const QList<qint64> at = eventTimesOf(*m_master, QStringLiteral("http-get"));
        QVERIFY2(at.at(1) - at.at(0) >= getValue<int>(SECTION_DATABASE + REPLICATION_RETRY_DELAY),
            qPrintable(QStringLiteral("%1 ms apart").arg(at.at(1) - at.at(0))));
        QVERIFY(run("fault cut-body off"));
        QTRY_COMPARE_WITH_TIMEOUT(albumsShown(), 2, 60000);
    }
};

ORVANE_GUI_TEST_MAIN(TestMasterFaults)
#include "tst_masterfaults_netns.moc"
