#include "LogCapture.h"
#include "MainWindowTestSupport.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "ClientDb.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <sys/mount.h>
#include <unistd.h>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using namespace Settings;

namespace {

const QByteArray GARBAGE = QByteArray("no database at all\n").repeated(200);
const QString INIT_FAILED
    = QStringLiteral("DCMainWindowPrivate::initClientDb: clientDb init failed: will delete and try again");
const QString REMOVE_FAILED = QStringLiteral("DCMainWindowPrivate::initClientDb: failed to remove client db file:");
const QString STILL_FAILED = QStringLiteral(
    "DCMainWindowPrivate::initClientDb: STILL failed to init DB after deleting the old one!");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// Opening the main window's replica: a damaged file, a read-only folder and
// a file another program holds locked. The window on h1, a master on h2.
class TestReplicaOpening : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    MainWindowTest::RecordingPieces m_pieces;

    DCMainWindow::DCMainWindowPrivate* d() { return DCMainWindow::instance()->privatePart(); }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        MainWindowTest::initSettings(m_dir.path());
        // No alerts from the timer while the tests look at boxes.
        setValue<bool>(SECTION_DESKTOP + HAVE_FIRST_RUN, false);
        ShellPieces::setInstance(&m_pieces);
    }

    void init()
    {
        m_pieces.reset();
        setDatabaseDir(m_dir.path());
        QFile::remove(dbFilePath());
    }

    void cleanup()
    {
        delete DCMainWindow::existingInstance();
    }

    void cleanupTestCase()
    {
        ShellPieces::setInstance(nullptr);
    }

    void garbageReplaced_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no database") << QString() << QStringLiteral("database integrity check failed");
        // A sound SQLite file of our network but without what the client
        // reads: no album table, a track table of one column.
        QTest::newRow("another schema")
            << QStringLiteral("CREATE TABLE properties (key VARCHAR UNIQUE PRIMARY KEY, value VARCHAR); "
                              "INSERT INTO properties VALUES ('network', '{net}'), ('revision', 3); "
                              "CREATE TABLE track (title TEXT); INSERT INTO track VALUES ('t');")
            << QStringLiteral("database lacks what the client reads, abandoning init: track.id,");
    }

    // A file that is no database, or none the client can read, is removed
    // and a new replica made in its place; nobody is told.
    void garbageReplaced()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        const QString path = dbFilePath();
        if (sql.isEmpty()) {
            QVERIFY(writeFile(path, GARBAGE));
        } else {
            const OrvaneTest::ProcessResult made = OrvaneTest::run(QStringLiteral("sqlite3"), {path, sql});
            QVERIFY2(made.exitCode == 0, made.err.constData());
        }
        LogCapture log;
        DCMainWindow::instance();
        QVERIFY(log.warnings().contains(INIT_FAILED));
        QVERIFY2(!log.warnings().filter(refusal).isEmpty(), qPrintable(log.warnings().join('\n')));
        QVERIFY(log.warnings().filter(REMOVE_FAILED).isEmpty());
        QVERIFY(!log.warnings().contains(STILL_FAILED));
        QVERIFY(DBase::isInited());
        QVERIFY(m_pieces.calls.isEmpty());
        QVERIFY(readFile(path).startsWith(QByteArray("SQLite format 3", 16)));
        // An independent reader finds it sound.
        const OrvaneTest::ProcessResult check
            = OrvaneTest::run(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA integrity_check;")});
        QCOMPARE(check.out.trimmed(), QByteArray("ok"));
        const OrvaneTest::ProcessResult tables
            = OrvaneTest::run(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA table_info(album);")});
        QVERIFY2(tables.out.contains("cover_id"), tables.out.constData());
    }

    // A clone file an earlier run left behind (killed once the download
    // was complete, before it took the replica's place) is removed when
    // the client starts; the replica and other files stay.
    void staleCloneRemovedAtStart()
    {
        const QString stale = dbFilePath() + QStringLiteral(".clone-Xy12Ab");
        const QString other = databaseDir().filePath(QStringLiteral("notes.clone-Xy12Ab"));
        QVERIFY(writeFile(stale, GARBAGE));
        QVERIFY(writeFile(other, GARBAGE));
        LogCapture log;
        DCMainWindow::instance();
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(other));
        QVERIFY(QFile::exists(dbFilePath()));
        QVERIFY(DBase::isInited());
        QVERIFY2(log.warnings().filter(QStringLiteral("removed a clone file left from before")).size() == 1,
            qPrintable(log.warnings().join('\n')));
        QFile::remove(other);
    }

    // On a read-only mount the damaged file can neither be opened nor
    // removed: both attempts are logged and the user is told through the
    // message hub; the window still comes up.
    void readOnlyMount()
    {
        if (!MainWindowTest::haveOwnMounts())
            QSKIP("needs a mount namespace of its own (testnet.py run gives one)");
        QTemporaryDir mountPoint;
        const QByteArray where = QFile::encodeName(mountPoint.path());
        QVERIFY2(::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0,
            qPrintable(qt_error_string(errno)));
        auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
        setDatabaseDir(mountPoint.path());
        const QString path = dbFilePath();
        QVERIFY(writeFile(path, GARBAGE));
        QVERIFY2(::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                     nullptr) == 0,
            qPrintable(qt_error_string(errno)));

        LogCapture log;
        DCMainWindow::instance();
        const QStringList warnings = log.warnings();
        QVERIFY(warnings.contains(INIT_FAILED));
        QVERIFY2(warnings.contains(REMOVE_FAILED + QStringLiteral(" \"%1\"").arg(path)), qPrintable(warnings.join('\n')));
        QVERIFY(warnings.contains(STILL_FAILED));
        QCOMPARE(m_pieces.calls,
            QStringList {"warning:Unable to access local files|Orvane is unable to access files on your "
                         "computer correctly. Please report this problem."});
        QVERIFY(!DBase::isInited());
        QVERIFY(DCMainWindow::instance()->isVisible());
        QCOMPARE(readFile(path), GARBAGE);
        delete DCMainWindow::existingInstance();
    }

    // The replica held locked by the sqlite3 program when the master's next
    // revision is written: the user is told, then the application quits.
    void lockedReplica()
    {
        DCMainWindow::instance();
        StandIn kitchen(m_net, "h2",
            {"--master", "--name", "Kitchen", "--database", m_dir.filePath("master.db"), "--interval", "1000",
                "--quiet"});
        QTRY_VERIFY_WITH_TIMEOUT(d()->cloneDone, 30000);
        QVERIFY(m_pieces.calls.isEmpty());

        QProcess holder;
        holder.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbFilePath()});
        QVERIFY(holder.waitForStarted());
        auto release = qScopeGuard([&] {
            holder.write("ROLLBACK;\n.quit\n");
            holder.closeWriteChannel();
            if (!holder.waitForFinished(10000))
                holder.kill();
        });
        holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QCOMPARE(OrvaneTest::readLine(&holder, 10000), QByteArray("locked"));

        kitchen.command("sql INSERT INTO album (title) VALUES ('Locked Out')");
        kitchen.command("commit");
        // The application's own loop, as the program runs it: quit() ends it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
        watchdog.start(90000);
        LogCapture log;
        QCoreApplication::exec();
        QVERIFY(watchdog.isActive());
        QCOMPARE(m_pieces.calls,
            QStringList {"critical:Database error|database is locked error. The application will now quit, "
                         "please reopen it to continue|"});
        QVERIFY(log.warnings().contains(QStringLiteral("saw database locked error, quitting app")));
    }
};

ORVANE_GUI_TEST_MAIN(TestReplicaOpening)
#include "tst_replicaopening_netns.moc"
