#include "TestMain.h"

#include "../model/StandInNode.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "Settings.h"
#include "StreamingCredentials.h"
#include "We7Widget.h"
#include "services/ServiceSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

const int CREDENTIALS_WAIT_MS = 30000;

// The replica's users 3 and 5; 5 has a we7 record written with its members
// in another order and spacing than this client writes them.
const char* const CREDENTIALS_REPLICA = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (3, 'Ann', 0)")
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (5, 'Bo', 0)")
db.execute("INSERT INTO user_data (user_id, key, json) VALUES (5, 'we7', ?)",
           ('{ "username" : "eve", "password" : "Pw 5", "credentialsValid" : false }',))
db.commit()
)py";

// The rows of user_data as python reads them: "user|key|members in order|values".
const char* const CREDENTIALS_READ = R"py(
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for user, key, text in db.execute("SELECT user_id, key, json FROM user_data ORDER BY user_id, key"):
    pairs = json.loads(text, object_pairs_hook=list)
    print("%d|%s|%s|%s" % (user, key, ",".join(p[0] for p in pairs), json.dumps([p[1] for p in pairs])))
)py";

}

// The per-user streaming accounts against a master stand-in of each
// software version and a replica read back by python3's sqlite3.
class TestStreamingCredentials : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void storing_data();
    void storing();
    void equalRecordStoresNothing();
    void namelessRecordClearsOnly();
    void withoutMasterOrDatabase();
    void reading();
    void allUsersStoreNothing();
    void deezerKey();

private:
    // Connects a master stand-in of the version to the controller.
    bool connectMaster(const QString& version);
    QStringList replicaRows();
    // True when an echo sent now reaches the master with no "setUserData"
    // before it: a call made earlier would have left first.
    bool noRecordSent();

    QTemporaryDir m_dir;
    // The master stand-ins by software version, started once each; the
    // ones the current case uses.
    std::map<QString, std::unique_ptr<LocalPellor>> m_standIns;
    QMap<QString, QSharedPointer<Node>> m_masters;
    LocalPellor* m_masterStandIn = nullptr;
    QSharedPointer<Node> m_master;
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<DCController> m_controller;
};

void TestStreamingCredentials::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST, Settings::WE7_HOST,
                                      Settings::WE7_SECURE_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host, "127.0.0.1:1");
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::INTERNET_CHECK_URL, "http://127.0.0.1:1/");
}

void TestStreamingCredentials::init()
{
    const QString folder = m_dir.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    setDatabaseDir(folder);
    m_db = std::make_unique<ClientDb>();
    QVERIFY(m_db->init());
    const OrvaneTest::ProcessResult written = OrvaneTest::run("python3", {"-c", CREDENTIALS_REPLICA, dbFilePath()});
    QVERIFY2(written.exitCode == 0, written.err.constData());
    m_controller = std::make_unique<DCController>();
    m_controller->setDatabase(m_db.get());
}

void TestStreamingCredentials::cleanup()
{
    m_controller.reset();
    m_master.clear();
    m_masterStandIn = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_db.reset();
}

void TestStreamingCredentials::cleanupTestCase()
{
    m_masters.clear();
    m_standIns.clear();
}

bool TestStreamingCredentials::connectMaster(const QString& version)
{
    if (!m_masters.contains(version)) {
        QSharedPointer<Node> node = connectToStandIn(m_standIns[version], {"--master", "--software-version", version});
        if (!node || !QTest::qWaitFor([node, version] { return node->softwareVersion() == version; },
                                      CREDENTIALS_WAIT_MS))
            return false;
        m_masters.insert(version, node);
    }
    m_master = m_masters.value(version);
    m_masterStandIn = m_standIns[version].get();
    m_masterStandIn->clear();
    m_controller->setMaster(m_master);
    return true;
}

QStringList TestStreamingCredentials::replicaRows()
{
    const OrvaneTest::ProcessResult read = OrvaneTest::run("python3", {"-c", CREDENTIALS_READ, dbFilePath()});
    return QString::fromUtf8(read.out).split('\n', Qt::SkipEmptyParts);
}

bool TestStreamingCredentials::noRecordSent()
{
    m_master->call("echo", {1});
    const QJsonObject echo = m_masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "echo"; }, CREDENTIALS_WAIT_MS);
    return !echo.isEmpty() && m_masterStandIn->rpcCalls("setUserData").isEmpty();
}

// A master of revision 16721 or later is sent "setUserData"; an older one,
// or a version not of three numbers, gets the record written into the
// replica instead, its members in key order.
void TestStreamingCredentials::storing_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("sent");
    QTest::newRow("1.2.16721") << "1.2.16721" << true;
    QTest::newRow("1.2.16720") << "1.2.16720" << false;
    QTest::newRow("1.2") << "1.2" << false;
    QTest::newRow("1.2.3.4") << "1.2.3.4" << false;
    QTest::newRow("1.2.x") << "1.2.x" << false;
}

void TestStreamingCredentials::storing()
{
    QFETCH(QString, version);
    QFETCH(bool, sent);
    QVERIFY(connectMaster(version));
    We7Widget page(m_controller.get());
    m_masterStandIn->clear();
    QVERIFY(page.setWe7UserData(3, We7Widget::UserData {"bob", "Pw & \"x\"", false}));
    const QStringList before5 = replicaRows().filter(QRegularExpression("^5\\|"));
    if (sent) {
        const QJsonObject call = m_masterStandIn->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "setUserData"; }, CREDENTIALS_WAIT_MS);
        QVERIFY(!call.isEmpty());
        const QJsonArray params = call.value("params").toArray();
        QCOMPARE(params.size(), 3);
        QCOMPARE(params.at(0).toInt(), 3);
        QCOMPARE(params.at(1).toString(), QStringLiteral("we7"));
        QCOMPARE(params.at(2).toObject(), QJsonObject({{"username", "bob"}, {"password", "Pw & \"x\""},
                                                       {"credentialsValid", false}}));
        QVERIFY(replicaRows().filter(QRegularExpression("^3\\|")).isEmpty());
    } else {
        QCOMPARE(replicaRows().filter(QRegularExpression("^3\\|")),
                 QStringList({QStringLiteral("3|we7|credentialsValid,password,username|[false, \"Pw & \\\"x\\\"\", \"bob\"]")}));
        QCOMPARE(m_masterStandIn->rpcCalls("setUserData").size(), 0);
    }
    QCOMPARE(replicaRows().filter(QRegularExpression("^5\\|")), before5);
}

// A record equal member for member to the replica's sends and writes
// nothing, whatever the stored text looks like.
void TestStreamingCredentials::equalRecordStoresNothing()
{
    for (const QString& version : {QStringLiteral("1.2.16721"), QStringLiteral("1.2.16720")}) {
        QVERIFY(connectMaster(version));
        We7Widget page(m_controller.get());
        m_masterStandIn->clear();
        const QStringList before = replicaRows();
        QVERIFY(page.setWe7UserData(5, We7Widget::UserData {"eve", "Pw 5", false}));
        QCOMPARE(replicaRows(), before);
        QVERIFY(noRecordSent());
    }
}

// A record without a name (a sign-out, a cancelled sign-in) clears a stored
// account; for a user with none stored it sends and writes nothing, in
// place of a record of a null name and password.
void TestStreamingCredentials::namelessRecordClearsOnly()
{
    for (const QString& version : {QStringLiteral("1.2.16721"), QStringLiteral("1.2.16720")}) {
        QVERIFY(connectMaster(version));
        We7Widget page(m_controller.get());
        m_masterStandIn->clear();
        const QStringList before = replicaRows();
        QVERIFY(page.setWe7UserData(3, We7Widget::UserData()));
        QVERIFY(StreamingCredentials::store(m_controller.get(), 5, "deezer", {QString(), QString(), false}));
        QVERIFY(StreamingCredentials::store(m_controller.get(), 3, "deezer", {"", "", false}));
        QCOMPARE(replicaRows(), before);
        QVERIFY(noRecordSent());
    }
    // User 5's we7 account is cleared.
    QVERIFY(connectMaster("1.2.16721"));
    We7Widget page(m_controller.get());
    QVERIFY(page.setWe7UserData(5, We7Widget::UserData()));
    const QJsonObject call = m_masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "setUserData"; }, CREDENTIALS_WAIT_MS);
    QCOMPARE(call.value("params").toArray().at(0).toInt(), 5);
    QCOMPARE(call.value("params").toArray().at(1).toString(), QStringLiteral("we7"));
}

// Without a master nothing is stored, even with a database; without a
// database neither, and reading gives the default record.
void TestStreamingCredentials::withoutMasterOrDatabase()
{
    We7Widget page(m_controller.get());
    const QStringList before = replicaRows();
    QVERIFY(!page.setWe7UserData(3, We7Widget::UserData {"bob", "pw", false}));
    QCOMPARE(replicaRows(), before);

    QVERIFY(connectMaster("1.2.16720"));
    m_controller->setDatabase(nullptr);
    QVERIFY(!page.setWe7UserData(3, We7Widget::UserData {"bob", "pw", false}));
    QCOMPARE(replicaRows(), before);
    const We7Widget::UserData none = page.getWe7UserData(5);
    QCOMPARE(none.username, QString());
    QCOMPARE(none.password, QString());
    QCOMPARE(none.credentialsValid, false);
}

// The replica's record, or the default one when the user has none.
void TestStreamingCredentials::reading()
{
    We7Widget page(m_controller.get());
    const We7Widget::UserData stored = page.getWe7UserData(5);
    QCOMPARE(stored.username, QStringLiteral("eve"));
    QCOMPARE(stored.password, QStringLiteral("Pw 5"));
    QCOMPARE(stored.credentialsValid, false);
    const We7Widget::UserData none = page.getWe7UserData(3);
    QVERIFY(none.username.isEmpty());
    QVERIFY(none.password.isEmpty());
    QVERIFY(!none.credentialsValid);
    QVERIFY(StreamingCredentials::read(m_controller.get(), 5, "deezer").username.isEmpty());
}

// All users (0) have no account: nothing is sent or written, and storing
// fails.
void TestStreamingCredentials::allUsersStoreNothing()
{
    for (const QString& version : {QStringLiteral("1.2.16721"), QStringLiteral("1.2.16720")}) {
        QVERIFY(connectMaster(version));
        We7Widget page(m_controller.get());
        m_masterStandIn->clear();
        const QStringList before = replicaRows();
        QVERIFY(!page.setWe7UserData(0, We7Widget::UserData {"bob", "pw", false}));
        QVERIFY(!StreamingCredentials::store(m_controller.get(), 0, "deezer", {"bob", "pw", false}));
        QCOMPARE(replicaRows(), before);
        QVERIFY(noRecordSent());
    }
}

// The Deezer record: the same steps under its own key, beside the we7 one.
void TestStreamingCredentials::deezerKey()
{
    QVERIFY(connectMaster("1.2.16720"));
    QVERIFY(StreamingCredentials::store(m_controller.get(), 5, "deezer", {"dz@example.org", "pw", false}));
    QCOMPARE(replicaRows(), QStringList({R"(5|deezer|credentialsValid,password,username|[false, "pw", "dz@example.org"])",
                                         R"(5|we7|username,password,credentialsValid|["eve", "Pw 5", false])"}));
    const StreamingUserData read = StreamingCredentials::read(m_controller.get(), 5, "deezer");
    QCOMPARE(read.username, QStringLiteral("dz@example.org"));
    QCOMPARE(StreamingCredentials::read(m_controller.get(), 5, "we7").username, QStringLiteral("eve"));
}

ORVANE_GUI_TEST_MAIN(TestStreamingCredentials)
#include "tst_streamingcredentials.moc"
