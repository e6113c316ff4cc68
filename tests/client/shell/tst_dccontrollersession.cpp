#include "TestMain.h"

#include "../../services/ServiceTestSupport.h"
#include "../model/StandInNode.h"

#include "ActionManager.h"
#include "AlbumTracksController.h"
#include "AlbumsController.h"
#include "ArtistTracksController.h"
#include "ArtistsController.h"
#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "GreedyQueryModel.h"
#include "RadioTimeController.h"
#include "Settings.h"
#include "UserSelectionManager.h"
#include "services/ServiceSettings.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

namespace {

// Goes into user 3's TuneIn row through the script's second argument, and is expected again in the
// account queries of tuneInSerials().
const QString USER3_SERIAL = QStringLiteral("0123456789abcdef0123456789abcdef");

// The replica's users 3 and 5 (TuneIn data for 3 only) and tracks of the
// sources 1 to 3, one source bit each, or two.
const char* const REPLICA = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (3, 'Ann', 0)")
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (5, 'Bo', 0)")
db.execute("INSERT INTO user_data (user_id, key, json) VALUES (3, 'TuneIn', ?)",
           ('{"serial": "%s", "username": "ann"}' % sys.argv[2],))
masks = [2, 4, 8, 6, 10, 2, 12]
for n, mask in enumerate(masks, 1):
    db.execute("INSERT INTO album (id, title, sourceMask) VALUES (?, ?, ?)", (n, "Album %d" % n, mask))
    db.execute("INSERT INTO track (id, title, duration, streamed, sourceMask, album) "
               "VALUES (?, ?, 60, 0, ?, ?)", (n, "Track %d" % n, mask, n))
db.commit()
)py";

// Ids of the rows that sqlite3 selects, in order.
QList<int> sqliteIds(const QString& file, const QString& sql)
{
    // The ids come back as one line of words parted by spaces. Skipping empty parts makes a query
    // without rows an empty list instead of a list holding a 0.
    const OrvaneTest::ProcessResult r = OrvaneTest::run("python3",
        {"-c", "import sqlite3, sys; print(' '.join(str(r[0]) for r in "
               "sqlite3.connect(sys.argv[1]).execute(sys.argv[2])))",
         file, sql});
    QList<int> ids;
    for (const QString& word : QString::fromUtf8(r.out).simplified().split(' ', Qt::SkipEmptyParts))
        ids << word.toInt();
    return ids;
}

// Picks the user in the controller's user menu.
void chooseUser(DCController& controller, const QString& name)
{
    // The match is on the visible text, so a name missing from the menu triggers nothing and shows
    // up as a failure in the caller's check of the current user.
    for (QAction* action : controller.userSelectionManager()->menu()->actions()) {
        if (action->text() == name)
            action->trigger();
    }
}

// Sorting takes the model's own row order out of the comparison, so the result can be held against
// an "ORDER BY id" list. A null model gives an empty list.
QList<int> modelIds(const QAbstractItemModel* model)
{
    QList<int> ids;
    for (int row = 0; model && row < model->rowCount(); ++row)
        ids << model->index(row, 0).data().toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

}

// The library controller's user, source mask and TuneIn serial against the
// master stand-in on 127.0.0.1, a replica written by python3's sqlite3 and
// the web stand-in as TuneIn.
class TestDCControllerSession : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase() and cleanupTestCase() run once, init() and
    // cleanup() around each test function and each row of a _data function.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void users();
    void userChooserReachesController();
    void tracksListsFollowUser_data();
    void tracksListsFollowUser();
    void masterLost();
    void sourceMask();
    void sourceMaskAnswers_data();
    void sourceMaskAnswers();
    void lateMaskAnswerDropped();
    void sourcesChangedAsksAgain();
    void tuneInSerials();

private:
    // The calls of a method the master stand-in has seen so far.
    QList<QJsonObject> calls(const QString& method) { return m_pellor->rpcCalls(method); }
    // The serials of the account queries the TuneIn stand-in has seen.
    QStringList queriedSerials();
    // Lends the replica to the controller as a raw pointer. The controllers are locals of the test
    // functions, so they are gone before cleanup() destroys the replica.
    void attach(DCController& controller);

    // Holds the certificate and one subfolder per test or data row; it is removed with the test
    // object.
    QTemporaryDir m_dir;
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_master;
    std::unique_ptr<ServiceTest::WebStandIn> m_tuneIn;
    // Runs with the certificate made in initTestCase(). Its log is the one queriedSerials() reads.
    std::unique_ptr<ServiceTest::WebStandIn> m_tuneInAccounts;
    // Created once and shared by the tests, so its enabled state carries over unless init() sets
    // it again.
    QAction* m_newPlaylist = nullptr;
};

void TestDCControllerSession::initTestCase()
{
    // A skip here skips the whole test class, not just this function.
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "ca", "IP:127.0.0.1"));
    ServiceTest::trust(m_dir.filePath("ca.crt"));
    m_tuneIn = std::make_unique<ServiceTest::WebStandIn>();
    m_tuneInAccounts = std::make_unique<ServiceTest::WebStandIn>(
        QStringList {"--cert", m_dir.filePath("ca.crt"), "--key", m_dir.filePath("ca.key")});
    QVERIFY(m_tuneIn->isRunning());
    QVERIFY(m_tuneInAccounts->isRunning());
    m_newPlaylist = ActionManager::instance()->create("newPlaylist", "New Playlist");
}

void TestDCControllerSession::init()
{
    // Without a data row the tag is null and adds nothing, so users() gets the folder "users",
    // while the row "null" of sourceMaskAnswers() gets "sourceMaskAnswersnull". Rows thus never
    // share a replica or settings file.
    const QString folder = m_dir.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    Settings::initWithIni(QDir(folder).filePath("settings.ini"));
    // The TuneIn client reads its hosts once, when the first controller
    // makes it.
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST, m_tuneIn->hostPort());
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST,
                                m_tuneInAccounts->hostPort());
    // Has to come before the replica is opened and before dbFilePath() is passed to the script, so
    // that both mean the file in this test's folder.
    setDatabaseDir(folder);
    m_db = std::make_unique<ClientDb>();
    QVERIFY(m_db->init());
    // The script holds nothing but INSERT statements, so the tables must exist by now; that is why
    // m_db->init() runs first.
    const OrvaneTest::ProcessResult written
        = OrvaneTest::run("python3", {"-c", REPLICA, dbFilePath(), USER3_SERIAL});
    QVERIFY2(written.exitCode == 0, written.err.constData());
    m_master = connectToStandIn(m_pellor, {"--master"});
    QVERIFY(m_master);
    // 14 is 2 + 4 + 8, which covers the source bits of all the replica's tracks. Tests that don't
    // script an answer before attach() get this mask first, and sourceMaskAnswers() relies on the
    // 14.
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 14"));
    // tuneInSerials() compares the complete list of account queries, so requests from an earlier
    // test must not be left in the log.
    m_tuneIn->reset();
    m_tuneInAccounts->reset();
    m_newPlaylist->setEnabled(true);
}

void TestDCControllerSession::cleanup()
{
    m_master.clear();
    m_pellor.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_db.reset();
}

void TestDCControllerSession::cleanupTestCase()
{
    m_tuneIn.reset();
    m_tuneInAccounts.reset();
}

QStringList TestDCControllerSession::queriedSerials()
{
    // Keeps the serials in request order with repeats, so a second query for the same serial
    // counts. A path such as "/Account.ashx?c=query&serial=ab" gives "ab"; an account request with
    // another "c" is left out.
    QStringList serials;
    for (const QJsonValue& entry : m_tuneInAccounts->log()) {
        const QString path = entry.toObject().value("path").toString();
        if (!path.startsWith("/Account.ashx"))
            continue;
        const QUrlQuery query(QUrl(path).query());
        if (query.queryItemValue("c") == "query")
            serials << query.queryItemValue("serial", QUrl::FullyDecoded);
    }
    return serials;
}

void TestDCControllerSession::attach(DCController& controller)
{
    // Attaching already causes a mask request and a sign-in outcome for the user 0, meaning all
    // users. Tests that count either one start from 1, not 0.
    controller.setDatabase(m_db.get());
    controller.setMaster(m_master);
}

void TestDCControllerSession::users()
{
    DCController c;
    attach(c);
    // Settles the count at 1 before the spies are made, so that the switches below can be counted
    // from a known start.
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 1);
    QSignalSpy changed(&c, &DCController::userChanged);
    QSignalSpy tuneIn(&c, &DCController::tuneInSignInCompleted);

    // The same user: nothing at all.
    c.switchUser(0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(calls("sourceMaskForUser").size(), 1);

    // Disabled by hand, so that finding it enabled after the switch proves that switchUser() did
    // it.
    m_newPlaylist->setEnabled(false);
    c.switchUser(5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 5);
    QVERIFY(m_newPlaylist->isEnabled());
    QCOMPARE(c.currentUser(), 5);
    QVERIFY(!c.allUsersSelected());
    QCOMPARE(c.currentUserName(), QStringLiteral("Bo"));
    QCOMPARE(m_db->user(), 5);
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 2);
    QCOMPARE(calls("sourceMaskForUser").last().value("params").toArray(), QJsonArray({5}));
    // The outcome for user 5 must be in before the spy is cleared and the account requests are
    // counted, or it would be taken for part of the next switch.
    QTRY_COMPARE(tuneIn.count(), 1);

    // Back to all users: no serial, so the sign-in test answers at once
    // without asking TuneIn.
    tuneIn.clear();
    const int accountRequests = m_tuneInAccounts->log().size();
    c.switchUser(0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toInt(), 0);
    QVERIFY(!m_newPlaylist->isEnabled());
    QCOMPARE(tuneIn.count(), 1);
    QCOMPARE(tuneIn.at(0).at(0).toBool(), false);
    QCOMPARE(RadioTimeController::instance()->serial(), QString());
    QCOMPARE(c.currentUserName(), QStringLiteral("Default User"));
    // Waiting for the mask request also runs the event loop, which gives an unwanted account
    // request time to show up before the last check.
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 3);
    QCOMPARE(m_tuneInAccounts->log().size(), accountRequests);
}

void TestDCControllerSession::userChooserReachesController()
{
    DCController c;
    attach(c);
    QSignalSpy changed(&c, &DCController::userChanged);
    // The replica's name "Ann" has to come out as id 3, with one signal, although both the chooser
    // and the controller take part in the switch.
    chooseUser(c, "Ann");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 3);
    QCOMPARE(c.currentUser(), 3);
}

void TestDCControllerSession::tracksListsFollowUser_data()
{
    // "after" is the view class expected once the user has changed. A role of -1 means there is no
    // artist role to check; the others are cast to ArtistRole.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("role");

    QTest::newRow("album tracks") << "AlbumTracksController" << "AlbumsController" << -1;
    QTest::newRow("artist tracks") << "ArtistTracksController" << "ArtistsController" << 0;
    QTest::newRow("conductor tracks") << "ArtistTracksController" << "ArtistsController" << 1;
    QTest::newRow("composer tracks") << "ArtistTracksController" << "ArtistsController" << 2;
    QTest::newRow("albums stay") << "AlbumsController" << "AlbumsController" << -1;
}

void TestDCControllerSession::tracksListsFollowUser()
{
    QFETCH(QString, shown);
    QFETCH(QString, after);
    QFETCH(int, role);

    DCController c;
    attach(c);
    DCViewController* before = nullptr;
    if (shown == "AlbumTracksController")
        before = new AlbumTracksController(&c, 2);
    else if (shown == "ArtistTracksController")
        before = new ArtistTracksController(&c, 1, ArtistRole(role));
    else
        before = new AlbumsController(&c);
    // The lists of one album's or artist's tracks are expected to give way to the albums or
    // artists list, since the new user's sources may not hold that album or artist.
    c.setController(before);
    c.switchUser(5);
    DCViewController* now = c.currentViewController();
    QCOMPARE(QString::fromLatin1(now->metaObject()->className()), after);
    // Compares the pointers, not just the classes: the albums view must be the same object, not a
    // new one of its kind. In the other rows the old view is not used again after the switch.
    if (after == shown)
        QCOMPARE(now, before);
    // The class name was checked above, so the cast finds an ArtistsController here. A conductor's
    // tracks, role 1, must lead back to the list of conductors.
    if (role >= 0)
        QCOMPARE(int(qobject_cast<ArtistsController*>(now)->artistRole()), role);
}

void TestDCControllerSession::masterLost()
{
    DCController c;
    attach(c);
    c.switchUser(5);
    c.showAlbums();
    // User 5 has no TuneIn row, so the switch stores a new serial. This one call is the baseline
    // for the check that later steps store nothing more.
    QTRY_COMPARE(calls("setUserData").size(), 1);
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 2);
    QSignalSpy disconnected(&c, &DCController::disconnected);
    QSignalSpy connected(&c, &DCController::connected);
    // An empty pointer stands for a lost master. The user becomes -1, which is distinct from 0 for
    // all users, and the current view is dropped.
    c.setMaster(QSharedPointer<Node>());
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(connected.count(), 0);
    QCOMPARE(c.currentUser(), -1);
    QVERIFY(!c.currentViewController());
    QVERIFY(!c.isConnected());

    // The master back before a user is chosen: nothing is stored for "no
    // user".
    c.setMaster(m_master);
    // setMaster() announces a disconnect even when it brings in a new master, hence two
    // disconnects against one connect.
    QCOMPARE(disconnected.count(), 2);
    QCOMPARE(connected.count(), 1);
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 3);
    QVERIFY(m_pellor->commandDone("notify sourcesChanged []"));
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 4);
    // Checked after two further mask requests have arrived, so a store caused by the reconnect or
    // by the notification has had time to be seen.
    QCOMPARE(calls("setUserData").size(), 1);

    c.setMaster(QSharedPointer<Node>());
    c.setDatabase(nullptr);
    QVERIFY(!c.haveValidDb());
    QSignalSpy changed(&c, &DCController::userChanged);
    // The current user is -1 here, so choosing 0 is a real change, unlike the same call at the
    // start of users(). It must work with neither master nor replica.
    c.switchUser(0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.currentUserName(), QStringLiteral("Default User"));
}

void TestDCControllerSession::sourceMask()
{
    DCController c;
    // The spy and the scripted answer come before attach(), because the first mask request goes
    // out from there.
    QSignalSpy maskChanged(&c, &DCController::sourceMaskChanged);
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 5"));
    attach(c);
    QTRY_COMPARE(maskChanged.count(), 1);
    QCOMPARE(m_db->sourceMask(), qint64(5));
    GreedyQueryModel* albums = m_db->albumsModel();
    // Mask 5 is 1 + 4. Of the track masks 2, 4, 8, 6, 10, 2 and 12, those sharing a bit with it
    // are 4, 6 and 12, at ids 2, 4 and 7. The fixed list below guards the query itself before the
    // models are compared with it.
    const QList<int> tracks = sqliteIds(dbFilePath(), "SELECT id FROM track WHERE sourceMask & 5 ORDER BY id");
    QCOMPARE(tracks, QList<int>({2, 4, 7}));
    QTRY_COMPARE(modelIds(m_db->tracksModel()), tracks);
    QTRY_COMPARE(modelIds(albums),
                 sqliteIds(dbFilePath(), "SELECT DISTINCT album FROM track WHERE sourceMask & 5 ORDER BY album"));

    // A 64-bit mask survives the trip.
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 4611686018427387904"));
    c.refreshSourceMask();
    QTRY_COMPARE(maskChanged.count(), 2);
    // The value is 2 to the power of 62. Cut to 32 bits anywhere on the way it would become 0.
    QCOMPARE(m_db->sourceMask(), Q_INT64_C(4611686018427387904));
}

void TestDCControllerSession::sourceMaskAnswers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<qint64>("mask");

    QTest::newRow("number") << "answer sourceMaskForUser 5" << true << qint64(5);
    // What counts is the value, not the spelling: 6.0 is whole and is taken as 6, while 2.5 below
    // is refused rather than rounded.
    QTest::newRow("whole number written as a fraction") << "answer sourceMaskForUser 6.0" << true << qint64(6);
    QTest::newRow("text") << "answer sourceMaskForUser \"all\"" << false << qint64(14);
    // Text is not converted, even where it would read as a number.
    QTest::newRow("text of a number") << "answer sourceMaskForUser \"5\"" << false << qint64(14);
    QTest::newRow("null") << "answer sourceMaskForUser null" << false << qint64(14);
    QTest::newRow("map") << "answer sourceMaskForUser {\"mask\": 5}" << false << qint64(14);
    QTest::newRow("fraction") << "answer sourceMaskForUser 2.5" << false << qint64(14);
    QTest::newRow("error") << "fail sourceMaskForUser" << false << qint64(14);
    QTest::newRow("no answer") << "mute sourceMaskForUser" << false << qint64(14);
}

void TestDCControllerSession::sourceMaskAnswers()
{
    QFETCH(QString, command);
    QFETCH(bool, taken);
    QFETCH(qint64, mask);

    DCController c;
    QSignalSpy maskChanged(&c, &DCController::sourceMaskChanged);
    attach(c);
    // Puts a known mask in place first, so that a refused answer can be told from one that cleared
    // or replaced it.
    QTRY_COMPARE(maskChanged.count(), 1);
    QCOMPARE(m_db->sourceMask(), qint64(14));

    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser"));
    QVERIFY(m_pellor->commandDone(command));
    QSignalSpy errors(m_master.data(), &Node::error);
    ServiceTest::LogCapture log;
    const int before = calls("sourceMaskForUser").size();
    c.refreshSourceMask();
    // Each kind of answer leaves a different trace to wait for: the signal, the node's error, the
    // arrival of the request or the log line. Without the wait, the checks below could pass before
    // the answer had come in.
    if (taken) {
        QTRY_COMPARE(maskChanged.count(), 2);
    } else if (command.startsWith("fail")) {
        QTRY_COMPARE(errors.count(), 1);
    } else if (command.startsWith("mute")) {
        QTRY_COMPARE(calls("sourceMaskForUser").size(), before + 1);
    } else {
        QTRY_VERIFY(log.contains("DCController::gotUserSourceMask: not a source mask"));
    }
    QCOMPARE(m_db->sourceMask(), mask);
    // One signal belongs to attach(); a second may come only from an answer that was taken.
    QCOMPARE(maskChanged.count(), taken ? 2 : 1);
}

void TestDCControllerSession::lateMaskAnswerDropped()
{
    DCController c;
    QSignalSpy maskChanged(&c, &DCController::sourceMaskChanged);
    attach(c);
    QTRY_COMPARE(maskChanged.count(), 1);

    // The answer for user 5 leaves late; the one for user 3, asked after
    // it, comes first.
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 2"));
    QVERIFY(m_pellor->commandDone("delay sourceMaskForUser 3000"));
    c.switchUser(5);
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 2);
    QVERIFY(m_pellor->commandDone("delay sourceMaskForUser 0"));
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 8"));
    ServiceTest::LogCapture log;
    c.switchUser(3);
    QTRY_COMPARE(maskChanged.count(), 2);
    QCOMPARE(m_db->sourceMask(), qint64(8));
    // Waits for the late 2 to arrive and be dropped; checking the mask before that would prove
    // nothing. The delay calls for more time than the usual wait of five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains("DCController::gotUserSourceMask: dropping the answer of an earlier request"), 20000);
    QCOMPARE(m_db->sourceMask(), qint64(8));
    QCOMPARE(maskChanged.count(), 2);

    // A late answer of the master that was lost counts no more either.
    QVERIFY(m_pellor->commandDone("delay sourceMaskForUser 3000"));
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 1"));
    c.refreshSourceMask();
    // The four requests are those of attach(), user 5, user 3 and this refresh. The last must be
    // on its way before the master is taken from the controller.
    QTRY_COMPARE(calls("sourceMaskForUser").size(), 4);
    c.setMaster(QSharedPointer<Node>());
    // The log capture still holds the line from the first dropped answer, so the second one brings
    // the count to 2.
    QTRY_VERIFY_WITH_TIMEOUT(log.all().filter("dropping the answer of an earlier request").size() == 2, 20000);
    QCOMPARE(m_db->sourceMask(), qint64(8));
}

void TestDCControllerSession::sourcesChangedAsksAgain()
{
    DCController c;
    QSignalSpy maskChanged(&c, &DCController::sourceMaskChanged);
    attach(c);
    QTRY_COMPARE(maskChanged.count(), 1);
    // Through the chooser, which keeps the choice when the replica's users
    // change.
    chooseUser(c, "Ann");
    QCOMPARE(c.currentUser(), 3);
    // Both masks, from attach() and from the switch to Ann, have to be in before the next answer
    // is scripted.
    QTRY_COMPARE(maskChanged.count(), 2);
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 4"));
    QVERIFY(m_pellor->commandDone("notify sourcesChanged []"));
    QTRY_COMPARE(maskChanged.count(), 3);
    QCOMPARE(calls("sourceMaskForUser").last().value("params").toArray(), QJsonArray({3}));
    QCOMPARE(m_db->sourceMask(), qint64(4));

    // The replica's word that the selected user changed asks too; another
    // user's change does not.
    emit m_db->userChanged(5);
    // User 5's change is emitted first, so that a request wrongly made for it would be counted by
    // the time the answer for user 3 is in.
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 2"));
    emit m_db->userChanged(3);
    QTRY_COMPARE(maskChanged.count(), 4);
    QCOMPARE(m_db->sourceMask(), qint64(2));
    // The four are attach(), the switch to Ann, the notification and user 3's change.
    QCOMPARE(calls("sourceMaskForUser").size(), 4);
}

void TestDCControllerSession::tuneInSerials()
{
    DCController c;
    QSignalSpy signIn(&c, &DCController::tuneInSignInCompleted);
    attach(c);
    // All users: no serial, nothing stored.
    QTRY_COMPARE(signIn.count(), 1);
    QCOMPARE(calls("setUserData").size(), 0);

    c.switchUser(5);
    QTRY_COMPARE(calls("setUserData").size(), 1);
    // The stored call carries the user id, the key "TuneIn" and an object with the serial as its
    // one entry.
    const QJsonArray params = calls("setUserData").first().value("params").toArray();
    QCOMPARE(params.size(), 3);
    QCOMPARE(params.at(0).toInt(), 5);
    QCOMPARE(params.at(1).toString(), QStringLiteral("TuneIn"));
    const QString serial = params.at(2).toObject().value("serial").toString();
    QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(serial).hasMatch(), qPrintable(serial));
    QCOMPARE(params.at(2).toObject().size(), 1);
    QCOMPARE(RadioTimeController::instance()->serial(), serial);
    QTRY_COMPARE(queriedSerials(), QStringList({serial}));
    QTRY_COMPARE(signIn.count(), 2);

    // Refreshed before the replica has it: the same serial, not stored again.
    c.refreshTuneInCredentials();
    // The replica still has no row for user 5, so the serial has to be remembered outside it. A
    // newly made one would differ here and be stored a second time.
    QTRY_COMPARE(queriedSerials(), QStringList({serial, serial}));
    QCOMPARE(calls("setUserData").size(), 1);
    QCOMPARE(RadioTimeController::instance()->serial(), serial);

    // User 3 has a serial of its own in the replica.
    c.switchUser(3);
    QTRY_COMPARE(queriedSerials(), QStringList({serial, serial, USER3_SERIAL}));
    // A serial found in the replica is used as it is and not sent back to the master.
    QCOMPARE(calls("setUserData").size(), 1);

    // Once the replica has a serial for user 5 (maybe another client's),
    // that one counts.
    const QString linked = QStringLiteral("fedcba9876543210fedcba9876543210");
    const OrvaneTest::ProcessResult written = OrvaneTest::run("python3",
        {"-c", "import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); "
               "db.execute(\"INSERT INTO user_data (user_id, key, json) VALUES (5, 'TuneIn', ?)\", "
               "('{\"serial\": \"%s\"}' % sys.argv[2],)); db.commit()",
         dbFilePath(), linked});
    QVERIFY2(written.exitCode == 0, written.err.constData());
    c.switchUser(5);
    // The fourth query follows the two with the generated serial and the one for user 3. It must
    // carry the replica's serial, which takes the place of the one generated earlier for user 5.
    QTRY_COMPARE(queriedSerials().size(), 4);
    QCOMPARE(queriedSerials().last(), linked);
    QCOMPARE(calls("setUserData").size(), 1);

    // Sign-in and sign-out outcomes come back through the controller.
    QSignalSpy signOut(&c, &DCController::tuneInSignOutCompleted);
    signIn.clear();
    c.signInTuneIn(QString(), "secret");
    // An empty user name fails within the call itself, so there is no waiting here, whereas the
    // sign-out below is given time to answer.
    QCOMPARE(signIn.count(), 1);
    QCOMPARE(signIn.at(0).at(0).toBool(), false);
    c.signOutTuneIn();
    QTRY_COMPARE(signOut.count(), 1);
}

// The test class is declared in a .cpp file, so the code that moc generates for it is included at
// the end; without it the class's meta-object would be undefined at link time.
ORVANE_GUI_TEST_MAIN(TestDCControllerSession)
#include "tst_dccontrollersession.moc"
