#include "TestMain.h"

#include "../model/UserStandIn.h"

#include "AddUserDialog.h"
#include "ClientResources.h"
#include "ImageCropScene.h"
#include "ItemRoles.h"
#include "LibraryPeers.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "UserModel.h"

#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QJsonArray>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using namespace UserStandIn;

namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds.
const int PAGE_WAIT_MS = 20000;

// The page's master is the stand-in; its boxes and file dialog are
// recorded and answered as scripted.
class AddUserTestPeers : public LibraryPeers, public ShellPieces
{
public:
    AddUserTestPeers()
    {
        // open() creates this object before the page, so the page meets both instances from its
        // constructor on.
        LibraryPeers::setInstance(this);
        ShellPieces::setInstance(this);
    }
    ~AddUserTestPeers() override
    {
        // Unregisters both, or the global pointers would outlive the object they name.
        LibraryPeers::setInstance(nullptr);
        ShellPieces::setInstance(nullptr);
    }
    // The discovery argument is ignored, so masterNode has to be set before the page is built.
    QSharedPointer<Node> master(Discovery*) override { return masterNode; }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // Recorded as "title: text". The answer is boxAnswer whatever buttons were offered.
        boxes << title + ": " + text;
        return boxAnswer;
    }
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        dialogs << caption + " " + filter;
        return chosenFile;
    }

    QSharedPointer<Node> masterNode;
    QStringList boxes;
    QStringList dialogs;
    // Yes by default, so a confirmation goes ahead unless a test changes it; removeLastUser()
    // counts on that.
    QMessageBox::StandardButton boxAnswer = QMessageBox::Yes;
    QString chosenFile;
};

}

// The wizard's users page offscreen, on the master stand-in (127.0.0.1).
class TestAddUserDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void firstUserSelected();
    void pictureStoredBeforeSwitch();
    void clearStoresAtOnce();
    void applyStoresUnchanged();
    void addStoresPendingPicture();
    void notAnImage();
    void removeLastUser();
    void noAvatarCallsWithoutUser();

private:
    // The page on a master with these users, once they are listed.
    void open(const QStringList& users);
    // The result is used without a null check, so the name must be that of an existing tool button
    // on the page.
    QToolButton* button(const char* name) { return m_page->findChild<QToolButton*>(name); }
    QString buttonStates();
    // The stand-in's avatar calls so far, "method id" each, once the last
    // one expected has been recorded.
    QStringList avatarCalls(int expected);
    void loadPicture(const QSize& size);

    QTemporaryDir m_dir;
    std::unique_ptr<AddUserTestPeers> m_peers;
    std::unique_ptr<LocalPellor> m_pellor;
    std::unique_ptr<AddUserDialog> m_page;
};

void TestAddUserDialog::initTestCase()
{
    // Skipping in initTestCase() skips the whole class, not just one test.
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    initClientResources();
    Settings::initWithIni(m_dir.filePath("settings.ini"));
}

void TestAddUserDialog::cleanup()
{
    m_page.reset();
    m_peers.reset();
    m_pellor.reset();
}

void TestAddUserDialog::open(const QStringList& users)
{
    m_peers = std::make_unique<AddUserTestPeers>();
    // Fills m_pellor as well as returning the node. A user's id is its place in the list: {"Bob",
    // "Ann"} gives Bob 1 and Ann 2.
    m_peers->masterNode = connectToStandIn(m_pellor, masterWithUsers(users));
    QVERIFY(m_peers->masterNode);
    m_page = std::make_unique<AddUserDialog>(nullptr);
    QCOMPARE(buttonStates(), QString("add off, remove off, avatar off, clear off"));
    // Set up before the event loop runs, so the arrival of the list cannot be missed. The signal
    // is awaited for an empty list too, although canApply() then stays false.
    QSignalSpy changed(m_page.get(), &AddUserDialog::canApplyChanged);
    QVERIFY(changed.wait(PAGE_WAIT_MS));
    m_page->show();
}

// Turns object names into short words: "addButton" becomes "add", and "removeAvatarButton" first
// becomes "removeAvatar", then "clear".
QString TestAddUserDialog::buttonStates()
{
    QStringList states;
    for (const char* name : {"addButton", "removeButton", "avatarButton", "removeAvatarButton"}) {
        QString word = QString(name).remove("Button");
        if (word == "removeAvatar")
            word = "clear";
        states << word + (button(name)->isEnabled() ? " on" : " off");
    }
    return states.join(", ");
}

// The suffix "AvatarData" matches both the get and the set call, and the first parameter is the
// user id, so a set for user 2 reads "setAvatarData 2".
QStringList TestAddUserDialog::avatarCalls(int expected)
{
    auto collect = [&] {
        QStringList calls;
        for (const QJsonObject& e : m_pellor->events()) {
            const QString method = e.value("method").toString();
            if (e.value("event") == "rpc" && method.endsWith("AvatarData"))
                calls << method + " " + QString::number(e.value("params").toArray().at(0).toInt());
        }
        return calls;
    };
    // Waits for at least the expected number and then collects again, so surplus calls already
    // logged show up in the comparison. With 0 it returns at once, and after a timeout the
    // incomplete list makes the caller's comparison fail.
    QTest::qWaitFor([&] { return collect().size() >= expected; }, PAGE_WAIT_MS);
    return collect();
}

void TestAddUserDialog::loadPicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Must be set before the click, since the scripted file dialog returns it during the click.
    m_peers->chosenFile = m_dir.filePath("picture.png");
    QVERIFY(picture.save(m_peers->chosenFile));
    button("avatarButton")->click();
    QCOMPARE(m_peers->dialogs.last(), QString("Open File Image Files (*.png *.jpg *.jpeg)"));
}

void TestAddUserDialog::firstUserSelected()
{
    open({"Bob", "Ann"});
    QCOMPARE(buttonStates(), QString("add on, remove on, avatar on, clear on"));
    QVERIFY(m_page->canApply());
    auto* view = m_page->findChild<QListView*>("userView");
    // The view sorts by name: Ann is in row 0 although she was added second, hence the avatar
    // request for id 2.
    QCOMPARE(view->currentIndex().data().toString(), QString("Ann"));
    // Current index and selection are separate in Qt, so both are checked.
    QCOMPARE(view->selectionModel()->selectedIndexes(), {view->currentIndex()});
    QCOMPARE(avatarCalls(1), QStringList({"getAvatarData 2"}));
}

void TestAddUserDialog::pictureStoredBeforeSwitch()
{
    open({"Bob", "Ann"});
    loadPicture(QSize(300, 200));
    auto* scene = qobject_cast<ImageCropScene*>(
        m_page->findChild<QGraphicsView*>("addUserImagePreviewView")->scene());
    QVERIFY(scene->isCropEnabled());
    QCOMPARE(scene->cropRect(), QRect(0, 37, 146, 146));
    auto* view = m_page->findChild<QListView*>("userView");
    // Row 1 is Bob, id 1. The order of the calls matters: Ann's picture has to be stored under id
    // 2 before Bob's is fetched.
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(avatarCalls(3), QStringList({"getAvatarData 2", "setAvatarData 2", "getAvatarData 1"}));
    // The stored picture is the crop: 256 x 256.
    for (const QJsonObject& e : m_pellor->rpcCalls("setAvatarData"))
        QCOMPARE(pngHeaderSize(recordedBytes(e.value("params").toArray().at(1))), QSize(256, 256));
}

void TestAddUserDialog::clearStoresAtOnce()
{
    open({"Bob", "Ann"});
    button("removeAvatarButton")->click();
    QCOMPARE(avatarCalls(2), QStringList({"getAvatarData 2", "setAvatarData 2"}));
    auto* view = m_page->findChild<QListView*>("userView");
    // Nothing is pending after the clear, so the switch adds only the request for Bob and no
    // second store.
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(avatarCalls(3), QStringList({"getAvatarData 2", "setAvatarData 2", "getAvatarData 1"}));
}

// Next stores what is shown even unchanged: here the avatar as received.
void TestAddUserDialog::applyStoresUnchanged()
{
    open({"Ann"});
    // Called for its wait alone: the avatar request is in the log before apply() adds the store.
    avatarCalls(1);
    m_page->apply();
    QCOMPARE(avatarCalls(2), QStringList({"getAvatarData 1", "setAvatarData 1"}));
}

void TestAddUserDialog::addStoresPendingPicture()
{
    open({"Ann"});
    avatarCalls(1);
    loadPicture(QSize(120, 160));
    // The new row becomes current, so the picture still pending must first go to Ann, id 1.
    button("addButton")->click();
    QCOMPARE(avatarCalls(2), QStringList({"getAvatarData 1", "setAvatarData 1"}));
    QCOMPARE(buttonStates(), QString("add off, remove off, avatar on, clear off"));
    // The new-user row outlives the store: no refreshed list replaces it.
    m_peers->masterNode->synchronousCall("echo", {});
    // The round trip gives a refreshed list time to arrive and this delivers what is queued; only
    // then do the 2 rows, Ann and the new user, prove anything.
    QCoreApplication::processEvents();
    QCOMPARE(m_page->findChild<QListView*>("userView")->model()->rowCount(), 2);
    QCOMPARE(buttonStates(), QString("add off, remove off, avatar on, clear off"));
}

void TestAddUserDialog::notAnImage()
{
    open({"Ann"});
    avatarCalls(1);
    m_peers->chosenFile = m_dir.filePath("notes.png");
    QFile notes(m_peers->chosenFile);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    button("avatarButton")->click();
    QCOMPARE(m_peers->boxes, QStringList({"Avatar Selection: Cannot load " + m_peers->chosenFile + "."}));
    // Clears the selection but leaves the current index, so apply() still stores for Ann.
    m_page->findChild<QListView*>("userView")->clearSelection();
    m_page->apply();
    // The preview still shows the avatar received, not cropped.
    QCOMPARE(avatarCalls(2), QStringList({"getAvatarData 1", "setAvatarData 1"}));
}

void TestAddUserDialog::removeLastUser()
{
    // Markup in the name has to reach the question as plain characters.
    open({"<i>Ann</i>"});
    QSignalSpy changed(m_page.get(), &AddUserDialog::canApplyChanged);
    button("removeButton")->click();
    QCOMPARE(m_peers->boxes, QStringList({"Remove user: Are you sure you wish to remove the user "
                                          "'<i>Ann</i>' from Orvane?"}));
    // Counted without waiting: the page changes during the click, while the call to the master is
    // awaited separately below.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!m_page->canApply());
    QCOMPARE(buttonStates(), QString("add on, remove off, avatar off, clear off"));
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("deleteUser").size(), 1, PAGE_WAIT_MS);
}

// No user, or the uncommitted new-user row: no avatar is asked or stored.
void TestAddUserDialog::noAvatarCallsWithoutUser()
{
    open({});
    QVERIFY(!m_page->canApply());
    QCOMPARE(buttonStates(), QString("add on, remove off, avatar off, clear off"));
    m_page->apply();
    button("addButton")->click();
    auto* view = m_page->findChild<QListView*>("userView");
    // The list was empty, so row 0 is the new-user row.
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(view->currentIndex().data(ItemRoles::IdRole).toInt(), UserModel::NEW_USER_ID);
    loadPicture(QSize(50, 50));
    m_page->apply();
    // Sent after anything the page may have sent, so once the echo is logged, avatarCalls(0) can
    // return at once and still be conclusive.
    m_peers->masterNode->synchronousCall("echo", {});
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("echo").size(), 1, PAGE_WAIT_MS);
    QCOMPARE(avatarCalls(0), QStringList());
}

ORVANE_GUI_TEST_MAIN(TestAddUserDialog)
#include "tst_adduserdialog.moc"
