/*
 * Drives UserSelectionManager, which offers the same users in a combo box and a menu, over a real
 * database file. init() gives each test or data row its own folder, settings and open ClientDb.
 * Users are then changed by a python3 process writing to that file; this raises no signal here, so
 * the tests send the change signal themselves to start a rebuild. What follows is checked where
 * the choice shows: the combo box, the checked menu entry, the LAST_USER setting and the number of
 * userSelected signals. Spies are created before the step they count.
 */
#include "LogCapture.h"
#include "TestMain.h"

#include "ActionManager.h"
#include "ClientDb.h"
#include "ClientResources.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "ListViewComboBox.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UserSelectionManager.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// The setting in which the manager keeps the chosen user's id; tests write it beforehand to act as
// an earlier session.
const Settings::Key LAST_USER = Settings::SECTION_DESKTOP + Settings::LAST_SELECTED_USER;
// Has to match the logged text exactly, as QTest::ignoreMessage() compares the whole message.
const char* const FALLBACK = "updateModel USM: previously selected not found, switching to first user";

// Writes the replica's users with python3's sqlite3: "add NAME [ID]",
// "delete ID", "avatar ID HEX" and "bigpng ID W H" (a PNG of W x H pixels:
// whole when it is small, else its header and a few bytes of pixels), one per
// argument.
const char* const USERS = R"py(
import sqlite3, struct, sys, zlib
db = sqlite3.connect(sys.argv[1])
for command in sys.argv[2:]:
    words = command.split(' ')
    if words[0] == 'add':
        if len(words) > 2:
            db.execute("INSERT INTO user (id, name, sourceMask) VALUES (?, ?, 0)", (int(words[2]), words[1]))
        else:
            db.execute("INSERT INTO user (name, sourceMask) VALUES (?, 0)", (words[1],))
    elif words[0] == 'delete':
        db.execute("DELETE FROM user WHERE id = ?", (int(words[1]),))
        db.execute("DELETE FROM user_data WHERE user_id = ?", (int(words[1]),))
    elif words[0] == 'avatar':
        db.execute("INSERT INTO user_data (user_id, key, json) VALUES (?, 'avatar', ?)",
                   (int(words[1]), bytes.fromhex(words[2])))
    elif words[0] == 'bigpng':
        width, height = int(words[2]), int(words[3])
        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
        rows = height if width * height <= 1000000 else 2
        pixels = zlib.compress((b'\0' + b'\x80' * width * 4) * rows)
        png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
               + chunk(b'IDAT', pixels) + chunk(b'IEND', b''))
        db.execute("INSERT INTO user_data (user_id, key, json) VALUES (?, 'avatar', ?)", (int(words[1]), png))
db.commit()
)py";

QStringList comboNames(UserSelectionManager& manager)
{
    QStringList names;
    for (int row = 0; row < manager.comboBox()->count(); ++row)
        names << manager.comboBox()->itemText(row);
    return names;
}

// Separators have no text of their own and are shown as "---", so that their position can be
// compared too.
QStringList menuTexts(UserSelectionManager& manager)
{
    QStringList texts;
    for (QAction* action : manager.menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Gives the first entry with this text, or null. The tests use the result directly, so they ask
// for entries that must be listed at that point.
QAction* menuAction(UserSelectionManager& manager, const QString& text)
{
    for (QAction* action : manager.menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

int comboRow(UserSelectionManager& manager, const QString& text)
{
    return manager.comboBox()->findText(text);
}

// Brings icons to one pixel format and at most 32 x 32, so they can be compared by their pixels. A
// picture that is not square keeps its shape: 32 x 24 stays 32 x 24.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

}

// The user choosers over a replica whose users python3's sqlite3 writes,
// rebuilt on the replica's change signals.
class TestUserSelectionManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshInstallation();
    void order_data();
    void order();
    void avatars_data();
    void avatars();
    void sharedPictures();
    void storedUserDeleted();
    void closedReplica();
    void announcements();
    void listedOnce();
    void modelTester();
    void ownership();

private:
    // Changes the database file from outside, behind the back of m_db; a test that wants the
    // manager to notice must send a change signal afterwards.
    bool write(const QStringList& commands);
    // The replica's signal for a change of the user table's row.
    void userRowChanged(int id) { m_db->tableChanged(m_db->databasePrivate()->idForTable("user"), id, 0); }
    // Looks the id up through m_db, so the replica must be open; -1 if no user has that name.
    int userId(const QString& name);

    QTemporaryDir m_dir;
    std::unique_ptr<ClientDb> m_db;
};

void TestUserSelectionManager::initTestCase()
{
    // Skipping in initTestCase() skips the whole class, as nearly all its tests write users
    // through python3.
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is not installed");
    initClientResources();
    QVERIFY(m_dir.isValid());
}

void TestUserSelectionManager::init()
{
    // Function name and row tag together make the folder, such as "avatars" and "PNG" giving
    // "avatarsPNG". A test without rows has a null tag, which adds nothing. Thus no row sees the
    // users or settings of another.
    const QString folder = m_dir.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    Settings::initWithIni(QDir(folder).filePath("settings.ini"));
    // Must come before ClientDb is created, so that the replica and dbFilePath() in write() mean
    // the same file.
    setDatabaseDir(folder);
    m_db = std::make_unique<ClientDb>();
    QVERIFY(m_db->init());
}

void TestUserSelectionManager::cleanup()
{
    // The managers are locals of the test functions and already gone here, so none is left holding
    // a deleted replica.
    m_db.reset();
}

bool TestUserSelectionManager::write(const QStringList& commands)
{
    // With "-c" the script is sys.argv[0], so the database path becomes argv[1] and the commands
    // start at argv[2]. The script commits once at its end: if one command fails, none of the
    // call's changes are kept and the exit code tells.
    const OrvaneTest::ProcessResult result
        = OrvaneTest::run("python3", QStringList{"-c", USERS, dbFilePath()} + commands);
    if (result.exitCode != 0)
        qWarning() << result.err;
    return result.exitCode == 0;
}

int TestUserSelectionManager::userId(const QString& name)
{
    for (const DBase::TitleId& user : m_db->listUsers()) {
        if (user.title == name)
            return user.id;
    }
    return -1;
}

// Follows a manager from before it has a database, when it is disabled, empty and at user -1, to
// an empty user table, where "All Users" with id 0 is the one choice.
void TestUserSelectionManager::freshInstallation()
{
    UserSelectionManager manager;
    QVERIFY(!manager.comboBox()->isEnabled());
    QCOMPARE(manager.comboBox()->objectName(), QStringLiteral("userChooser"));
    QCOMPARE(manager.menu()->objectName(), QStringLiteral("usermenu"));
    QCOMPARE(manager.menu()->title(), QStringLiteral("Users"));
    QCOMPARE(manager.selectedUser(), -1);
    QCOMPARE(manager.comboBox()->count(), 0);

    QSignalSpy selected(&manager, &UserSelectionManager::userSelected);
    manager.setDatabase(m_db.get());
    QCOMPARE(selected.count(), 1);
    // Nothing was stored, so the first row is chosen, and it is announced and stored like a user's
    // own choice.
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
    QCOMPARE(manager.selectedUser(), 0);
    QCOMPARE(comboNames(manager), QStringList{"All Users"});
    QCOMPARE(manager.comboBox()->currentIndex(), 0);
    QVERIFY(manager.comboBox()->isEnabled());
    QCOMPARE(manager.comboBox()->iconSize(), QSize(32, 32));
    QCOMPARE(iconImage(manager.comboBox()->itemIcon(0)), iconImage(QIcon(":/avatar/all-users")));
    QCOMPARE(Settings::getValue<QVariant>(LAST_USER).toString(), QStringLiteral("0"));
    QVERIFY(menuAction(manager, "All Users")->isChecked());

    selected.clear();
    // The first row is already current, yet asking for it explicitly announces it again.
    manager.selectFirstAvaliableUser();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
}

void TestUserSelectionManager::order_data()
{
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("bob and Alice") << QStringList{"bob", "Alice"} << QStringList{"All Users", "Alice", "bob"};
    QTest::newRow("alice and Bob") << QStringList{"alice", "Bob"} << QStringList{"All Users", "Bob", "alice"};
    // By code unit "!" is 0x21, "Z" 0x5A and "_" 0x5F. Likewise capitals come before small
    // letters, which puts "Bob" ahead of "alice" in the row above.
    QTest::newRow("punctuation") << QStringList{"Zed", "_ann", "!bang"}
                                 << QStringList{"All Users", "!bang", "Zed", "_ann"};
}

// Names in code-unit order after "All Users", in the combo box and the menu.
void TestUserSelectionManager::order()
{
    QFETCH(QStringList, users);
    QFETCH(QStringList, listed);
    QStringList commands;
    for (const QString& user : users)
        commands << "add " + user;
    QVERIFY(write(commands));
    UserSelectionManager manager;
    manager.setDatabase(m_db.get());
    QCOMPARE(comboNames(manager), listed);
    // The menu has two entries ahead of the users, the manage action and a separator, and then the
    // same names in the same order as the combo box.
    QCOMPARE(menuTexts(manager), QStringList({"Manage User...", "---"}) + listed);
    QCOMPARE(manager.menu()->actions().first(), ActionManager::instance()->get("manageUser"));
    for (int row = 0; row < listed.size(); ++row) {
        // Column 1 of the model holds the user's id beside the name in column 0. The menu entry
        // carries the same id as its data, which ties the two choosers together.
        const QString id = manager.comboBox()->model()->index(row, 1).data().toString();
        QCOMPARE(id, row == 0 ? QStringLiteral("0") : QString::number(userId(listed[row])));
        QCOMPARE(menuAction(manager, listed[row])->data(), QVariant(id.toInt()));
        QVERIFY(menuAction(manager, listed[row])->isCheckable());
    }
}

void TestUserSelectionManager::avatars_data()
{
    QTest::addColumn<QByteArray>("avatar");
    QTest::addColumn<QString>("shows");

    // Makes a plain red picture of 64 x 48 and reads it from convert's standard output; an empty
    // result means that convert could not make it.
    const auto magick = [](const QString& format) {
        const OrvaneTest::ProcessResult made
            = OrvaneTest::run("convert", {"-size", "64x48", "xc:#c01010", format + ":-"});
        return made.exitCode == 0 ? made.out : QByteArray();
    };
    QTest::newRow("none") << QByteArray() << "placeholder";
    QTest::newRow("JPEG") << magick("jpeg") << "red";
    QTest::newRow("PNG") << magick("png") << "red";
    QTest::newRow("undecodable") << QByteArray("not a picture at all") << "nothing";
    // 40 bytes cover the 8-byte signature and the 25-byte header chunk with 7 to spare: the size
    // can be read, the pixels cannot.
    QTest::newRow("truncated PNG") << magick("png").left(40) << "nothing";
    // 900 million pixels are declared, above the script's limit of 1000000, so it writes only two
    // rows of them.
    QTest::newRow("30000 x 30000") << QByteArray("bigpng 30000 30000") << "nothing";
    // Only 18000 pixels and complete data, so it is the width that gets it refused. With the next
    // row this places the limit on a side between 8192, accepted, and 9000, refused.
    QTest::newRow("9000 x 2, whole") << QByteArray("bigpng 9000 2") << "nothing";
    QTest::newRow("8192 x 2, whole") << QByteArray("bigpng 8192 2") << "grey";
}

// The user's avatar as its icon: the placeholder without one, the picture at
// 32 x 32, and no icon for bytes that do not decode or declare too large a
// picture.
void TestUserSelectionManager::avatars()
{
    QFETCH(QByteArray, avatar);
    QFETCH(QString, shows);
    // Skips only the rows that need a real picture from convert.
    if (shows == "red" && avatar.isEmpty())
        QSKIP("ImageMagick's convert is not installed");
    QVERIFY(write({"add pictured"}));
    const int id = userId("pictured");
    // Seven characters, "bigpng ", are cut off to fit the id in: "bigpng 9000 2" becomes "bigpng 1
    // 9000 2" for user 1. Other bytes travel as hex, since a command is split at spaces. A null
    // array, as in the row "none", writes no avatar at all.
    if (avatar.startsWith("bigpng"))
        QVERIFY(write({QStringLiteral("bigpng %1 %2").arg(id).arg(QString::fromLatin1(avatar.mid(7)))}));
    else if (!avatar.isNull())
        QVERIFY(write({QStringLiteral("avatar %1 %2").arg(id).arg(QString::fromLatin1(avatar.toHex()))}));

    UserSelectionManager manager;
    manager.setDatabase(m_db.get());
    const QIcon icon = manager.comboBox()->itemIcon(comboRow(manager, "pictured"));
    if (shows == "nothing") {
        QVERIFY(icon.isNull());
    } else if (shows == "placeholder") {
        QCOMPARE(iconImage(icon), iconImage(QIcon(":/avatar/placeholder")));
    } else if (shows == "grey") {
        QVERIFY(!icon.isNull());
        // Scaled to a width of 32, the height of 2 shrinks to 2 / 256 of a pixel, and is kept at 1
        // instead of vanishing.
        QCOMPARE(icon.availableSizes().value(0), QSize(32, 1));
    } else {
        QVERIFY(!icon.isNull());
        // 64 x 48 halves to 32 x 24: the picture fits the square without being stretched.
        QCOMPARE(icon.availableSizes().value(0), QSize(32, 24));
        // The centre of 32 x 24. The colour made was 192, 16, 16; the wide limits allow for JPEG's
        // losses and for scaling.
        const QColor middle = iconImage(icon).pixelColor(16, 12);
        QVERIFY2(middle.red() > 170 && middle.green() < 50 && middle.blue() < 50, qPrintable(middle.name()));
    }
}

// A rebuild that no longer finds the stored user falls back to the first
// row, "All Users", with the log line, announcing and storing it.
// Every user without an avatar shows the placeholder and "All Users" its own
// picture, also once the list is read again: the two compiled-in pictures
// are read once and shared by the rows.
void TestUserSelectionManager::sharedPictures()
{
    QVERIFY(write({"add anna", "add bert"}));
    UserSelectionManager manager;
    manager.setDatabase(m_db.get());
    // Added after the first listing, so that the pictures are checked on a list that has been
    // rebuilt.
    QVERIFY(write({"add carl"}));
    userRowChanged(userId("carl"));
    QCOMPARE(comboNames(manager), QStringList({"All Users", "anna", "bert", "carl"}));
    const QImage allUsers = iconImage(QIcon(":/avatar/all-users"));
    const QImage placeholder = iconImage(QIcon(":/avatar/placeholder"));
    // If the two pictures were the same, the comparisons below could not tell a mix-up.
    QVERIFY(allUsers != placeholder);
    QCOMPARE(iconImage(manager.comboBox()->itemIcon(comboRow(manager, "All Users"))), allUsers);
    for (const char* name : {"anna", "bert", "carl"})
        QCOMPARE(iconImage(manager.comboBox()->itemIcon(comboRow(manager, name))), placeholder);
}

void TestUserSelectionManager::storedUserDeleted()
{
    QVERIFY(write({"add bob", "add Alice"}));
    const int bob = userId("bob");
    UserSelectionManager manager;
    manager.setDatabase(m_db.get());
    // Created after setDatabase(), so the announcement of the first listing is not counted.
    QSignalSpy selected(&manager, &UserSelectionManager::userSelected);
    manager.comboBox()->setCurrentIndex(comboRow(manager, "bob"));
    QCOMPARE(selected.count(), 1);
    // takeFirst() empties the spy as well, so the next count starts from 0.
    QCOMPARE(selected.takeFirst().at(0).toInt(), bob);
    QCOMPARE(Settings::getValue<int>(LAST_USER), bob);

    QVERIFY(write({QStringLiteral("delete %1").arg(bob)}));
    // Also a check: the test fails if the message never comes. It must be set up before the signal
    // that causes the log line.
    QTest::ignoreMessage(QtDebugMsg, FALLBACK);
    userRowChanged(bob);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
    QCOMPARE(manager.selectedUser(), 0);
    QCOMPARE(Settings::getValue<int>(LAST_USER), 0);
    QCOMPARE(comboNames(manager), QStringList({"All Users", "Alice"}));
    QCOMPARE(manager.comboBox()->currentIndex(), 0);
    QVERIFY(menuAction(manager, "All Users")->isChecked());

    // A stored id that a new session no longer finds.
    Settings::setValue<int>(LAST_USER, 4242);
    // A second manager on the same replica stands in for a new session; it reads the stored id
    // while it takes the database.
    UserSelectionManager later;
    QSignalSpy laterSelected(&later, &UserSelectionManager::userSelected);
    QTest::ignoreMessage(QtDebugMsg, FALLBACK);
    later.setDatabase(m_db.get());
    QCOMPARE(laterSelected.count(), 1);
    QCOMPARE(laterSelected.at(0).at(0).toInt(), 0);
}

// A replica given while closed (a clone replacing it, as when the client
// joins a master) is not read: no query on the closed connection, and the
// stored user stays chosen, not "All Users". Once it opens, its users are
// listed and the stored one announced once.
void TestUserSelectionManager::closedReplica()
{
    QVERIFY(write({"add bob", "add Alice"}));
    // The id is looked up while the replica is still open, as userId() asks it for the list.
    const int alice = userId("Alice");
    Settings::setValue<int>(LAST_USER, alice);
    QVERIFY(m_db->shutdown());
    UserSelectionManager manager;
    QSignalSpy selected(&manager, &UserSelectionManager::userSelected);
    {
        // Kept to this block, so that only warnings from the closed phase are captured.
        LogCapture log;
        manager.setDatabase(m_db.get());
        // Even a change signal must not lead to a query while the connection is closed.
        emit m_db->userDataChanged();
        QCOMPARE(log.warnings(), QStringList());
    }
    QCOMPARE(selected.count(), 0);
    // The stored id must survive the wait; falling back to "All Users" here would overwrite the
    // user's choice.
    QCOMPARE(Settings::getValue<int>(LAST_USER), alice);

    // Opening the replica is enough to list the users; setDatabase() is not called again.
    QVERIFY(m_db->init());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), alice);
    QCOMPARE(comboNames(manager), QStringList({"All Users", "Alice", "bob"}));
    QCOMPARE(manager.comboBox()->currentText(), QStringLiteral("Alice"));
}

// Every rebuild announces the selected user once; its menu entry announces
// it again, the combo box's current row nothing; every other choice once.
void TestUserSelectionManager::announcements()
{
    QVERIFY(write({"add bob", "add Alice"}));
    const int alice = userId("Alice");
    const int bob = userId("bob");
    // Stored before the manager gets its database, so the first listing picks Alice and not the
    // first row.
    Settings::setValue<int>(LAST_USER, alice);
    UserSelectionManager manager;
    QSignalSpy selected(&manager, &UserSelectionManager::userSelected);
    manager.setDatabase(m_db.get());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), alice);
    QCOMPARE(manager.comboBox()->currentText(), QStringLiteral("Alice"));
    QVERIFY(menuAction(manager, "Alice")->isChecked());

    QVERIFY(write({"add carol"}));
    // The new user comes from a rebuild, which announces Alice again although the choice has not
    // changed.
    userRowChanged(userId("carol"));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), alice);
    QCOMPARE(comboNames(manager), QStringList({"All Users", "Alice", "bob", "carol"}));
    QCOMPARE(manager.comboBox()->currentText(), QStringLiteral("Alice"));

    // The second signal that leads to a rebuild, this time without any change in the data.
    emit m_db->userDataChanged();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), alice);

    // Closing and opening together give one announcement, so closing alone must not add its own.
    QVERIFY(m_db->shutdown());
    QVERIFY(m_db->init());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), alice);

    menuAction(manager, "Alice")->trigger();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), alice);

    // Setting the index it already has makes the combo box emit nothing, unlike the menu entry
    // above.
    manager.comboBox()->setCurrentIndex(manager.comboBox()->currentIndex());
    QCOMPARE(selected.count(), 0);

    // A choice made in the menu must reach the combo box, the check marks and the setting; the
    // choice of "All Users" below goes the other way, from the combo box to the menu.
    menuAction(manager, "bob")->trigger();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), bob);
    QCOMPARE(manager.comboBox()->currentText(), QStringLiteral("bob"));
    QVERIFY(!menuAction(manager, "Alice")->isChecked());
    QCOMPARE(Settings::getValue<int>(LAST_USER), bob);

    manager.comboBox()->setCurrentIndex(comboRow(manager, "All Users"));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.takeFirst().at(0).toInt(), 0);
    QVERIFY(menuAction(manager, "All Users")->isChecked());
    QCOMPARE(Settings::getValue<int>(LAST_USER), 0);
    QCOMPARE(manager.selectedUser(), 0);
}

// A user row with id 0 and a user the replica returns twice are each listed
// once; an existing "manageUser" action is reused as it is.
void TestUserSelectionManager::listedOnce()
{
    // Two avatar rows make the replica return "twice" once for each, so with "root" the list has 1
    // + 2 = 3 entries, for two users.
    QVERIFY(write({"add root 0", "add twice 7", "avatar 7 00", "avatar 7 01"}));
    QCOMPARE(m_db->listUsers().size(), 3);
    QAction* manage = ActionManager::instance()->create("manageUser", "Manage User...");
    // Renamed before the manager exists, to show that it takes the action as it finds it and does
    // not reset the text.
    manage->setText(QStringLiteral("Users of this home"));

    UserSelectionManager manager;
    QSignalSpy selected(&manager, &UserSelectionManager::userSelected);
    manager.setDatabase(m_db.get());
    // The real user with id 0 takes the place of "All Users", which would have the same id.
    QCOMPARE(comboNames(manager), QStringList({"root", "twice"}));
    QCOMPARE(menuTexts(manager), QStringList({"Users of this home", "---", "root", "twice"}));
    QCOMPARE(manager.menu()->actions().first(), manage);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
    QCOMPARE(manager.comboBox()->currentText(), QStringLiteral("root"));
    // ActionManager's instance outlives this test, so the text is put back to what order()
    // compares with.
    manage->setText(QStringLiteral("Manage User..."));
}

void TestUserSelectionManager::modelTester()
{
    UserSelectionManager manager;
    // Attached before the first listing, so it watches the model through each rebuild and reports
    // broken row or reset signals as failures of this test.
    QAbstractItemModelTester tester(manager.comboBox()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    manager.setDatabase(m_db.get());
    QVERIFY(write({"add bob", "add Alice", "add carol"}));
    userRowChanged(userId("bob"));
    // "All Users" and the three names.
    QCOMPARE(manager.comboBox()->count(), 4);
    QVERIFY(write({QStringLiteral("delete %1").arg(userId("Alice"))}));
    // The signal carries a fixed row id and not the one looked up for Alice; the rebuild must drop
    // her all the same, leaving 3 rows.
    userRowChanged(1);
    QCOMPARE(manager.comboBox()->count(), 3);
    QCOMPARE(manager.comboBox()->model()->columnCount(), 2);
}

// The combo box and the menu go with the manager unless a window holds them.
void TestUserSelectionManager::ownership()
{
    // QPointer turns null when its object is deleted, which makes the deletion visible without
    // touching the object.
    auto manager = std::make_unique<UserSelectionManager>();
    QPointer<QComboBox> combo = manager->comboBox();
    QPointer<QMenu> menu = manager->menu();
    manager.reset();
    QVERIFY(!combo);
    QVERIFY(!menu);

    manager = std::make_unique<UserSelectionManager>();
    manager->setDatabase(m_db.get());
    QWidget window;
    combo = manager->comboBox();
    // The new parent takes over the combo box, so deleting the manager must leave it alive.
    combo->setParent(&window);
    manager.reset();
    QVERIFY(combo);
    // The users go with the manager: the combo box that stays behind is empty.
    QCOMPARE(combo->count(), 0);
}

ORVANE_GUI_TEST_MAIN(TestUserSelectionManager)
#include "tst_userselectionmanager.moc"
