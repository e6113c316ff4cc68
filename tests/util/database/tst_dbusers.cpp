/*
 * Exercises how DBase stores users, their keyed JSON data, their avatar bytes and their source bit
 * masks. Each test function, and each data row of one, runs on a fresh database in a temporary
 * directory, which init() sets up and cleanup() takes down, so no ids or rows carry over. The
 * tests write through DBase and then read the result back both through DBase and through python(),
 * which is given the path of the database file instead of the open connection. Reads that find
 * nothing are checked for the warning they log as well as for their empty result.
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
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

namespace {

// init() opens the database under this name and cleanup() looks the same name up, so both have to
// use this constant.
const QString CONNECTION = QStringLiteral("users-test");

}

class TestDbUsers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first init(), so Settings is ready before any DBase is
    // made.
    void initTestCase() { Settings::initWithIni(QDir::home().filePath("settings.ini")); }
    void init();
    void cleanup();

    void addRenameList();
    void keyedData();
    void avatarBytes_data();
    void avatarBytes();
    void sourceFlags_data();
    void sourceFlags();
    void deleteUser();

private:
    // One inner array per row, one element per column: a single user reads as [[1, "ann", 0]].
    QJsonArray python(const QString& sql) { return DbTest::sqlRows(dbFilePath(), sql); }

    // Declared before m_db so that on destruction the database goes first and the directory under
    // it last, the order cleanup() follows too.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DBase> m_db;
};

void TestDbUsers::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Has to come before DBase is made and before a test asks for dbFilePath(), so that both mean
    // the file in the temporary directory.
    setDatabaseDir(m_dir->path());
    m_db.reset(new DBase(CONNECTION));
    QVERIFY(m_db->init());
}

void TestDbUsers::cleanup()
{
    m_db.reset();
    // Destroying DBase has to unregister its connection, because the next init() uses the name
    // again. A query or handle still held elsewhere would show up here.
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    m_dir.reset();
}

void TestDbUsers::addRenameList()
{
    const int first = m_db->addUser("ann");
    const int second = m_db->addUser("bob");
    QVERIFY(first >= 1);
    QVERIFY(second > first);
    QCOMPARE(m_db->sourceMaskForUser(first), qint64(0));
    m_db->renameUser(second, "bea");
    // Comparing the whole table also shows that the rename left ann's row alone and that a new
    // database starts without users.
    QCOMPARE(python("SELECT id, name, sourceMask FROM user ORDER BY id"),
             QJsonArray({QJsonArray{first, "ann", 0}, QJsonArray{second, "bea", 0}}));

    const QList<DBase::TitleId> users = m_db->listUsers();
    QCOMPARE(users.size(), 2);
    for (const DBase::TitleId& user : users) {
        // Names are matched by id, so the test does not depend on the order in which listUsers()
        // returns them.
        QCOMPARE(user.title, user.id == first ? QString("ann") : QString("bea"));
        QVERIFY(user.image.isEmpty());
    }
}

void TestDbUsers::keyedData()
{
    const int user = m_db->addUser("ann");
    QVERIFY(m_db->setDataForUser(user, "we7", {{"token", "one"}, {"n", 1}}));
    const QVariantMap second{{"token", "two"}, {"list", QVariantList{1, "x"}}};
    // A second write under the same key replaces the whole value and does not merge: "n" from the
    // first map must be gone afterwards, and there must still be one row for the key.
    QVERIFY(m_db->setDataForUser(user, "we7", second));
    QVERIFY(m_db->setDataForUser(user, "deezer", {{"k", true}}));

    const QJsonArray rows =
        python(QStringLiteral("SELECT json FROM user_data WHERE user_id=%1 AND key='we7'").arg(user));
    QCOMPARE(rows.size(), 1);
    // The stored text is parsed before the comparison, so key order and spacing in the JSON do not
    // matter.
    QCOMPARE(QJsonDocument::fromJson(rows.at(0).toArray().at(0).toString().toUtf8()).object(),
             QJsonObject({{"token", "two"}, {"list", QJsonArray{1, "x"}}}));
    QCOMPARE(m_db->getDataForUser(user, "we7"), second);
    QCOMPARE(m_db->getDataForUser(user, "deezer"), QVariantMap({{"k", true}}));

    WarningLog log;
    QVERIFY(m_db->getDataForUser(user, "TuneIn").isEmpty());
    // The quotes around TuneIn are part of the expected message.
    QVERIFY(log.contains(QStringLiteral("DBase::getDataForUser: failed to find any data for user: %1 with key: \"TuneIn\"")
                             .arg(user)));
}

void TestDbUsers::avatarBytes_data()
{
    QTest::addColumn<QByteArray>("image");
    // The length is given because the bytes contain NULs; without it the array would end at the
    // first one, after 4 of the 12 bytes.
    QTest::newRow("with NULs") << QByteArray("\x89PNG\0\0\x01\xff\0end", 12);
    QByteArray large(1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(5);
    for (char& c : large)
        c = char(random.bounded(256));
    // A leading NUL makes any handling of the image as a C string lose all of it, whatever the
    // generator produced.
    large[0] = '\0';
    QTest::newRow("1 MB") << large;
}

void TestDbUsers::avatarBytes()
{
    QFETCH(QByteArray, image);
    const int plain = m_db->addUser("plain");
    const int user = m_db->addUser("pictured");
    QVERIFY(m_db->setDataForUser(user, "we7", {{"a", 1}}));
    QVERIFY(m_db->setDataForAvatar(user, QByteArray("old")));
    // Overwrites "old". The avatar shares the user_data table with the JSON entries, under the key
    // 'avatar', and the query below expects exactly one such row.
    QVERIFY(m_db->setDataForAvatar(user, image));

    QCOMPARE(m_db->getDataForAvatar(user), image);
    for (const DBase::TitleId& row : m_db->listUsers())
        QCOMPARE(row.image, row.id == user ? image : QByteArray());
    // SQLite's hex() writes capitals and toHex() small letters, hence toUpper(). typeof() checks
    // that the bytes are stored as a blob and not as text.
    QCOMPARE(python(QStringLiteral("SELECT typeof(json), hex(json) FROM user_data WHERE key='avatar'")),
             QJsonArray({QJsonArray{"blob", QString::fromLatin1(image.toHex().toUpper())}}));

    WarningLog log;
    QVERIFY(m_db->getDataForAvatar(plain).isEmpty());
    QVERIFY(log.contains(QStringLiteral("DBase::getDataForAvatar: failed to find any data for user: %1").arg(plain)));
}

void TestDbUsers::sourceFlags_data()
{
    // Steps "+n" set source n's bit, "-n" clear it; the masks as python
    // reads them after each step, and the number of writes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("masks");
    QTest::addColumn<int>("writes");

    // Source 3 is bit 3, so the mask is 1 << 3 = 8. The second "+3" changes nothing and must not
    // write, which leaves 2 writes for 3 steps.
    QTest::newRow("set, again, clear") << QStringList{"+3", "+3", "-3"} << QList<qint64>{8, 8, 0} << 2;
    QTest::newRow("clear unset") << QStringList{"-4"} << QList<qint64>{0} << 0;
    QTest::newRow("two sources") << QStringList{"+1", "+3", "-1"} << QList<qint64>{2, 10, 8} << 3;
    // 1 << 30 is 1073741824. Bit 62 is the highest below the sign bit of a qint64, so the second
    // mask is still positive.
    QTest::newRow("highest ids") << QStringList{"+30", "+62"}
                                 << QList<qint64>{1073741824, 1073741824 + (qint64(1) << 62)} << 2;
    // Ids outside 1 to 62 are ignored: the mask stays 0 and nothing is written. "+-1" sets source
    // -1, since only the first character is the sign of the step.
    QTest::newRow("ids without a bit") << QStringList{"+0", "+63", "+64", "+-1", "+100"}
                                       << QList<qint64>{0, 0, 0, 0, 0} << 0;
}

void TestDbUsers::sourceFlags()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, masks);
    QFETCH(int, writes);
    const int user = m_db->addUser("ann");
    const int other = m_db->addUser("bob");
    QVERIFY(m_db->databasePrivate()->runQuery("CREATE TABLE writes (n)"));
    // Fires once for each updated user row, even if the new value equals the old one, so a count
    // of 0 means that no row was updated at all.
    QVERIFY(m_db->databasePrivate()->runQuery(
        "CREATE TRIGGER count_writes AFTER UPDATE ON user BEGIN INSERT INTO writes VALUES (1); END"));

    for (int i = 0; i < steps.size(); ++i) {
        const int source = steps.at(i).mid(1).toInt();
        m_db->setSourceFlagForUser(user, source, steps.at(i).startsWith('+'));
        const QJsonArray rows =
            python(QStringLiteral("SELECT CAST(sourceMask AS TEXT) FROM user WHERE id=%1").arg(user));
        // The mask is cast to text so that large values are compared digit by digit and do not
        // pass through a JSON number.
        QCOMPARE(rows.at(0).toArray().at(0).toString(), QString::number(masks.at(i)));
        QCOMPARE(m_db->sourceMaskForUser(user), masks.at(i));
    }
    QCOMPARE(python("SELECT count(*) FROM writes").at(0).toArray().at(0).toInt(), writes);
    QCOMPARE(m_db->sourceMaskForUser(other), qint64(0));
    // No user has id 0; an unknown user reads as an empty mask.
    QCOMPARE(m_db->sourceMaskForUser(0), qint64(0));
}

void TestDbUsers::deleteUser()
{
    const int ann = m_db->addUser("ann");
    const int bob = m_db->addUser("bob");
    Database::Playlist shared;
    shared.name = "Shared";
    shared.source = 1;
    shared.tag = "s";
    Database::Playlist own = shared;
    // Only the tag differs from the shared playlist, and that is enough to make a second one.
    // Adding an equal playlist for another user returns the existing id, as the line for bob below
    // checks.
    own.tag = "b";
    const int sharedId = m_db->addPlaylist(ann, shared);
    QCOMPARE(m_db->addPlaylist(bob, shared), sharedId);
    const int bobs = m_db->addPlaylist(bob, own);
    m_db->setPlaylistTracks(sharedId, {1, 2});
    QVERIFY(m_db->addStreamed(ann, {{"streamType", "RadioTime"}, {"uuid", "s1"}}) >= 1);
    QVERIFY(m_db->addStreamed(bob, {{"streamType", "RadioTime"}, {"uuid", "s2"}}) >= 1);
    QVERIFY(m_db->setDataForUser(ann, "we7", {{"a", 1}}));

    m_db->deleteUser(ann);

    QCOMPARE(python("SELECT id FROM user"), QJsonArray({QJsonArray{bob}}));
    // The shared playlist goes with ann although bob is linked to it too, and his link and its
    // track entries go as well. Only the playlist that ann was never linked to is left.
    QCOMPARE(python("SELECT id FROM playlist"), QJsonArray({QJsonArray{bobs}}));
    QCOMPARE(python("SELECT user, playlist FROM user_playlists"), QJsonArray({QJsonArray{bob, bobs}}));
    QCOMPARE(python("SELECT count(*) FROM playlist_track_list"), QJsonArray({QJsonArray{0}}));
    QCOMPARE(python("SELECT user, uuid FROM streamed"), QJsonArray({QJsonArray{bob, "s2"}}));
    // Rows in user_data are not removed with the user: ann's entry is still there under her old
    // id.
    QCOMPARE(python(QStringLiteral("SELECT key FROM user_data WHERE user_id=%1").arg(ann)),
             QJsonArray({QJsonArray{"we7"}}));
}

ORVANE_TEST_MAIN(TestDbUsers)
#include "tst_dbusers.moc"
