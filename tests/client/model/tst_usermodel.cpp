#include "TestMain.h"

#include "UserStandIn.h"

#include "ClientResources.h"
#include "ItemRoles.h"
#include "LogCapture.h"
#include "Settings.h"
#include "UserModel.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace UserStandIn;

namespace {

// An upper limit only; a wait ends as soon as its condition holds.
const int USERS_WAIT_MS = 20000;

QByteArray pngOf(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QStringList names(const UserModel& model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row, 0).data().toString();
    return list;
}

}

// The user model on the master stand-in (127.0.0.1), checked throughout by
// QAbstractItemModelTester.
class TestUserModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void order_data();
    void order();
    void rolesAndHeader();
    void decoration_data();
    void decoration();
    void answers();
    void commitNewUser();
    void commitWithoutId_data();
    void commitWithoutId();
    void rename();
    void remove_data();
    void remove();
    void removeNewRow();
    void withoutMaster();

private:
    // The model on a master started with these users, once they are listed.
    void start(const QStringList& users);

    QTemporaryDir m_dir;
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_master;
    std::unique_ptr<UserModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestUserModel::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    initClientResources();
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    // Kept well below USERS_WAIT_MS, so a call that is never answered has timed out long before
    // the waits in the tests give up.
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 1500);
}

// The tester is attached while the model is still empty, so it follows each later change and
// reports a broken one as a test failure.
void TestUserModel::init()
{
    m_model = std::make_unique<UserModel>();
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestUserModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_master.clear();
    m_pellor.reset();
}

void TestUserModel::start(const QStringList& users)
{
    m_master = connectToStandIn(m_pellor, masterWithUsers(users));
    QVERIFY(m_master);
    // The spy has to exist before setMaster(), so that the reset can't be missed.
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_model->setMaster(m_master);
    QVERIFY(reset.wait(USERS_WAIT_MS));
    QCOMPARE(m_model->rowCount(), users.size());
}

void TestUserModel::order_data()
{
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("listed");
    // Names sort by character code, so capitals come before small letters: "Alice" before "alice",
    // and in the next row "Zoe" before "adam".
    QTest::newRow("case") << QStringList {"bob", "Alice", "alice"} << QStringList {"Alice", "alice", "bob"};
    QTest::newRow("upper first") << QStringList {"adam", "Zoe"} << QStringList {"Zoe", "adam"};
}

void TestUserModel::order()
{
    QFETCH(QStringList, users);
    QFETCH(QStringList, listed);
    start(users);
    QCOMPARE(names(*m_model), listed);
    for (int row = 0; row < listed.size(); ++row) {
        const int id = m_model->index(row, 0).data(ItemRoles::IdRole).toInt();
        // The id follows the order in which the master was given the users, not the row. With bob,
        // Alice, alice the first row is Alice with id 2, so sorting must move ids along with
        // names.
        QCOMPARE(id, users.indexOf(listed.at(row)) + 1);
        QCOMPARE(m_model->nameForUser(id), listed.at(row));
        QCOMPARE(m_model->indexForUser(id), m_model->index(row, 0));
    }
    QCOMPARE(m_model->nameForUser(99), QString());
    QVERIFY(!m_model->indexForUser(99).isValid());
}

void TestUserModel::rolesAndHeader()
{
    start({"Ann"});
    const QModelIndex ann = m_model->index(0, 0);
    QCOMPARE(ann.data(Qt::EditRole).toString(), QString("Ann"));
    QCOMPARE(ann.data(ItemRoles::IdRole).toInt(), 1);
    QVERIFY(!ann.data(Qt::ToolTipRole).isValid());
    QVERIFY(!m_model->data(m_model->index(1, 0)).isValid());
    const Qt::ItemFlags all = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    QCOMPARE(m_model->flags(ann), all);
    QCOMPARE(m_model->flags(m_model->index(5, 0)), Qt::NoItemFlags);
    // A user has no children, which keeps the model a flat list.
    QCOMPARE(m_model->rowCount(ann), 0);
    for (int section = 0; section < 3; ++section)
        QCOMPARE(m_model->headerData(section, Qt::Horizontal).toString(), QString("User"));
    QVERIFY(!m_model->headerData(3, Qt::Horizontal).isValid());
    QVERIFY(!m_model->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestUserModel::decoration_data()
{
    QTest::addColumn<QString>("user");
    // Either "placeholder", "empty" for a null icon, or the size of the picture that must come
    // through.
    QTest::addColumn<QString>("expected");

    const QString png = datastreamHex(pngOf(QSize(5, 3), Qt::red));
    // A PNG header claiming 5000 x 5000: more than an avatar may be.
    QByteArray vast = pngOf(QSize(2, 2), Qt::blue);
    // In a PNG the width and height follow the 8-byte signature and the 8 bytes of length and type
    // of the first chunk, so they start at offset 16 with four bytes each, high byte first. 0x1388
    // is 5000.
    vast.replace(16, 8, QByteArray::fromHex("0000138800001388"));
    QTest::newRow("id and name") << R"([1, "Ann"])" << "placeholder";
    QTest::newRow("null") << R"([1, "Ann", null])" << "placeholder";
    QTest::newRow("png") << QString(R"([1, "Ann", {"__datastream": "%1"}])").arg(png) << "5x3";
    // Data that is no picture gives an empty icon, in contrast to a missing avatar, which gives
    // the placeholder.
    QTest::newRow("junk") << QString(R"([1, "Ann", {"__datastream": "%1"}])").arg(datastreamHex("junk")) << "empty";
    QTest::newRow("vast") << QString(R"([1, "Ann", {"__datastream": "%1"}])").arg(datastreamHex(vast)) << "empty";
}

void TestUserModel::decoration()
{
    QFETCH(QString, user);
    QFETCH(QString, expected);
    m_master = connectToStandIn(m_pellor, {"--master"});
    QVERIFY(m_master);
    // The user is wrapped in a list, so the answer is [[1, "Ann"]]. It must be set before
    // setMaster(), which triggers the question.
    QVERIFY(m_pellor->commandDone("answer getUsers [" + user + "]"));
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_model->setMaster(m_master);
    QVERIFY(reset.wait(USERS_WAIT_MS));
    const QIcon icon = m_model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    if (expected == "empty") {
        QVERIFY(icon.isNull());
    } else if (expected == "placeholder") {
        // Icons can't be compared directly, so both are rendered at the same size and compared as
        // images.
        QCOMPARE(icon.pixmap(32, 32).toImage(), QIcon(":/avatar/placeholder").pixmap(32, 32).toImage());
    } else {
        const QImage image = icon.pixmap(5, 3).toImage();
        QCOMPARE(image.size(), QSize(5, 3));
        QCOMPARE(image.pixelColor(2, 1), QColor(Qt::red));
    }
}

// A list replaces the rows, anything else empties them, an error keeps them.
void TestUserModel::answers()
{
    start({"Ann", "Bob"});
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    QVERIFY(m_pellor->commandDone(R"(answer getUsers {"users": 1})"));
    m_model->refresh();
    QVERIFY(reset.wait(USERS_WAIT_MS));
    QCOMPARE(m_model->rowCount(), 0);

    QVERIFY(m_pellor->commandDone("answer getUsers"));
    m_model->refresh();
    QVERIFY(reset.wait(USERS_WAIT_MS));
    QCOMPARE(names(*m_model), QStringList({"Ann", "Bob"}));

    QVERIFY(m_pellor->commandDone("fail getUsers"));
    // The count is taken before refresh(), so that the wait below is for the new call and not an
    // earlier one.
    const int calls = m_pellor->rpcCalls("getUsers").size();
    m_model->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("getUsers").size(), calls + 1, USERS_WAIT_MS);
    // The error's answer is on its way back: a call after it proves it came.
    QCOMPARE(m_master->synchronousCall("echo", {1}), QVariant(QVariantList {1}));
    QCOMPARE(names(*m_model), QStringList({"Ann", "Bob"}));
}

void TestUserModel::commitNewUser()
{
    start({"Bob"});
    QSignalSpy rows(m_model.get(), &QAbstractItemModel::rowsInserted);
    // The new row exists only in the model: it is appended after Bob with the id -999, and the
    // master hears of it only when the name is set.
    const QModelIndex row = m_model->addNewUser();
    QCOMPARE(rows.count(), 1);
    QCOMPARE(row, m_model->index(1, 0));
    QCOMPARE(row.data().toString(), QString("New User"));
    QCOMPARE(row.data(ItemRoles::IdRole).toInt(), -999);
    QVERIFY(m_pellor->rpcCalls("addUser").isEmpty());

    // Only the edit role, the default of setData(), commits the row; another role is refused and
    // sends nothing.
    QVERIFY(!m_model->setData(row, "Ann", Qt::DisplayRole));
    QVERIFY(m_pellor->rpcCalls("addUser").isEmpty());

    // Both signals in one spy list, to see their order.
    QStringList order;
    connect(m_model.get(), &UserModel::userAdded, this, [&](int id) { order << QString("added %1").arg(id); });
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [&] { order << "reset"; });
    // The result is true only if the master has given an id, so the call has to wait for the
    // answer to "addUser".
    QVERIFY(m_model->setData(row, "Ann"));
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, USERS_WAIT_MS);
    // userAdded() comes before the rows are rearranged, so a receiver must not expect the final
    // row yet. The new user gets id 2, the next after Bob.
    QCOMPARE(order, QStringList({"added 2", "reset", "reset"}));
    QCOMPARE(names(*m_model), QStringList({"Ann", "Bob"}));
    QCOMPARE(m_model->index(0, 0).data(ItemRoles::IdRole).toInt(), 2);

    // The stand-in's events come in the order of its calls.
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("getUsers").size(), 2, USERS_WAIT_MS);
    const QList<QJsonObject> added = m_pellor->rpcCalls("addUser");
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().value("params").toArray(), QJsonArray({"Ann"}));
    const QList<QJsonObject> avatars = m_pellor->rpcCalls("setAvatarData");
    QCOMPARE(avatars.size(), 1);
    const QJsonArray params = avatars.first().value("params").toArray();
    QCOMPARE(params.at(0).toInt(), 2);
    // A new user is given a picture without anyone choosing one; the header of the recorded PNG
    // shows its size.
    QCOMPARE(pngHeaderSize(recordedBytes(params.at(1))), QSize(256, 256));
}

// Without an id from the master nothing follows "addUser", and the
// uncommitted row goes with the master's list.
void TestUserModel::commitWithoutId_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("no answer") << "mute addUser";
    QTest::newRow("error") << "fail addUser";
    // An id must be greater than zero, so 0 and the negative number in the next row count as no
    // id, although the call itself succeeded.
    QTest::newRow("zero") << "answer addUser 0";
    QTest::newRow("negative") << "answer addUser -4";
    QTest::newRow("text") << R"(answer addUser "x")";
}

void TestUserModel::commitWithoutId()
{
    QFETCH(QString, command);
    start({"Bob"});
    QVERIFY(m_pellor->commandDone(command));
    QSignalSpy added(m_model.get(), &UserModel::userAdded);
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    QVERIFY(!m_model->setData(m_model->addNewUser(), "Ann"));
    // The uncommitted row is still there at first, making two; it goes when the master's list
    // replaces the rows.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 1, USERS_WAIT_MS);
    QCOMPARE(names(*m_model), QStringList({"Bob"}));
    // The stand-in's events come in the order of its calls.
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("getUsers").size(), 2, USERS_WAIT_MS);
    QCOMPARE(m_pellor->rpcCalls("addUser").size(), 1);
    QVERIFY(m_pellor->rpcCalls("setAvatarData").isEmpty());
    QVERIFY(added.isEmpty());
}

void TestUserModel::rename()
{
    start({"Ann", "Bob"});
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    QVERIFY(m_model->setData(m_model->index(0, 0), "Zed"));
    // Checked without waiting: the model sorts the renamed user into place itself, before the
    // master's new list arrives. Ann was row 0 and is row 1 as Zed, still with id 1.
    QCOMPARE(names(*m_model), QStringList({"Bob", "Zed"}));
    QCOMPARE(m_model->index(1, 0).data(ItemRoles::IdRole).toInt(), 1);
    // One reset is for the model's own sorting and one for the list fetched afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 2, USERS_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("getUsers").size(), 2, USERS_WAIT_MS);
    const QList<QJsonObject> calls = m_pellor->rpcCalls("renameUser");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().value("params").toArray(), QJsonArray({1, "Zed"}));
    QCOMPARE(names(*m_model), QStringList({"Bob", "Zed"}));
}

void TestUserModel::remove_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestUserModel::remove()
{
    QFETCH(bool, yes);
    // The tags in the name show that the question receives it unchanged.
    start({"Ann", "bo<b>b</b>"});
    QStringList asked;
    // Replaces the question to the user, so that no dialog opens and the test decides the answer.
    m_model->setRemovalQuestion([&](const QString& title, const QString& text) {
        asked << title << text;
        return yes;
    });
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_model->removeUser(m_model->index(1, 0));
    QCOMPARE(asked, QStringList({"Remove user",
                                 "Are you sure you wish to remove the user 'bo<b>b</b>' from Orvane?"}));
    // The row goes at once, without waiting for the master; after a "no" neither the rows nor the
    // master are touched.
    QCOMPARE(removed.count(), yes ? 1 : 0);
    QCOMPARE(names(*m_model), yes ? QStringList({"Ann"}) : QStringList({"Ann", "bo<b>b</b>"}));
    // A later call shows whether "deleteUser" went before it.
    m_master->synchronousCall("echo", {});
    QTRY_COMPARE_WITH_TIMEOUT(m_pellor->rpcCalls("echo").size(), 1, USERS_WAIT_MS);
    const QList<QJsonObject> calls = m_pellor->rpcCalls("deleteUser");
    QCOMPARE(calls.size(), yes ? 1 : 0);
    if (yes)
        QCOMPARE(calls.first().value("params").toArray(), QJsonArray({2}));
}

void TestUserModel::removeNewRow()
{
    start({"Ann"});
    bool asked = false;
    // Notes the question and agrees to it in one expression, so if it were asked, the removal
    // would go ahead and the row count would show it.
    m_model->setRemovalQuestion([&](const QString&, const QString&) { return asked = true; });
    LogCapture log;
    // A row that was never committed has no id the master knows, so it is refused in the same way
    // as an invalid index: a warning, no question, and both rows stay.
    m_model->removeUser(m_model->addNewUser());
    m_model->removeUser(QModelIndex());
    QVERIFY(!asked);
    QCOMPARE(m_model->rowCount(), 2);
    QVERIFY(log.warnings().contains("removeUser no valid user selected"));
}

void TestUserModel::withoutMaster()
{
    UserModel model;
    model.refresh();
    QCOMPARE(model.rowCount(), 0);
    // Without a master a row can still be added, but committing it fails and its text stays "New
    // User".
    QVERIFY(!model.setData(model.addNewUser(), "Ann"));
    QCOMPARE(model.index(0, 0).data().toString(), QString("New User"));
}

ORVANE_GUI_TEST_MAIN(TestUserModel)
#include "tst_usermodel.moc"
