/*
 * Drives the library registry from outside, the way a remote client does. Each test writes library
 * files into a fresh temporary directory, has startManager() put a SourceManager behind a JSON-RPC
 * server on a loopback port, then sends calls through a Python child process. Requests leave as
 * one JSON line on the child's stdin; its output lines are parsed into m_events, where message()
 * finds answers and the tests find notifications. Libraries must be written before startManager(),
 * and waits must keep the event loop running, or no output is read. A process-wide log of SQLite
 * statements serves the test that checks transaction boundaries.
 */
#include "TestMain.h"

#include "JSONRPCServer.h"
#include "ManagerTestSupport.h"
#include "NotificationCenter.h"
#include "Settings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QMutex>
#include <QProcess>

#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Every statement run on every SQLite connection of the process, with its
// bound values, and the connection it ran on: which writes share a
// transaction shows from outside the code under test.
struct StatementLog
{
    // Guards the list below: SQLite runs the trace callback on whichever thread executes the
    // statement, which need not be the test's.
    QMutex mutex;
    // Kept in order of execution across all connections. The connection pointer is only compared,
    // never dereferenced, so an entry stays usable after its connection is closed.
    QList<QPair<const void*, QString>> statements;
};

// The log is a function-local static, so it is built on first use, and C++ makes that construction
// thread-safe even if the first caller is a trace callback on another thread.
StatementLog& statementLog()
{
    static StatementLog log;
    return log;
}

// The signature is the one sqlite3_trace_v2 asks for. For a statement event the third argument is
// the prepared statement, from which both the connection and the SQL with its bound values are
// obtained.
int logStatement(unsigned type, void*, void* statement, void*)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    char* sql = sqlite3_expanded_sql(stmt);
    // SQLite returns null when memory runs out or the expanded text would pass its length limit;
    // such a statement is left out of the log. Otherwise the text belongs to the caller: fromUtf8
    // copies it, after which it must go back through sqlite3_free.
    if (sql) {
        QMutexLocker locker(&statementLog().mutex);
        statementLog().statements << qMakePair(static_cast<const void*>(sqlite3_db_handle(stmt)),
                                               QString::fromUtf8(sql));
        sqlite3_free(sql);
    }
    return 0;
}

// Has the form of an SQLite extension entry point, so that it can be registered to run for each
// connection as it is opened. It must return SQLITE_OK, since an error code here would make the
// opening of the connection fail.
int traceConnection(sqlite3* db, const char**, const void*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &logStatement, nullptr);
    return SQLITE_OK;
}

// The statements of the transaction in which the first statement containing
// `marker` ran (that statement alone when it ran outside one).
QStringList transactionOf(const QString& marker)
{
    // Held to the end of the function, because `all` is a reference into the shared list and not a
    // copy.
    QMutexLocker locker(&statementLog().mutex);
    const auto& all = statementLog().statements;
    int at = -1;
    for (int i = 0; i < all.size() && at < 0; ++i) {
        if (all.at(i).second.contains(marker))
            at = i;
    }
    if (at < 0)
        return {};
    const void* connection = all.at(at).first;
    // Walks back along the same connection to find whether a transaction was open. With BEGIN,
    // INSERT x, COMMIT, INSERT marker, the walk meets COMMIT first, so `begin` stays at the marker
    // and that statement is returned alone. With BEGIN, INSERT x, INSERT marker it meets BEGIN,
    // and `begin` moves to 0.
    int begin = at;
    for (int i = at - 1; i >= 0; --i) {
        if (all.at(i).first != connection)
            continue;
        const QString sql = all.at(i).second.trimmed().toUpper();
        if (sql.startsWith("COMMIT") || sql.startsWith("ROLLBACK"))
            break;
        if (sql.startsWith("BEGIN")) {
            begin = i;
            break;
        }
    }
    if (begin == at)
        return {all.at(at).second};
    QStringList statements;
    // Runs forward from BEGIN, past the marker, and takes COMMIT in as the last entry. Statements
    // that other connections ran in between are skipped, as the log mixes them all.
    for (int i = begin; i < all.size(); ++i) {
        if (all.at(i).first != connection)
            continue;
        statements << all.at(i).second;
        if (all.at(i).second.trimmed().toUpper().startsWith("COMMIT"))
            break;
    }
    return statements;
}

// Lets a test write JSON without escaping its quotes: {'label':'x'} becomes {"label":"x"}. Each
// apostrophe is replaced, so the text cannot hold one as part of a value.
QString q(const char* text)
{
    return QString::fromUtf8(text).replace('\'', '"');
}

// QJsonDocument takes only an array or an object at the top level, so the text is wrapped in an
// array and its first element taken out again; this way a bare number or string would parse too.
// Text that does not parse gives an undefined value.
QJsonValue json(const QString& text)
{
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

}

// The library registry served over JSON-RPC on 127.0.0.1, driven by a
// Python client as the client's library dialogs drive it, with the player
// stand-in as the master.
class TestSourceManager : public QObject
{
    Q_OBJECT
private:
    // Separate from m_dir and kept for the whole run, so that settings.ini does not appear among
    // the files of the library directory, which some tests require to be empty.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Made by startManager() when a master is wanted, or earlier by a test that has to give it
    // commands before the manager connects to it.
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_master;
    std::unique_ptr<SourceManager> m_manager;
    std::unique_ptr<JSONRPCServer> m_server;
    std::unique_ptr<QProcess> m_client;
    // Messages of the Python client in order of arrival, whatever their kind. The list only grows
    // during a test, so a position counted among the answers stays valid.
    QList<QJsonObject> m_events;
    // Output bytes for which no newline has arrived yet.
    QByteArray m_pending;

    QString dbPath(const QString& file) const { return m_dir->filePath(file); }

    // Brings up the whole chain in a fixed order: player, manager, server, socket, client, and
    // last the master.
    void startManager(bool withMaster)
    {
        // An existing player is kept, which lets a test set a delay on it before the first
        // connection.
        if (withMaster && !m_pellor)
            m_pellor = std::make_unique<LocalPellor>(QStringList {"--master"});
        if (withMaster) {
            QVERIFY(m_pellor->isReady());
            m_master = ManagerTest::masterNode(*m_pellor);
            QVERIFY(m_master->isConnected());
        }
        m_manager = std::make_unique<SourceManager>();
        m_server = std::make_unique<JSONRPCServer>();
        m_server->addCallable(m_manager.get());
        // The notification centre is shared by the process and goes on after this test. Qt drops
        // the connection when the server is destroyed in cleanup(), so a later test does not
        // notify an old server.
        connect(NotificationCenter::instance(), &NotificationCenter::notified, m_server.get(),
                &JSONRPCServer::notify);
        // 127.0.0.1 only: the server would take every address.
        QTcpServer local;
        // No port is given, so the system picks a free one and parallel test runs do not collide.
        QVERIFY(local.listen(QHostAddress::LocalHost));
        const quint16 port = local.serverPort();
        // The duplicate keeps the listening socket open once `local` closes its own descriptor, so
        // the port stays bound and the server can take it over. The port and the descriptor must
        // both be read before close(), which makes them unavailable.
        const int fd = ::dup(int(local.socketDescriptor()));
        local.close();
        m_server->setListenSocket(fd);
        m_manager->init();

        m_client = std::make_unique<QProcess>();
        // Errors of the Python side go straight to the test's own output, while stdout stays
        // reserved for the JSON lines.
        m_client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A read may end in the middle of a line or bring several. If {"a":1}, a newline and {"b"
        // arrive together, the newline is found at 7, seven bytes are parsed, eight are removed,
        // and {"b" waits in m_pending for the rest.
        connect(m_client.get(), &QProcess::readyReadStandardOutput, this, [this] {
            m_pending += m_client->readAllStandardOutput();
            int newline;
            while ((newline = m_pending.indexOf('\n')) >= 0) {
                m_events << QJsonDocument::fromJson(m_pending.left(newline)).object();
                m_pending.remove(0, newline + 1);
            }
        });
        m_client->start("python3", {OrvaneTest::testsPath("source/library/library_client.py"),
                                    "127.0.0.1", QString::number(port)});
        // A python3 start: seconds on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!events("ready").isEmpty(), 60000);
        // Set only once the client has reported itself ready, so that the notifications caused by
        // the first connection to the master have a listener.
        if (m_master)
            m_manager->setMaster(m_master);
    }

    QList<QJsonObject> events(const QString& name) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject& e : m_events) {
            if (e.value("event") == name)
                list << e;
        }
        return list;
    }

    // One call through the Python client; its whole answer message.
    QJsonObject message(const QString& method, const QJsonValue& params)
    {
        // Answers are matched by order and not by id: with two answers already received, the loop
        // waits for a third and reads index 2. Calls must therefore go out one at a time.
        const int before = events("answer").size();
        // The compact form keeps the request on one line, and the newline ends it. `params` is any
        // JSON value and not just an array, which wrongParams() uses to send an object, a string
        // and null.
        m_client->write(QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact)
                        + "\n");
        QElapsedTimer clock;
        clock.start();
        // qWait runs the event loop, which the output handler of m_client needs to append the
        // answer; a plain sleep would leave the count unchanged until the 20 s were over.
        while (events("answer").size() <= before && clock.elapsed() < 20000)
            QTest::qWait(5);
        if (events("answer").size() <= before)
            return {{"timeout", true}};
        return events("answer").at(before).value("message").toObject();
    }
    // The result of a call that must not fail.
    QJsonValue call(const QString& method, const QJsonArray& params = {})
    {
        const QJsonObject answer = message(method, params);
        // A successful answer carries "error" as an explicit null. The timeout object has no such
        // key, and a missing key reads as undefined, which is not null, so a timeout is logged
        // here as well. The test itself fails only through what the caller does with the result.
        if (!answer.value("error").isNull())
            qWarning() << "call failed:" << method << answer;
        return answer.value("result");
    }
    QStringList sources()
    {
        QStringList list;
        for (const QJsonValue& v : call("sources").toArray())
            list << v.toString();
        return list;
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 2000);
        Settings::setValue(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 60000);
        // Needed for the type to be carried in queued signals and in QVariant.
        qRegisterMetaType<JSONRPC::Error>();
        ManagerTest::registerTestType();
    }
    void init()
    {
        // Replacing the pointer also deletes the directory of the previous test, whose manager
        // cleanup() has shut down by then.
        m_dir = std::make_unique<QTemporaryDir>();
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
        // Without this the "ready" event of the previous test's client would end the wait in
        // startManager() before the new client runs.
        m_events.clear();
        m_pending.clear();
    }
    // Also called in the middle of loading(), after which QtTest calls it again: the checks and
    // resets make a second run do nothing. The client goes first, while its server still exists.
    // The manager is shut down before anything it works with is released, and the server goes
    // before the manager that was registered with it.
    void cleanup()
    {
        if (m_client) {
            // The end of its input is the client's signal to finish by itself; it is killed only
            // if that takes more than 5 s.
            m_client->closeWriteChannel();
            if (!m_client->waitForFinished(5000))
                m_client->kill();
            m_client.reset();
        }
        if (m_manager)
            m_manager->shutdown();
        m_server.reset();
        m_manager.reset();
        m_master.reset();
        m_pellor.reset();
    }

    void emptyDirectory()
    {
        startManager(false);
        QCOMPARE(sources(), QStringList());
        QCOMPARE(call("statusReport"), json(q("{'label':'SourceManager'}")));
        QCOMPARE(call("findSource", {QJsonObject {{"path", "/nowhere"}}}), QJsonValue(""));
    }

    // Files the manager must not register are left as they are on disk.
    void loading()
    {
        const QString a = ManagerTest::writeLibrary("a.sourcedb", "A");
        // A byte copy, so both files carry the same uuid and only one of them can be registered.
        QVERIFY(QFile::copy(dbPath("a.sourcedb"), dbPath("twin.sourcedb")));
        // Upper case on purpose: the extension has to be recognised in either case.
        const QString capital = ManagerTest::writeLibrary("C.SOURCEDB", "Capital");
        ManagerTest::writeLibrary("untyped.sourcedb", "Untyped");
        QCOMPARE(OrvaneTest::run("sqlite3", {dbPath("untyped.sourcedb"),
                                              "DELETE FROM properties WHERE key='type'"})
                     .exitCode,
                 0);
        const QString noUuid = ManagerTest::writeLibrary("nouuid.sourcedb", "NoUuid");
        QCOMPARE(OrvaneTest::run("sqlite3", {dbPath("nouuid.sourcedb"),
                                              "DELETE FROM properties WHERE key='uuid'"})
                     .exitCode,
                 0);
        const QString upnp = ManagerTest::writeLibrary("upnp.sourcedb", "UPnP", {}, {}, "upnp");

        // The first of the twins listed is the one registered.
        const QStringList listed = QDir(m_dir->path())
                                       .entryList({"*.sourcedb"}, QDir::Files, QDir::Unsorted);
        // The order of an unsorted listing is up to the file system, so the skipped file is worked
        // out and not assumed. If a.sourcedb is at 0 and twin.sourcedb at 2, the twin is the one
        // that must stay untouched.
        const QString skippedTwin = listed.indexOf("a.sourcedb") < listed.indexOf("twin.sourcedb")
            ? "twin.sourcedb"
            : "a.sourcedb";
        QMap<QString, QByteArray> untouched;
        for (const QString& file : {skippedTwin, QString("untyped.sourcedb"),
                                    QString("nouuid.sourcedb"), QString("upnp.sourcedb")})
            untouched.insert(file, ManagerTest::fileBytes(dbPath(file)));

        startManager(false);
        // The uuids are sorted because the registry is expected to list them in that order, and
        // not in the order the files were found.
        QStringList expected {a, capital};
        expected.sort();
        QCOMPARE(sources(), expected);
        QCOMPARE(call("sourceInfo", {capital}).toObject().value("name").toString(),
                 QString("Capital"));
        QCOMPARE(call("statusReport"),
                 QJsonValue(QJsonObject {{"label", "SourceManager"}, {a, "A"}, {capital, "Capital"}}));
        QVERIFY(!sources().contains(upnp));
        QVERIFY(!noUuid.isEmpty());
        // The manager is taken down before the files are compared, so that a write made at
        // shutdown would show as well.
        cleanup();
        for (auto it = untouched.constBegin(); it != untouched.constEnd(); ++it)
            QVERIFY2(ManagerTest::fileBytes(dbPath(it.key())) == it.value(), qPrintable(it.key()));
    }

    // Files of an add that was cut off (a kill, a power cut): one without
    // tables and one with only its uuid go at start; a file that is no
    // database and one that lacks only its type stay as they are.
    void unfinishedFilesRemoved()
    {
        {
            QFile empty(dbPath("musicfolder_0.sourcedb"));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        {
            TestSource begun;
            QVERIFY(begun.testDb()->init("musicfolder_1.sourcedb"));
        }
        {
            // The block matters: QFile buffers its writes, and leaving the scope closes the file,
            // so the text is on disk before its bytes are read for the later comparison.
            QFile junk(dbPath("junk.sourcedb"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a database, not even close to one");
        }
        ManagerTest::writeLibrary("untyped.sourcedb", "Untyped");
        QCOMPARE(OrvaneTest::run("sqlite3", {dbPath("untyped.sourcedb"),
                                              "DELETE FROM properties WHERE key='type'"})
                     .exitCode,
                 0);
        const QByteArray junkBytes = ManagerTest::fileBytes(dbPath("junk.sourcedb"));
        const QByteArray untypedBytes = ManagerTest::fileBytes(dbPath("untyped.sourcedb"));
        const QString a = ManagerTest::writeLibrary("a.sourcedb", "A");

        startManager(false);
        QCOMPARE(sources(), QStringList {a});
        QVERIFY(!QFile::exists(dbPath("musicfolder_0.sourcedb")));
        QVERIFY(!QFile::exists(dbPath("musicfolder_1.sourcedb")));
        QCOMPARE(ManagerTest::fileBytes(dbPath("junk.sourcedb")), junkBytes);
        QCOMPARE(ManagerTest::fileBytes(dbPath("untyped.sourcedb")), untypedBytes);
    }

    // A client repeating "addSource" after a lost answer gets the library
    // its first call made.
    void addSourceRepeated()
    {
        startManager(true);
        const QJsonObject data {{"type", "test"}, {"name", "New"}, {"path", "/music"},
                                {"properties", QJsonObject {{"filter-hidef", true}}}};
        const QString uuid = call("addSource", {data}).toString();
        QVERIFY(!QUuid(uuid).isNull());
        QCOMPARE(call("addSource", {data}).toString(), uuid);
        QCOMPARE(sources(), QStringList {uuid});
        QCOMPARE(QDir(m_dir->path()).entryList({"*.sourcedb"}, QDir::Files).size(), 1);
        // Only the path differs from the first call. Type, name and properties are equal, so this
        // shows that the path is what tells a new library from a repeated request.
        QJsonObject other = data;
        other["path"] = "/other";
        const QString second = call("addSource", {other}).toString();
        QVERIFY(!QUuid(second).isNull());
        QVERIFY(second != uuid);
        QCOMPARE(sources().size(), 2);
    }

    // A library added with a share's credentials is written whole in one
    // transaction, with the mark that the user accepted it: a stop at any
    // moment leaves either no library or all of it.
    void addedLibraryInOneTransaction()
    {
        // Applies to connections opened from now on, hence before startManager(). Cancelling it
        // after the call stops the tracing of new connections, while those already open go on
        // writing to the log.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
        startManager(true);
        const QString folder = m_dir->filePath("music");
        QVERIFY(QDir().mkpath(folder));
        const QJsonObject data {
            {"type", "musicfolder"}, {"name", "Share"}, {"path", folder},
            {"properties", QJsonObject {{"filter-hidef", false},
                                        {"username", "share-user"},
                                        {"password", "share-secret"}}}};
        const QString uuid = call("addSource", {data}).toString();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
        QVERIFY(!QUuid(uuid).isNull());
        // The apostrophes belong to the marker: expanded SQL shows a text value in quotes, so a
        // mere file name such as musicfolder_1.sourcedb does not match.
        const QStringList written = transactionOf("'musicfolder'");
        // A statement that ran outside a transaction comes back as a list of one, and a marker
        // that was not found as an empty list; the size is tested first so that first() is not
        // called on an empty list.
        QVERIFY2(written.size() > 1 && written.first().startsWith("BEGIN"),
                 qPrintable(written.join("\n")));
        for (const char* value : {"'share-user'", "'share-secret'", "'already-accepted'",
                                  "'Share'"}) {
            bool found = false;
            for (const QString& sql : written)
                found = found || sql.contains(QLatin1String(value));
            QVERIFY2(found, value);
        }
    }

    // "lib", "lib/", "lib/./" and a link to it are one folder: one library.
    void addSourceSameFolderSpelledDifferently()
    {
        startManager(true);
        const QString folder = m_dir->filePath("lib");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(folder, m_dir->filePath("link-to-lib")));
        // Everything but the path is the same in each call, so a different uuid could come only
        // from the way the path is spelled.
        const auto add = [&](const QString& path) {
            const QJsonObject data {{"type", "musicfolder"}, {"name", "Lib"}, {"path", path},
                                    {"properties", QJsonObject {{"filter-hidef", true}}}};
            return call("addSource", {data}).toString();
        };
        const QString uuid = add(folder);
        QVERIFY(!QUuid(uuid).isNull());
        for (const QString& spelling : {folder + "/", folder + "/./", m_dir->filePath("link-to-lib"),
                                        m_dir->filePath("lib/../lib")})
            QCOMPARE(add(spelling), uuid);
        QCOMPARE(sources(), QStringList {uuid});
        QCOMPARE(QDir(m_dir->path()).entryList({"*.sourcedb"}, QDir::Files).size(), 1);
    }

    void addSourceRefusals_data()
    {
        // The first row uses a type that is accepted elsewhere, so the absence of a master is the
        // only reason for its refusal; the other two have a master and fail on the type.
        QTest::addColumn<bool>("withMaster");
        QTest::addColumn<QString>("type");
        QTest::newRow("no master") << false << QString("test");
        QTest::newRow("upnp") << true << QString("upnp");
        QTest::newRow("no type") << true << QString();
    }
    void addSourceRefusals()
    {
        QFETCH(bool, withMaster);
        QFETCH(QString, type);
        startManager(withMaster);
        const QJsonObject data {{"type", type}, {"name", "New"}, {"path", m_dir->path()},
                                {"properties", QJsonObject {{"filter-hidef", true}}}};
        QCOMPARE(call("addSource", {data}), QJsonValue(""));
        QCOMPARE(sources(), QStringList());
        // The filter takes in files of any name, so a journal or a half-made database left by a
        // refused call would be found too.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    void addAndDelete()
    {
        startManager(true);
        const QJsonObject data {{"type", "test"}, {"name", "New"}, {"path", "/music"},
                                {"properties", QJsonObject {{"filter-hidef", true}}}};
        const QString uuid = call("addSource", {data}).toString();
        QVERIFY(!QUuid(uuid).isNull());
        QCOMPARE(sources(), QStringList {uuid});
        // The exact name matters further down, where another process opens this file and its
        // journal is looked for by name.
        QVERIFY(QFile::exists(dbPath("test_1.sourcedb")));
        const QJsonObject proposal
            = m_pellor->waitFor("rpc", [](const QJsonObject& e) {
                  return e.value("method") == "proposeSource";
              }).value("params").toArray().at(2).toObject();
        QCOMPARE(proposal.value("already-accepted"), QJsonValue(true));
        const QJsonObject info = call("sourceInfo", {uuid}).toObject();
        // Converted through QVariant so that the test does not depend on whether the stored
        // property comes back as a JSON boolean, a number or text.
        QCOMPARE(info.value("filter-hidef").toVariant().toBool(), true);
        QCOMPARE(info.value("name"), QJsonValue("New"));
        QCOMPARE(call("findSource", {QJsonObject {{"path", "/music"}}}), QJsonValue(uuid));

        call("renameSource", {uuid, "Renamed"});
        QCOMPARE(call("sourceInfo", {uuid}).toObject().value("name"), QJsonValue("Renamed"));

        // A write of the file that is under way (another process's here)
        // has its journal beside it: it goes with the file.
        QProcess writer;
        // With isolation_level=None the Python module starts no transaction of its own, so BEGIN
        // IMMEDIATE controls it. The insert creates the journal, the printed line tells the test
        // that it exists, and the read of stdin holds the transaction open until the write channel
        // is closed.
        writer.start("python3", {"-c",
                                 "import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('BEGIN IMMEDIATE')\n"
                                 "c.execute(\"INSERT INTO properties VALUES ('x', 'y')\")\n"
                                 "print('writing', flush=True)\n"
                                 "sys.stdin.read()\n",
                                 dbPath("test_1.sourcedb")});
        QVERIFY(writer.waitForStarted());
        QCOMPARE(OrvaneTest::readLine(&writer, 60000).trimmed(), QByteArray("writing"));
        QVERIFY(QFile::exists(dbPath("test_1.sourcedb-journal")));
        // Compared with null on purpose: after a timeout "result" would be missing, thus
        // undefined, and the comparison would fail.
        QCOMPARE(message("deleteSource", QJsonArray {uuid}).value("result"), QJsonValue());
        QCOMPARE(sources(), QStringList());
        QVERIFY(!QFile::exists(dbPath("test_1.sourcedb")));
        QVERIFY(!QFile::exists(dbPath("test_1.sourcedb-journal")));
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(30000));
        const QJsonObject deleted = m_pellor->waitFor("rpc", [](const QJsonObject& e) {
            return e.value("method") == "deleteSourceByUUID";
        });
        QCOMPARE(deleted.value("params").toArray(), QJsonArray {uuid});
        // Unknown uuids change nothing.
        QCOMPARE(message("deleteSource", QJsonArray {uuid}).value("error"), QJsonValue());
        QCOMPARE(call("sourceInfo", {uuid}), QJsonValue());
        QCOMPARE(call("sourceSyncStatus", {uuid}), QJsonValue());
        QCOMPARE(call("sourceImportReport", {uuid}), QJsonValue());
        QCOMPARE(call("willSourceSyncAutomatically", {uuid}), QJsonValue(false));
    }

    void syncSettingsAndProperties()
    {
        const QString a = ManagerTest::writeLibrary("a.sourcedb", "A");
        const QString b = ManagerTest::writeLibrary("b.sourcedb", "B");
        startManager(false);
        // The status of a library at rest; syncStatusWhileResyncing() waits for the same three
        // values to return.
        QCOMPARE(call("sourceSyncStatus", {a}), json("[0,-1,-1]"));
        QCOMPARE(call("sourceImportReport", {a}), QJsonValue());
        QCOMPARE(call("willSourceSyncAutomatically", {a}), QJsonValue(true));
        call("sourceSetManualSync", {a, true});
        QCOMPARE(call("willSourceSyncAutomatically", {a}), QJsonValue(false));
        QCOMPARE(call("sourceInfo", {a}).toObject().value("manual-sync"), QJsonValue(true));
        QCOMPARE(call("sourceInfo", {b}).toObject().value("manual-sync"), QJsonValue(false));
        call("sourceManualSync", {a});

        // The key is expected to be there with a null value until the property is set, since a
        // missing key would read as undefined and not compare equal to null.
        QCOMPARE(call("sourceInfo", {a}).toObject().value("filter-hidef"), QJsonValue());
        call("sourceSetProperties", {"{00000000-0000-0000-0000-000000000001}",
                                     QJsonObject {{"filter-hidef", true}}});
        QCOMPARE(call("sourceInfo", {a}).toObject().value("filter-hidef"), QJsonValue());
        call("sourceSetProperties", {"", QJsonObject {{"filter-hidef", false}}});
        for (const QString& uuid : {a, b})
            QCOMPARE(call("sourceInfo", {uuid}).toObject().value("filter-hidef").toVariant()
                         .toBool(),
                     false);
        // Sets one library only; the checks after it make sure that the value of the other, set by
        // the call before, is not carried along.
        call("sourceSetProperties", {b, QJsonObject {{"filter-hidef", true}}});
        QCOMPARE(call("sourceInfo", {a}).toObject().value("filter-hidef").toVariant().toBool(),
                 false);
        QCOMPARE(call("sourceInfo", {b}).toObject().value("filter-hidef").toVariant().toBool(),
                 true);
        call("deleteAllSources");
        QCOMPARE(sources(), QStringList());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    // While the master holds its answers the library reports its resync,
    // and tells the client that its status changed.
    void syncStatusWhileResyncing()
    {
        // Three tracks, so that the total reported during the resync has a known value.
        const QString uuid = ManagerTest::writeLibrary(
            "a.sourcedb", "A", {{"one", "/a/1.mp3"}, {"two", "/a/2.mp3"}, {"three", "/a/3.mp3"}});
        // Created here and not by startManager(), because the delay must be in force before the
        // library starts its resync; otherwise that could be over before the first poll.
        m_pellor = std::make_unique<LocalPellor>(QStringList {"--master"});
        QVERIFY(m_pellor->commandDone("delay sourceResyncTrack 1500"));
        startManager(true);
        QList<QJsonValue> seen;
        QElapsedTimer clock;
        clock.start();
        // Records a status only when it differs from the last one. The idle status ends the loop
        // only after something else was seen: [0,-1,-1], [2,0,3], [0,-1,-1] gives three entries
        // and stops, while an idle status at the very start does not.
        while (clock.elapsed() < 30000) {
            const QJsonValue status = call("sourceSyncStatus", {uuid});
            if (seen.isEmpty() || seen.last() != status)
                seen << status;
            if (status == json("[0,-1,-1]") && seen.size() > 1)
                break;
            QTest::qWait(50);
        }
        QJsonArray shown;
        for (const QJsonValue& status : seen)
            shown << status;
        QVERIFY2(seen.size() >= 3, QJsonDocument(shown).toJson(QJsonDocument::Compact).constData());
        bool resyncing = false;
        for (const QJsonValue& status : seen) {
            const QJsonArray list = status.toArray();
            QCOMPARE(list.size(), 3);
            // A first element of 2 marks the resync; the other two are then the tracks done and
            // the total, so [2,1,3] means one of three.
            if (list.at(0).toInt() == 2) {
                resyncing = true;
                QCOMPARE(list.at(2).toInt(), 3);
                QVERIFY(list.at(1).toInt() >= 0 && list.at(1).toInt() <= 3);
            }
        }
        QVERIFY(resyncing);
        QCOMPARE(seen.last(), json("[0,-1,-1]"));
        // The notification carries the uuid alone, so a client has to call "sourceSyncStatus" to
        // learn the new state.
        bool notified = false;
        for (const QJsonObject& e : events("notification"))
            notified |= e.value("method") == "sourceSyncStatus"
                && e.value("params").toArray() == QJsonArray {uuid};
        QVERIFY(notified);
    }

    // The master's "sourceStateChanged" makes the library connect again;
    // every 10 s each library confirms that it is online.
    void masterNotificationAndOnlineChecks()
    {
        const QString uuid = ManagerTest::writeLibrary("a.sourcedb", "A", {{"one", "/a/1.mp3"}});
        startManager(true);
        auto onlineCalls = [this] { return m_pellor->rpcCalls("sourceBecomeOnline").size(); };
        // Waits for the end of the first resync, so that the online call belonging to the start is
        // already counted in `before`.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_pellor->rpcCalls("endResyncForSource").isEmpty(), 20000);
        const int before = onlineCalls();
        QVERIFY(m_pellor->commandDone("notify sourceStateChanged [\"" + uuid + "\"]"));
        QTRY_VERIFY_WITH_TIMEOUT(onlineCalls() > before, 10000);
        // An unknown uuid reconnects nothing.
        const int after = onlineCalls();
        QVERIFY(m_pellor->commandDone("notify sourceStateChanged [\"{00000000-0000-0000-0000-000000000009}\"]"));
        // Besides checking the list, this round trip keeps the event loop running, which gives the
        // notification time to be handled before the count is compared.
        QCOMPARE(call("sources"), QJsonValue(QJsonArray {uuid}));
        QCOMPARE(onlineCalls(), after);

        QTRY_VERIFY_WITH_TIMEOUT(m_pellor->rpcCalls("sourceConfirmOnline2").size() >= 2, 40000);
        QList<qint64> times;
        const QList<QJsonObject> all = m_pellor->events();
        const QList<qint64> at = m_pellor->eventTimes();
        // events() and eventTimes() are read as parallel lists, the time at index i belonging to
        // the event at index i.
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).value("event") == "rpc"
                && all.at(i).value("method") == "sourceConfirmOnline2")
                times << at.value(i);
        }
        QVERIFY(times.size() >= 2);
        // The bound is 9000 ms for a 10 s interval, which leaves a second for delays in delivery:
        // a gap of 9600 passes, one of 5000 does not.
        QVERIFY2(times.at(1) - times.at(0) >= 9000, qPrintable(QString::number(times.at(1) - times.at(0))));
        QCOMPARE(m_pellor->rpcCalls("sourceConfirmOnline2").first().value("params").toArray(),
                 QJsonArray {uuid});
    }

    // A library that went offline (its folder gone) held no master when it
    // became available again: the next online check gives it the master.
    void availableAgainGetsTheMaster()
    {
        ManagerTest::writeLibrary("a.sourcedb", "A", {{"one", "/a/1.mp3"}});
        startManager(true);
        QTRY_VERIFY_WITH_TIMEOUT(!m_pellor->rpcCalls("endResyncForSource").isEmpty(), 20000);
        ManagedTestSource* source = ManagedTestSource::byName("A");
        QVERIFY(source);
        source->testDb()->setAvailable(false);
        QTRY_COMPARE(m_pellor->rpcCalls("sourceBecomeOffline").size(), 1);
        QVERIFY(!source->testDb()->master());
        const int online = m_pellor->rpcCalls("sourceBecomeOnline").size();
        source->testDb()->setAvailable(true);
        // Becoming available does not bring the master back by itself; this makes sure that the
        // check invoked next is what does it.
        QVERIFY(!source->testDb()->master());
        // Invoked by name, which spares the test the wait for the periodic check. The next line
        // reads the result at once, so the call has to run directly and not through the event
        // queue.
        QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "checkSourcesOnline"));
        QCOMPARE(source->testDb()->master(), m_master);
        QTRY_VERIFY_WITH_TIMEOUT(m_pellor->rpcCalls("sourceBecomeOnline").size() > online, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(source->testDb()->inSync(), 10000);
    }

    // Calls with params of the wrong type, too few or too many: an answer,
    // and nothing changes.
    void wrongParams()
    {
        const QString uuid = ManagerTest::writeLibrary("a.sourcedb", "A");
        startManager(true);
        const QJsonObject infoBefore = call("sourceInfo", {uuid}).toObject();
        const QStringList sourcesBefore = sources();
        const QJsonObject map {{"a", 1}};
        const QJsonArray list {1, 2};
        // Most entries use the uuid of the real library, so a call that was wrongly carried out
        // would change or delete something the checks after the loop look at. The last three send
        // params that are no array at all.
        const QList<QPair<QString, QJsonValue>> calls {
            {"sources", QJsonArray {uuid}},
            {"findSource", QJsonArray {}},
            {"findSource", QJsonArray {list}},
            {"addSource", QJsonArray {}},
            {"addSource", QJsonArray {"test"}},
            {"addSource", QJsonArray {list}},
            {"addSource", QJsonArray {QJsonObject {{"type", list}}}},
            {"addSource", QJsonArray {QJsonObject {{"type", "test"}}, 1}},
            {"deleteSource", QJsonArray {}},
            {"deleteSource", QJsonArray {map}},
            {"deleteSource", QJsonArray {list}},
            {"deleteSource", QJsonArray {uuid, uuid}},
            {"deleteAllSources", QJsonArray {1}},
            {"renameSource", QJsonArray {uuid}},
            {"renameSource", QJsonArray {uuid, map}},
            {"renameSource", QJsonArray {map, "x"}},
            {"sourceInfo", QJsonArray {}},
            {"sourceInfo", QJsonArray {map}},
            {"sourceSyncStatus", QJsonArray {list}},
            {"sourceImportReport", QJsonArray {}},
            {"sourceManualSync", QJsonArray {map}},
            {"sourceSetManualSync", QJsonArray {uuid}},
            {"sourceSetManualSync", QJsonArray {uuid, map}},
            {"willSourceSyncAutomatically", QJsonArray {}},
            {"sourceSetProperties", QJsonArray {uuid}},
            {"sourceSetProperties", QJsonArray {uuid, "filter-hidef"}},
            {"sourceSetProperties", QJsonArray {uuid, list}},
            {"statusReport", QJsonArray {uuid}},
            {"sources", QJsonValue(map)},
            {"deleteSource", QJsonValue(uuid)},
            {"deleteSource", QJsonValue()},
        };
        for (const auto& c : calls) {
            const QJsonObject answer = message(c.first, c.second);
            // Checked apart from the answer's form, so that a call that got no reply is reported
            // by its method name.
            QVERIFY2(!answer.contains("timeout"), qPrintable(c.first));
            QVERIFY2(answer.contains("error") && answer.contains("id"),
                     qPrintable(c.first + " "
                                + QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        }
        QCOMPARE(sources(), sourcesBefore);
        QCOMPARE(call("sourceInfo", {uuid}).toObject(), infoBefore);
        QVERIFY(QFile::exists(dbPath("a.sourcedb")));
        QCOMPARE(QDir(m_dir->path()).entryList({"*.sourcedb"}, QDir::Files),
                 QStringList {"a.sourcedb"});
        // The master must not have been told of a deletion either, which the local file and the
        // source list alone would not show.
        QVERIFY(m_pellor->rpcCalls("deleteSourceByUUID").isEmpty());
    }
};

// The moc output is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs its meta-object code in the same translation unit.
ORVANE_TEST_MAIN(TestSourceManager)
#include "tst_sourcemanager.moc"
