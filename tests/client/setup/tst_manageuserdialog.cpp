#include "TestMain.h"

#include "../model/UserStandIn.h"

#include "ClientResources.h"
#include "DCController.h"
#include "ImageCropScene.h"
#include "ItemRoles.h"
#include "ManageUserDialog.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "UserModel.h"
#include "UserSourceModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using namespace UserStandIn;

namespace {

const int MANAGE_WAIT_MS = 20000;

// Three libraries, listed out of order: shown as "Alpha", "Zed", "mid".
const char* const MANAGE_LIBRARIES
    = R"([{"id": 8, "name": "Zed"}, {"id": 7, "name": "Alpha"}, {"id": 9, "name": "mid"}])";

// The dialog's boxes and file dialog, recorded and answered as scripted.
class ManageUserTestPieces : public ShellPieces
{
public:
    // Registers itself as the instance in use, and the destructor clears it again. Only one may
    // live at a time: assigning a new object over a live one would build the new one first, and
    // the old one's destructor would then clear the registration.
    ManageUserTestPieces() { ShellPieces::setInstance(this); }
    ~ManageUserTestPieces() override { ShellPieces::setInstance(nullptr); }
    // Returns at once with Yes, so a confirmation goes ahead without a modal box blocking the
    // test. Recorded as "title: text".
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + ": " + text;
        return QMessageBox::Yes;
    }
    // Returns chosenFile, which a test has to set before it clicks the button that asks for a
    // file. Only the caption and the filter are recorded.
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        dialogs << caption + " " + filter;
        return chosenFile;
    }

    QStringList boxes;
    QStringList dialogs;
    QString chosenFile;
};

// Receives an answer the test asked for itself on the dialog's connection.
class ManageUserProbe : public QObject
{
    Q_OBJECT
public:
    bool answered = false;
    // Invokable because callWithCallback is given the method by its name, "got". The value is
    // ignored, since only the moment of arrival matters.
    Q_INVOKABLE void got(QVariant) { answered = true; }
};

}

// The users dialog offscreen on the master stand-in (127.0.0.1) with users
// Ann, Bob, Cy and Dee (ids 1 to 4) and three libraries.
class TestManageUserDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void sourceModelContract();
    void sourceModelDropsOtherUsersAnswer();
    void opensOnControllersUser_data();
    void opensOnControllersUser();
    void checkIndicatorStoresVisibility();
    void selectNoneStoresEveryLibrary();
    void librariesBeforeOrAfterUsers_data();
    void librariesBeforeOrAfterUsers();
    void creatingUser();
    void staleHiddenListIgnored();
    void avatarApplied();
    void avatarClearedThenCancelled();
    void avatarNotAnImage();
    void removingLastUser();
    void noMasterNoCalls();

private:
    // The stand-in with these users, user 3 hiding library 8; commands are
    // run before the dialog is made.
    void startMaster(const QStringList& users, const QStringList& commands = {});
    // The dialog on the controller's master with that user selected.
    void open(int currentUser);
    // The dialog, once the user list and the libraries show.
    void openAndWait(int currentUser);
    // Searches the dialog's whole widget tree by type and object name and gives null if nothing
    // matches, so renaming a widget in the dialog means renaming it here.
    template <typename T> T* child(const char* name) { return m_dialog->findChild<T*>(name); }
    QListView* users() { return child<QListView>("userView"); }
    QListView* sources() { return child<QListView>("sourcesView"); }
    QString buttonStates();
    // "Alpha on, Zed off, mid on": the libraries' check boxes.
    QString checks();
    // The "setSourceHiddenForUser" calls recorded, "library user hidden"
    // each, once count of them are there.
    QStringList hiddenCalls(int count);
    void clickCheck(int row);
    void selectRow(int row);
    // Opens the avatar page for the selected user.
    void changeAvatar();

    // Shared by all tests of the run. It holds the settings and the picture files, and is deleted
    // along with the test object.
    QTemporaryDir m_dir;
    // Declared in the order of dependence: members are destroyed in reverse, which gives the same
    // order as cleanup.
    std::unique_ptr<ManageUserTestPieces> m_pieces;
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_master;
    std::unique_ptr<DCController> m_controller;
    std::unique_ptr<ManageUserDialog> m_dialog;
};

void TestManageUserDialog::initTestCase()
{
    initClientResources();
    // Keeps the settings in a file of the temporary directory, so a run starts without values left
    // by an earlier one.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
}

void TestManageUserDialog::cleanup()
{
    m_dialog.reset();
    m_controller.reset();
    m_master.clear();
    m_pellor.reset();
    m_pieces.reset();
}

void TestManageUserDialog::startMaster(const QStringList& names, const QStringList& commands)
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    m_pieces = std::make_unique<ManageUserTestPieces>();
    m_master = connectToStandIn(m_pellor, masterWithUsers(names));
    QVERIFY(m_master);
    // Set before the dialog exists, so its first listSources call already gets these three
    // libraries.
    QVERIFY(m_pellor->commandDone(QString("answer listSources ") + MANAGE_LIBRARIES));
    if (names.size() >= 3)
        QVERIFY(m_master->synchronousCall("setSourceHiddenForUser", {8, 3, true}).isNull());
    // Run last but still ahead of the dialog, so a "delay" command already covers the first
    // question the dialog asks.
    for (const QString& line : commands)
        QVERIFY(m_pellor->commandDone(line));
}

void TestManageUserDialog::open(int currentUser)
{
    // The controller gets its master and user before the dialog is built on it. Returns without
    // waiting, so a test can look at the dialog before the lists are in.
    m_controller = std::make_unique<DCController>();
    m_controller->setMaster(m_master);
    m_controller->switchUser(currentUser);
    m_dialog = std::make_unique<ManageUserDialog>(m_controller.get(), nullptr);
    m_dialog->show();
}

void TestManageUserDialog::openAndWait(int currentUser)
{
    open(currentUser);
    // The library view has no model until both lists have arrived. The hidden list of the user may
    // still be on its way then, with the libraries shown as checked, so tests wait for checks()
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(users()->model()->rowCount() > 0 && sources()->model(), MANAGE_WAIT_MS);
}

QString TestManageUserDialog::buttonStates()
{
    // Turns "addButton" into "add on" or "add off", in the fixed order of the list below.
    // isEnabled also reports off when a parent widget is disabled.
    QStringList states;
    for (const char* name : {"addButton", "removeButton", "avatarButton", "selectAllButton",
                             "selectNoneButton"}) {
        states << QString(name).remove("Button") + (child<QToolButton>(name)->isEnabled() ? " on" : " off");
    }
    return states.join(", ");
}

QString TestManageUserDialog::checks()
{
    // Stays empty while the view has no model, so comparing with a full list also fails if the
    // libraries are gone.
    QStringList states;
    QAbstractItemModel* model = sources()->model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        states << index.data().toString()
                + (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? " on" : " off");
    }
    return states.join(", ");
}

QStringList TestManageUserDialog::hiddenCalls(int count)
{
    // Reads the whole record anew on each poll. The parameters [8, 3, false] become "8 3 false".
    // Only the first "8 3 true" is removed, which is the one from startMaster, so an equal call
    // made later by the dialog remains in the list.
    auto collect = [&] {
        QStringList calls;
        for (const QJsonObject& e : m_pellor->rpcCalls("setSourceHiddenForUser")) {
            const QJsonArray p = e.value("params").toArray();
            calls << QString("%1 %2 %3").arg(p.at(0).toInt()).arg(p.at(1).toInt())
                         .arg(p.at(2).toBool() ? "true" : "false");
        }
        // The one the test made on the stand-in.
        calls.removeOne("8 3 true");
        return calls;
    };
    // The result of the wait is ignored on purpose: after a timeout the calls found so far are
    // returned, and the caller's comparison shows what is absent. More than count calls may come
    // back, as the list covers the whole test.
    QTest::qWaitFor([&] { return collect().size() >= count; }, MANAGE_WAIT_MS);
    return collect();
}

void TestManageUserDialog::clickCheck(int row)
{
    // Clicks where the style draws the check box, so the view's own mouse handling is tested and
    // not just setData. The view must be visible and the row must exist.
    QListView* view = sources();
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    // The style reserves room for an indicator only if the option says there is one; the text is
    // part of the same layout.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    const QRect indicator
        = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QVERIFY(indicator.isValid());
    // visualRect works in viewport coordinates, so the click has to go to the viewport and not to
    // the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void TestManageUserDialog::selectRow(int row)
{
    users()->setCurrentIndex(users()->model()->index(row, 0));
}

void TestManageUserDialog::changeAvatar()
{
    // click() has no effect on a disabled button, so a user must be selected before this is
    // called.
    child<QToolButton>("avatarButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(child<QStackedWidget>("stackedWidget")->currentWidget(),
                              child<QWidget>("imagePage"), MANAGE_WAIT_MS);
}

// ---

void TestManageUserDialog::sourceModelContract()
{
    // The first library has no "hidden" entry and must count as visible; the second one sets it
    // and must start unchecked.
    QList<QVariant> libraries {QVariantMap {{"id", 7}, {"name", "Alpha"}},
                               QVariantMap {{"id", 8}, {"name", "Zed"}, {"hidden", true}}};
    UserSourceModel model(QSharedPointer<Node>(), libraries);
    // Listens to the model for the rest of the function and reports broken model rules as test
    // failures, including those caused by setData below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QString("Alpha"));
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model.index(1, 0).data(ItemRoles::IdRole).toInt(), 8);
    QCOMPARE(int(ItemRoles::IdRole), Qt::UserRole + 1);
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
    // Row 5 does not exist, so index() gives an invalid index, for which data() must return an
    // invalid value.
    QVERIFY(!model.data(model.index(5, 0)).isValid());
    // The horizontal title does not depend on the section, even for one past the single column.
    for (int section : {0, 3})
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), QString("Source"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Compared exactly: an added ItemIsEditable flag would fail here.
    QCOMPARE(model.flags(model.index(1, 0)),
             Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Only the check state can be set. Other roles must be refused with false, even with a value
    // that would be valid as a check state.
    QVERIFY(!model.setData(model.index(0, 0), "x", Qt::EditRole));
    QVERIFY(!model.setData(model.index(0, 0), Qt::Unchecked, Qt::DisplayRole));
    QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

// Answers name their user: one for a user no longer shown changes nothing.
void TestManageUserDialog::sourceModelDropsOtherUsersAnswer()
{
    UserSourceModel model(QSharedPointer<Node>(), {QVariantMap {{"id", 7}, {"name", "Alpha"}}});
    // With no connection the answers are handed in directly. User 1's answer hides library 7 but
    // user 2 is shown, so the row stays checked; the same list for user 2 unchecks it.
    model.setUser(2);
    model.gotHiddenSources(1, QVariantList {7});
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    model.gotHiddenSources(2, QVariantList {7});
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void TestManageUserDialog::opensOnControllersUser_data()
{
    QTest::addColumn<int>("currentUser");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("checks");
    // User ids start at 1, so 0 matches no row and the dialog is expected to select the first
    // user.
    QTest::newRow("all users") << 0 << "Ann" << "Alpha on, Zed on, mid on";
    QTest::newRow("user 3") << 3 << "Cy" << "Alpha on, Zed off, mid on";
}

void TestManageUserDialog::opensOnControllersUser()
{
    QFETCH(int, currentUser);
    QFETCH(QString, name);
    QFETCH(QString, checks);
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    open(currentUser);
    // Looked at without waiting: until the user list is in, adding is the only action on offer.
    QCOMPARE(buttonStates(), QString("add on, remove off, avatar off, selectAll off, selectNone off"));
    QTRY_VERIFY_WITH_TIMEOUT(users()->model()->rowCount() == 4 && sources()->model(), MANAGE_WAIT_MS);
    QCOMPARE(users()->currentIndex().data().toString(), name);
    // Qt keeps the current row and the selection apart, so both are checked to be the same single
    // row.
    QCOMPARE(users()->selectionModel()->selectedIndexes(), {users()->currentIndex()});
    // The fetched column hides the method of the same name, hence this->.
    QTRY_COMPARE_WITH_TIMEOUT(this->checks(), checks, MANAGE_WAIT_MS);
    QCOMPARE(buttonStates(), QString("add on, remove on, avatar on, selectAll on, selectNone on"));
    QCOMPARE(m_dialog->size(), QSize(480, 500));
}

void TestManageUserDialog::checkIndicatorStoresVisibility()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    openAndWait(3);
    QTRY_COMPARE_WITH_TIMEOUT(checks(), QString("Alpha on, Zed off, mid on"), MANAGE_WAIT_MS);
    // Row 1 is Zed, library 8, which startMaster hid for Cy. The check box changes at once, and
    // then "8 3 false" must reach the master.
    clickCheck(1);
    QCOMPARE(checks(), QString("Alpha on, Zed on, mid on"));
    QCOMPARE(hiddenCalls(1), QStringList({"8 3 false"}));
    clickCheck(1);
    QCOMPARE(checks(), QString("Alpha on, Zed off, mid on"));
    QCOMPARE(hiddenCalls(2), QStringList({"8 3 false", "8 3 true"}));
}

// Every library is stored, the one already hidden too.
void TestManageUserDialog::selectNoneStoresEveryLibrary()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    openAndWait(3);
    QTRY_COMPARE_WITH_TIMEOUT(checks(), QString("Alpha on, Zed off, mid on"), MANAGE_WAIT_MS);
    child<QToolButton>("selectNoneButton")->click();
    QCOMPARE(checks(), QString("Alpha off, Zed off, mid off"));
    // Stored in the order shown, 7, 8, 9. The "8 3 true" in this list is the dialog's own call, as
    // the one from the setup has been removed.
    QCOMPARE(hiddenCalls(3), QStringList({"7 3 true", "8 3 true", "9 3 true"}));
    child<QToolButton>("selectAllButton")->click();
    QCOMPARE(checks(), QString("Alpha on, Zed on, mid on"));
    // The record still holds the three calls from before, so mid(3) leaves just those of the
    // second button.
    QCOMPARE(hiddenCalls(6).mid(3), QStringList({"7 3 false", "8 3 false", "9 3 false"}));
}

void TestManageUserDialog::librariesBeforeOrAfterUsers_data()
{
    QTest::addColumn<QString>("delayed");
    QTest::newRow("libraries after users") << "listSources";
    QTest::newRow("libraries before users") << "getUsers";
}

void TestManageUserDialog::librariesBeforeOrAfterUsers()
{
    QFETCH(QString, delayed);
    startMaster({"Ann", "Bob", "Cy", "Dee"}, {"delay " + delayed + " 1500"});
    open(3);
    // The call that is not delayed. Its count must be 1, so the dialog asks for that list just
    // once.
    const char* first = delayed == "getUsers" ? "listSources" : "getUsers";
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls(first).size(), 1, MANAGE_WAIT_MS);
    // Whichever came first, the list shows as soon as both are there.
    QTRY_VERIFY_WITH_TIMEOUT(sources()->model(), MANAGE_WAIT_MS);
    // Needs no wait of its own, because the library view gets its model only after the users are
    // in.
    QCOMPARE(users()->model()->rowCount(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(checks(), QString("Alpha on, Zed off, mid on"), MANAGE_WAIT_MS);
}

void TestManageUserDialog::creatingUser()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    openAndWait(3);
    QCOMPARE(buttonStates(), QString("add on, remove on, avatar on, selectAll on, selectNone on"));
    // Set after the first user list has loaded, so it holds back only the refresh that follows
    // addUser. The checks of the state in between must fit into these five seconds.
    QVERIFY(m_pellor->commandDone("delay getUsers 5000"));
    child<QToolButton>("addButton")->click();
    QCOMPARE(buttonStates(), QString("add off, remove off, avatar on, selectAll off, selectNone off"));
    QVERIFY(!sources()->model());
    // The uncommitted row is no user of the master: no avatar, no libraries.
    child<QToolButton>("avatarButton")->click();
    // The new row is edited in place, so the line edit is a child of the user view. Its text is
    // selected first so that typing replaces it.
    auto* editor = users()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Eve");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("addUser").size(), 1, MANAGE_WAIT_MS);
    QCOMPARE(m_pellor->rpcCalls("addUser").at(0).value("params").toArray().at(0).toString(), QString("Eve"));
    // First reset: sorted; the refreshed list is still on its way.
    QTRY_VERIFY_WITH_TIMEOUT(sources()->model(), MANAGE_WAIT_MS);
    QCOMPARE(buttonStates(), QString("add off, remove on, avatar on, selectAll on, selectNone on"));
    // The new user gets the next id after 1 to 4.
    QCOMPARE(users()->currentIndex().data(ItemRoles::IdRole).toInt(), 5);
    // A row change meanwhile does not take the selection off the new user.
    selectRow(0);
    clickCheck(0);
    // Row 0 is Alpha, library 7. The change is stored for user 5, although the row of Ann was made
    // current just before.
    QCOMPARE(hiddenCalls(1), QStringList({"7 5 true"}));
    // The add button comes back only when the delayed list has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(buttonStates(),
                              QString("add on, remove on, avatar on, selectAll on, selectNone on"),
                              MANAGE_WAIT_MS);
    QCOMPARE(users()->currentIndex().data().toString(), QString("Eve"));
    // After both resets the current row is followed again.
    selectRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(checks(), QString("Alpha on, Zed on, mid on"), MANAGE_WAIT_MS);
    clickCheck(0);
    QCOMPARE(hiddenCalls(2).at(1), QString("7 1 true"));
    // An id below 1 would mean that the dialog had asked about the row before the master knew it.
    for (const QJsonObject& e : m_pellor->rpcCalls("hiddenSourcesForUser"))
        QVERIFY(e.value("params").toArray().at(0).toInt() >= 1);
    QCOMPARE(m_pellor->rpcCalls("getAvatarData").size(), 0);
}

// Cy's list, held back by the stand-in, arrives after Dee's.
void TestManageUserDialog::staleHiddenListIgnored()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    // Gives Dee a list unlike Cy's: 9 hidden for her, 8 for him, so the check boxes tell whose
    // answer is shown. This call stays in the record and comes first in the final comparison.
    QVERIFY(m_master->synchronousCall("setSourceHiddenForUser", {9, 4, true}).isNull());
    openAndWait(0);
    // The question for Ann must be out before the delay is set; the next one recorded is then
    // Cy's.
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("hiddenSourcesForUser").size(), 1, MANAGE_WAIT_MS);
    QVERIFY(m_pellor->commandDone("delay hiddenSourcesForUser 3000"));
    selectRow(2);
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("hiddenSourcesForUser").size(), 2, MANAGE_WAIT_MS);
    // Asked after the dialog's question on the same connection: answered after it.
    ManageUserProbe probe;
    m_master->callWithCallback("hiddenSourcesForUser", {3}, &probe, "got");
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("hiddenSourcesForUser").size(), 3, MANAGE_WAIT_MS);
    // Lifted before Dee is selected, so her answer comes at once while Cy's is still held back.
    QVERIFY(m_pellor->commandDone("delay hiddenSourcesForUser 0"));
    selectRow(3);
    QTRY_COMPARE_WITH_TIMEOUT(checks(), QString("Alpha on, Zed on, mid off"), MANAGE_WAIT_MS);
    // Once the probe has its answer, Cy's list has arrived as well. Had it been applied, the boxes
    // would now read "Alpha on, Zed off, mid on".
    QTRY_VERIFY_WITH_TIMEOUT(probe.answered, MANAGE_WAIT_MS);
    QCOMPARE(checks(), QString("Alpha on, Zed on, mid off"));
    // The change must go to user 4, so the late answer has not altered whose libraries are being
    // edited either.
    clickCheck(1);
    QCOMPARE(hiddenCalls(2), QStringList({"9 4 true", "8 4 true"}));
}

void TestManageUserDialog::avatarApplied()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    openAndWait(2);
    changeAvatar();
    auto* scene = qobject_cast<ImageCropScene*>(child<QGraphicsView>("imagePreviewView")->scene());
    QVERIFY(scene->getCropedAndScaledImage().isNull());
    QVERIFY(!scene->isCropEnabled());
    QVERIFY(!child<QPushButton>("applyAvatarButton")->isEnabled());
    // Deliberately not square: whatever part of the 300 x 200 picture is cropped, 256 x 256 must
    // be stored.
    QImage picture(QSize(300, 200), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    m_pieces->chosenFile = m_dir.filePath("picture.png");
    QVERIFY(picture.save(m_pieces->chosenFile));
    child<QPushButton>("addImageButton")->click();
    QCOMPARE(m_pieces->dialogs, QStringList({"Open File Image Files (*.png *.jpg *.jpeg)"}));
    QVERIFY(scene->isCropEnabled());
    QVERIFY(child<QPushButton>("applyAvatarButton")->isEnabled());
    // Counted before applying, because opening the dialog has already asked for the users; the
    // refresh must add exactly one call.
    const int listed = m_pellor->rpcCalls("getUsers").size();
    child<QPushButton>("applyAvatarButton")->click();
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child<QWidget>("managePage"));
    QVERIFY(!child<QPushButton>("applyAvatarButton")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("setAvatarData").size(), 1, MANAGE_WAIT_MS);
    const QJsonArray stored = m_pellor->rpcCalls("setAvatarData").at(0).value("params").toArray();
    QCOMPARE(stored.at(0).toInt(), 2);
    QCOMPARE(pngHeaderSize(recordedBytes(stored.at(1))), QSize(256, 256));
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("getUsers").size(), listed + 1, MANAGE_WAIT_MS);
}

void TestManageUserDialog::avatarClearedThenCancelled()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    openAndWait(1);
    changeAvatar();
    // Removing the picture counts as a change, so it can be applied even though no file was
    // chosen.
    child<QPushButton>("clearImageButton")->click();
    QVERIFY(child<QPushButton>("applyAvatarButton")->isEnabled());
    child<QPushButton>("avatarCancel")->click();
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child<QWidget>("managePage"));
    QVERIFY(!child<QPushButton>("applyAvatarButton")->isEnabled());
    // A count of zero proves something only after calls already sent have had time to be recorded.
    QVERIFY(settledStandIn(*m_pellor, m_master));
    QCOMPARE(m_pellor->rpcCalls("setAvatarData").size(), 0);
}

void TestManageUserDialog::avatarNotAnImage()
{
    startMaster({"Ann", "Bob", "Cy", "Dee"});
    openAndWait(1);
    changeAvatar();
    // The name fits the file filter but the content is plain text, so the failure comes from
    // loading and not from the extension.
    m_pieces->chosenFile = m_dir.filePath("notes.png");
    QFile notes(m_pieces->chosenFile);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    // Closed before the click, so the text is on disk when the dialog reads the file.
    notes.close();
    child<QPushButton>("addImageButton")->click();
    QCOMPARE(m_pieces->boxes, QStringList({"Avatar Selection: Cannot load " + m_pieces->chosenFile + "."}));
    QVERIFY(!child<QPushButton>("applyAvatarButton")->isEnabled());
}

void TestManageUserDialog::removingLastUser()
{
    startMaster({"Ann"});
    openAndWait(0);
    // The confirmation is answered with Yes by the scripted pieces. The row and the libraries must
    // be gone at once, before deleteUser is seen at the master.
    child<QToolButton>("removeButton")->click();
    QCOMPARE(m_pieces->boxes.size(), 1);
    QVERIFY(!sources()->model());
    QCOMPARE(buttonStates(), QString("add on, remove off, avatar off, selectAll off, selectNone off"));
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("deleteUser").size(), 1, MANAGE_WAIT_MS);
}

// Without a master the dialog opens on nothing and asks nothing.
void TestManageUserDialog::noMasterNoCalls()
{
    m_pieces = std::make_unique<ManageUserTestPieces>();
    m_controller = std::make_unique<DCController>();
    m_dialog = std::make_unique<ManageUserDialog>(m_controller.get(), nullptr);
    m_dialog->show();
    // Both buttons are disabled here, as the states below confirm, so these clicks must change
    // nothing.
    child<QToolButton>("avatarButton")->click();
    child<QToolButton>("selectNoneButton")->click();
    QCOMPARE(users()->model()->rowCount(), 0);
    QVERIFY(!sources()->model());
    QCOMPARE(buttonStates(), QString("add on, remove off, avatar off, selectAll off, selectNone off"));
}

// The classes with Q_OBJECT are defined in this .cpp, so their generated code is included below,
// after the definitions it needs.
ORVANE_GUI_TEST_MAIN(TestManageUserDialog)
#include "tst_manageuserdialog.moc"
