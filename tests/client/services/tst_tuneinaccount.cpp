#include "TestMain.h"

#include "../model/StandInNode.h"
#include "TuneInStandIns.h"

#include "ClientDb.h"
#include "ClientResources.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "ScalingPixmapLabel.h"
#include "TuneInFooterWidget.h"
#include "TuneInSignInDialog.h"
#include "UserModel.h"

#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

#include <functional>
#include <memory>

using TuneInTest::opmlStatus;

namespace {

// Upper bound in milliseconds for one wait. A wait ends as soon as its condition holds, so the
// full time is spent on a failure and not on a passing run.
const int WAIT_MS = 30000;
// The script pastes this into JSON text without escaping, so it must contain no quote and no
// backslash.
const QString USER3_SERIAL = QStringLiteral("00112233445566778899aabbccddeeff");
// The blank at the end counts: dialogHeader() compares the whole plain text with this plus the
// name, and for all users the name is empty.
const QString HEADER = QStringLiteral("Link to TuneIn Account: ");

// The replica's users 3 (with a TuneIn serial) and 5.
const char* const ACCOUNT_REPLICA = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (3, 'Ann', 0)")
db.execute("INSERT INTO user (id, name, sourceMask) VALUES (5, 'Bo', 0)")
db.execute("INSERT INTO user_data (user_id, key, json) VALUES (3, 'TuneIn', ?)",
           ('{"serial": "%s"}' % sys.argv[2],))
db.commit()
)py";

// Going through a QTextDocument drops the markup and decodes entities, so a comparison sees the
// words a user reads and does not depend on how the label is styled.
QString plainText(const QString& richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// Searches the whole subtree and gives null when no child has both the name and the type T. Many
// callers dereference the result directly and so rely on the child being there.
template <typename T> T* named(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Finds the dialog that a click has opened, since the code that creates it hands out no pointer.
// Gives null when none is on screen.
TuneInSignInDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TuneInSignInDialog*>(widget)) {
            // topLevelWidgets() lists hidden widgets as well, so visibility is what tells a
            // running dialog from one that was created but not shown or has already ended.
            if (dialog->isVisible())
                return dialog;
        }
    }
    return nullptr;
}

// Runs the dialog's exec() while the script acts on it from the dialog's own
// event loop. A script that fails, or a dialog still open after a minute,
// ends the run with reject(); timedOut tells the latter.
int runDialog(TuneInSignInDialog& dialog, const std::function<void()>& script,
              bool* timedOut = nullptr)
{
    // The timer cannot fire before control is back in an event loop, and the next one is that of
    // exec() below. The references captured by the lambda stay valid because this function is
    // still waiting in exec() while the script runs.
    QTimer::singleShot(0, &dialog, [&] {
        script();
        // A failing QVERIFY or QCOMPARE inside the script returns from the script's lambda and not
        // from the test, so the dialog would stay open; the failure flag is looked at here to end
        // it.
        if (QTest::currentTestFailed())
            dialog.reject();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&] {
        // The flag is needed next to the result, because a cancelled dialog ends with 0 too. A
        // test that expects 0 would otherwise pass on a timeout.
        if (timedOut)
            *timedOut = true;
        dialog.reject();
    });
    // One minute is twice WAIT_MS, so a script with a single failing wait reports that wait after
    // 30 seconds, before the watchdog steps in.
    watchdog.start(60000);
    return dialog.exec();
}

}

// The TuneIn footer and account dialog against the master stand-in and the
// web stand-ins as TuneIn on 127.0.0.1, over a replica written by python3's
// sqlite3.
class TestTuneInAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void footerDisplays_data();
    void footerDisplays();
    void footerUnlinks();
    void footerBorder();
    void dialogForm();
    void dialogHeader_data();
    void dialogHeader();
    void linking_data();
    void linking();
    void endingWithoutLink_data();
    void endingWithoutLink();

private:
    // A controller over the replica and the master, with the user selected
    // and its link test answered (linked when query answers 200).
    void select(DCController& controller, int user, int queryStatus);

    QTemporaryDir m_dir;
    TuneInTest::StandIns m_tuneIn;
    // Controllers get this as a raw pointer, so it must outlive them. They are locals of the test
    // functions, and cleanup(), which resets it, runs after those have returned.
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_master;
};

void TestTuneInAccount::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the whole class, so they need no check
    // for the programs themselves.
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_dir.isValid());
    initClientResources();
    // The settings file lies in the temporary folder and is chosen before the controllers of the
    // tests exist.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(m_tuneIn.start(m_dir.path()));
    // The footer tests pass this instance on without a check, so a null one stops the run here.
    QVERIFY(RadioTimeController::instance());
}

void TestTuneInAccount::init()
{
    // Function name and data tag together give a data row its own folder, for example
    // "footerDisplays" and "linked" give "footerDisplayslinked". Without a data row the tag is
    // null and adds nothing, so no row starts with the database of another.
    const QString folder = m_dir.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    // Must come before the database is opened and before dbFilePath() is handed to the script, so
    // that both mean the same file.
    setDatabaseDir(folder);
    m_db = std::make_unique<ClientDb>();
    // The script inserts into the tables user and user_data without creating them, so the database
    // has to be set up before it runs.
    QVERIFY(m_db->init());
    const OrvaneTest::ProcessResult written
        = OrvaneTest::run("python3", {"-c", ACCOUNT_REPLICA, dbFilePath(), USER3_SERIAL});
    // With -c, Python puts "-c" into sys.argv[0], so the path and the serial arrive as argv[1] and
    // argv[2]. On failure the script's error output becomes the message of the test.
    QVERIFY2(written.exitCode == 0, written.err.constData());
    m_master = connectToStandIn(m_pellor, {"--master"});
    QVERIFY(m_master);
    QVERIFY(m_pellor->commandDone("answer sourceMaskForUser 14"));
    // Bo is listed before Ann here, while dialogHeader() expects Ann in row 0, so that test sees
    // the order made by the model and not the order of the answer.
    QVERIFY(m_pellor->commandDone(R"(answer getUsers [[5, "Bo", 0], [3, "Ann", 0]])"));
    m_tuneIn.reset();
}

void TestTuneInAccount::cleanup()
{
    m_master.clear();
    m_pellor.reset();
    // Runs deletions queued with deleteLater() now, while the database still exists, in case such
    // an object refers to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_db.reset();
}

void TestTuneInAccount::select(DCController& controller, int user, int queryStatus)
{
    // Set before the user changes, because switching the user is what sends the query.
    m_tuneIn.secure->set("/Account.ashx?c=query", opmlStatus(queryStatus));
    controller.setDatabase(m_db.get());
    controller.setMaster(m_master);
    QSignalSpy tested(&controller, &DCController::tuneInSignInCompleted);
    // All users are selected at first: another user first, so that the
    // change back is one.
    if (user == 0) {
        controller.switchUser(5);
        QTRY_VERIFY_WITH_TIMEOUT(tested.count() > 0, WAIT_MS);
        // Without this the wait below would be satisfied by the answer for user 5 and would return
        // before the one for all users has come.
        tested.clear();
    }
    controller.switchUser(user);
    QTRY_VERIFY_WITH_TIMEOUT(tested.count() > 0, WAIT_MS);
    // For user 3 a query status of 200 gives true and 403 gives false. For all users (0) the
    // result is false whatever the status, as no single account is meant.
    QCOMPARE(tested.last().at(0).toBool(), user != 0 && queryStatus == 200);
}

void TestTuneInAccount::footerDisplays_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("queryStatus");
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("unlink");

    // The query would answer 200 here, so the hidden buttons follow from the selection and not
    // from the answer.
    QTest::newRow("all users") << 0 << 200 << "Welcome" << false << false;
    QTest::newRow("not linked") << 3 << 403 << "Welcome, Ann" << true << false;
    QTest::newRow("linked") << 3 << 200 << "Welcome, Ann" << false << true;
}

void TestTuneInAccount::footerDisplays()
{
    QFETCH(int, user);
    QFETCH(int, queryStatus);
    QFETCH(QString, greeting);
    QFETCH(bool, link);
    QFETCH(bool, unlink);
    DCController controller;
    // From another selection: Bo (5), not linked, or all users.
    select(controller, user == 0 ? 5 : 0, 403);
    // Built after the first selection, so the checks up to the next switch see what the footer
    // reads at construction, and the later ones see how it follows the controller's signals.
    TuneInFooterWidget footer(&controller, RadioTimeController::instance());
    auto* signIn = named<QPushButton>(&footer, "signin");
    auto* signOut = named<QPushButton>(&footer, "signout");
    QVERIFY(signIn && signOut);
    QCOMPARE(footer.objectName(), QStringLiteral("tuneinfooter"));
    QCOMPARE(signIn->text(), QStringLiteral("Link to Account"));
    QCOMPARE(signOut->text(), QStringLiteral("Unlink from Account"));
    QLabel* greetingLabel = nullptr;
    // The greeting label is found by how its text starts. The pointer is kept, so the same label
    // can be read again after its text has changed.
    for (QLabel* label : footer.findChildren<QLabel*>()) {
        if (label->text().startsWith("Welcome"))
            greetingLabel = label;
    }
    QVERIFY(greetingLabel);
    QCOMPARE(greetingLabel->text(), user == 0 ? QStringLiteral("Welcome, Bo") : QStringLiteral("Welcome"));
    // The footer is not shown, so isVisible() would be false for its buttons in either state;
    // isHidden() tells whether the button itself was hidden. Bo with a 403 starts with the link
    // button, all users start with none.
    QCOMPARE(signIn->isHidden(), user == 0 ? false : true);
    QVERIFY(signOut->isHidden());

    // The link test answers late: until then neither button shows.
    m_tuneIn.secure->set("/Account.ashx?c=query", "DELAY 700 " + opmlStatus(queryStatus));
    // Created before the switch, so the count belongs to this switch alone and the answer cannot
    // be missed.
    QSignalSpy tested(&controller, &DCController::tuneInSignInCompleted);
    controller.switchUser(user);
    // Checked with no wait in between: the name has to change within switchUser(), while the
    // answer is still 700 ms away.
    QCOMPARE(greetingLabel->text(), greeting);
    if (user != 0)
        QVERIFY(signIn->isHidden() && signOut->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(tested.count() > 0, WAIT_MS);
    QCOMPARE(signIn->isHidden(), !link);
    QCOMPARE(signOut->isHidden(), !unlink);
    // Another answer of the shell changes nothing that TuneIn's state does
    // not: with all users selected no button shows, whatever it says.
    emit controller.tuneInSignInCompleted(true);
    QCOMPARE(signIn->isHidden(), !link);
    QCOMPARE(signOut->isHidden(), !unlink);
}

void TestTuneInAccount::footerUnlinks()
{
    DCController controller;
    select(controller, 3, 200);
    TuneInFooterWidget footer(&controller, RadioTimeController::instance());
    auto* signIn = named<QPushButton>(&footer, "signin");
    auto* signOut = named<QPushButton>(&footer, "signout");
    QVERIFY(signIn->isHidden());
    QVERIFY(!signOut->isHidden());

    // A refused sign-out keeps the display.
    m_tuneIn.secure->set("/Account.ashx?c=drop", opmlStatus(500));
    QSignalSpy out(&controller, &DCController::tuneInSignOutCompleted);
    signOut->click();
    // The spy is not cleared between the two clicks, so the second wait is for a count of 2 and
    // the second result is at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(out.count(), 1, WAIT_MS);
    QCOMPARE(out.at(0).at(0).toBool(), false);
    QVERIFY(signIn->isHidden());
    QVERIFY(!signOut->isHidden());

    m_tuneIn.secure->set("/Account.ashx?c=drop", opmlStatus(200));
    signOut->click();
    QTRY_COMPARE_WITH_TIMEOUT(out.count(), 2, WAIT_MS);
    QCOMPARE(out.at(1).at(0).toBool(), true);
    QVERIFY(!signIn->isHidden());
    QVERIFY(signOut->isHidden());
    // The one query comes from select(). The successful drop has changed the buttons without
    // another query having arrived.
    QCOMPARE(m_tuneIn.accountCommands(), (QStringList {"query", "drop", "drop"}));
}

void TestTuneInAccount::footerBorder()
{
    QFile file(QStringLiteral(":/css/style.css"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // The style sheet is set on the application, so it reaches the footer built below, but also
    // the widgets of later tests if it is left in place.
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    DCController controller;
    select(controller, 3, 403);
    {
        TuneInFooterWidget footer(&controller, RadioTimeController::instance());
        footer.resize(700, 60);
        footer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&footer));
        const QImage image = footer.grab().toImage();
        // Taken back before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the sheet on for the tests that follow.
        qApp->setStyleSheet(QString());
        // The footer is 700 by 60, so x = 350 is its middle. The colour is on row 0, but not on
        // row 2, not at the left edge at half height and not on the bottom row 59: a line along
        // the top, at most two pixels thick.
        QCOMPARE(image.pixelColor(350, 0), QColor("#bab9ba"));
        QVERIFY(image.pixelColor(350, 2) != QColor("#bab9ba"));
        QVERIFY(image.pixelColor(0, 30) != QColor("#bab9ba"));
        QVERIFY(image.pixelColor(350, 59) != QColor("#bab9ba"));
    }
    qApp->setStyleSheet(QString());
}

void TestTuneInAccount::dialogForm()
{
    DCController controller;
    select(controller, 3, 403);
    TuneInFooterWidget footer(&controller, RadioTimeController::instance());
    bool opened = false;
    // The click at the end of this test does not return while the dialog is open, so the checks
    // are queued first and run inside the dialog's event loop.
    QTimer::singleShot(0, &footer, [&] {
        TuneInSignInDialog* dialog = openDialog();
        QVERIFY(dialog);
        opened = true;
        // A failing check leaves the lambda early. The guard presses Cancel on those paths as well
        // as at the end, so the click that opened the dialog can return.
        const auto closeDialog = qScopeGuard([dialog] { named<QPushButton>(dialog, "cancel")->click(); });
        QCOMPARE(dialog->minimumSize(), QSize(800, 500));
        QCOMPARE(dialog->maximumSize(), QSize(800, 500));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Link to TuneIn"));
        // Without a parent the dialog is a window of its own, and application modality is what
        // keeps the rest of the program from input.
        QVERIFY(dialog->parent() == nullptr);
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);

        auto* form = named<QWidget>(dialog, "TuneInSignIn");
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Form"));
        const QList<QPair<QString, QString>> objects {
            {"verticalLayout_2", "QVBoxLayout"}, {"horizontalLayout_2", "QHBoxLayout"},
            {"logo", "ScalingPixmapLabel"}, {"line_2", "QFrame"}, {"verticalLayout", "QVBoxLayout"},
            {"signInHeader", "QLabel"}, {"label", "QLabel"}, {"label_2", "QLabel"},
            {"tuneInCredentialsForm", "QFormLayout"}, {"username_label", "QLabel"},
            {"username", "QLineEdit"}, {"password_label", "QLabel"}, {"password", "QLineEdit"},
            {"horizontalLayout_3", "QHBoxLayout"}, {"loginErrorLabel", "QLabel"},
            {"horizontalLayout", "QHBoxLayout"}, {"cancel", "QPushButton"}, {"signin", "QPushButton"}};
        for (const auto& object : objects) {
            // The lookup goes by name alone and through QObject, because layouts are in the table
            // too and are not widgets.
            QObject* found = form->findChild<QObject*>(object.first);
            QVERIFY2(found, qPrintable(object.first));
            // Compares the exact class name, so a subclass of QLabel would fail here although
            // findChild<QLabel*>() would accept it.
            QCOMPARE(QString::fromLatin1(found->metaObject()->className()), object.second);
        }
        auto* outer = named<QVBoxLayout>(form, "verticalLayout_2");
        QCOMPARE(outer->spacing(), 0);
        QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(named<QHBoxLayout>(form, "horizontalLayout_2")->contentsMargins(),
                 QMargins(40, 40, 40, 25));
        QCOMPARE(named<QVBoxLayout>(form, "verticalLayout")->spacing(), 0);
        QCOMPARE(named<QVBoxLayout>(form, "verticalLayout")->contentsMargins().bottom(), 0);
        auto* credentials = named<QFormLayout>(form, "tuneInCredentialsForm");
        QCOMPARE(credentials->horizontalSpacing(), 20);
        QCOMPARE(credentials->verticalSpacing(), 10);
        QCOMPARE(credentials->contentsMargins().left(), 20);
        QCOMPARE(credentials->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
        QCOMPARE(credentials->labelForField(named<QLineEdit>(form, "username")),
                 named<QWidget>(form, "username_label"));
        QCOMPARE(credentials->labelForField(named<QLineEdit>(form, "password")),
                 named<QWidget>(form, "password_label"));
        QCOMPARE(named<QHBoxLayout>(form, "horizontalLayout")->contentsMargins().left(), 12);

        auto* logo = named<ScalingPixmapLabel>(form, "logo");
        QCOMPARE(logo->minimumSize(), QSize(250, 150));
        QVERIFY(!logo->pixmap().isNull());
        QCOMPARE(named<QFrame>(form, "line_2")->frameShape(), QFrame::VLine);
        QCOMPARE(named<QFrame>(form, "line_2")->frameShadow(), QFrame::Sunken);
        auto* header = named<QLabel>(form, "signInHeader");
        QCOMPARE(header->textFormat(), Qt::RichText);
        QVERIFY(header->text().contains("font-size:18pt"));
        QVERIFY(named<QLabel>(form, "label")->wordWrap());
        QVERIFY(named<QLabel>(form, "label")->text().startsWith("TuneIn is a free service"));
        QVERIFY(named<QLabel>(form, "label_2")->text().startsWith("Select your Orvane username"));
        QCOMPARE(named<QLabel>(form, "username_label")->text(), QStringLiteral("TuneIn username:"));
        QCOMPARE(named<QLabel>(form, "password_label")->text(), QStringLiteral("TuneIn password:"));
        QCOMPARE(named<QLabel>(form, "username_label")->margin(), 6);
        auto* username = named<QLineEdit>(form, "username");
        auto* password = named<QLineEdit>(form, "password");
        QCOMPARE(username->minimumWidth(), 250);
        // A fixed horizontal policy exempts this field from the growth that AllNonFixedFieldsGrow,
        // checked above, gives to the others.
        QCOMPARE(username->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(password->minimumWidth(), 250);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        auto* error = named<QLabel>(form, "loginErrorLabel");
        QVERIFY(error->isHidden());
        QCOMPARE(error->text(),
                 QStringLiteral("Unable to link to account, please check your credentials"));
        // The mask picks out the two flags that matter, so a further alignment flag on the label
        // would not fail the test.
        QCOMPARE(error->alignment() & (Qt::AlignRight | Qt::AlignTop), Qt::AlignRight | Qt::AlignTop);
        QCOMPARE(named<QPushButton>(form, "cancel")->text(), QStringLiteral("Cancel"));
        auto* signIn = named<QPushButton>(form, "signin");
        QCOMPARE(signIn->text(), QStringLiteral("Link"));
        QCOMPARE(signIn->property("color").toString(), QStringLiteral("blue"));
        // The button is enabled before anything was typed, so an empty password has to be refused
        // when the link is tried; linking() covers that.
        QVERIFY(signIn->isEnabled());
    });
    // Comes back when the dialog has ended, with the checks above run in between.
    named<QPushButton>(&footer, "signin")->click();
    // The dialog lived for the one run.
    QVERIFY(opened);
    // openDialog() passes over hidden dialogs, so the loop after it also rules out one that was
    // closed but not deleted.
    QVERIFY(openDialog() == nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TuneInSignInDialog*>(widget));
}

void TestTuneInAccount::dialogHeader_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("name");

    QTest::newRow("a user") << 3 << "Ann";
    QTest::newRow("all users") << 0 << "";
}

void TestTuneInAccount::dialogHeader()
{
    QFETCH(int, user);
    QFETCH(QString, name);
    DCController controller;
    select(controller, user, 403);
    // Holds the user list back by 800 ms, so the header can first be seen without a name and the
    // spy below is in place before the model is filled.
    QVERIFY(m_pellor->commandDone("delay getUsers 800"));
    TuneInSignInDialog dialog(&controller);
    auto* header = named<QLabel>(&dialog, "signInHeader");
    QCOMPARE(plainText(header->text()), HEADER);
    auto* users = dialog.findChild<UserModel*>();
    QVERIFY(users);
    QSignalSpy reset(users, &QAbstractItemModel::modelReset);
    QVERIFY(reset.wait(WAIT_MS));
    QCOMPARE(users->rowCount(), 2);
    QCOMPARE(users->index(0).data().toString(), QStringLiteral("Ann"));
    QCOMPARE(users->nameForUser(5), QStringLiteral("Bo"));
    // An id that is not in the list gives an empty name, as id 0 does for the header in the row
    // "all users".
    QCOMPARE(users->nameForUser(7), QString());
    QCOMPARE(plainText(header->text()), HEADER + name);
}

void TestTuneInAccount::linking_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("authStatus");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("commands");

    const QStringList both {"auth:bob", "join:bob"};
    QTest::newRow("Link") << "click" << "pw" << 200 << 1 << both;
    QTest::newRow("Return in the password field") << "return" << "pw" << 200 << 1 << both;
    QTest::newRow("Enter in the user name field") << "enter" << "pw" << 200 << 1 << both;
    // Two attempts are made in this row. Both stop at auth, so no join may follow a refused login.
    QTest::newRow("refused") << "click" << "pw" << 401 << 0 << QStringList {"auth:bob", "auth:bob"};
    // The server would accept with 200, so the empty command list shows that nothing was sent at
    // all.
    QTest::newRow("empty password") << "click" << "" << 200 << 0 << QStringList {};
}

void TestTuneInAccount::linking()
{
    QFETCH(QString, trigger);
    QFETCH(QString, password);
    QFETCH(int, authStatus);
    QFETCH(int, result);
    QFETCH(QStringList, commands);
    DCController controller;
    select(controller, 3, 403);
    // Forgets the query that select() caused, so the commands compared at the end are those of the
    // dialog.
    m_tuneIn.reset();
    // The delay leaves 300 ms in which the disabled button and the hidden message can be checked
    // before the answer arrives.
    m_tuneIn.secure->set("/Account.ashx?c=auth", "DELAY 300 " + opmlStatus(authStatus));
    m_tuneIn.secure->set("/Account.ashx?c=join", opmlStatus(200));
    TuneInSignInDialog dialog(&controller);
    auto* username = named<QLineEdit>(&dialog, "username");
    auto* passwordField = named<QLineEdit>(&dialog, "password");
    auto* signIn = named<QPushButton>(&dialog, "signin");
    auto* error = named<QLabel>(&dialog, "loginErrorLabel");
    QSignalSpy accepted(&dialog, &ToplevelDialog::accepted);

    // Key_Return is the main key and Key_Enter that of the keypad; the two keyboard rows try one
    // each, in different fields.
    const auto link = [&] {
        if (trigger == "click")
            signIn->click();
        else if (trigger == "return")
            QTest::keyClick(passwordField, Qt::Key_Return);
        else
            QTest::keyClick(username, Qt::Key_Enter);
    };
    bool timedOut = false;
    const int ended = runDialog(dialog, [&] {
        QTest::keyClicks(username, "bob");
        QTest::keyClicks(passwordField, password);
        link();
        if (result == 1) {
            // Pending until TuneIn answers; the dialog then ends by itself.
            QVERIFY(!signIn->isEnabled());
            QVERIFY(error->isHidden());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), WAIT_MS);
        QVERIFY(signIn->isEnabled());
        // A failure keeps the user name and clears the password, which is why the second attempt
        // below types the password alone.
        QCOMPARE(username->text(), QStringLiteral("bob"));
        QCOMPARE(passwordField->text(), QString());
        if (!password.isEmpty()) {
            // The next attempt hides the message until it fails again.
            QTest::keyClicks(passwordField, password);
            link();
            QVERIFY(error->isHidden());
            QVERIFY(!signIn->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), WAIT_MS);
            QVERIFY(signIn->isEnabled());
        }
        // After a failure the dialog stays open for another try, so the script has to end it.
        named<QPushButton>(&dialog, "cancel")->click();
    }, &timedOut);
    QVERIFY(!timedOut);
    QCOMPARE(ended, result);
    // The result is 1 for an accepted dialog and 0 otherwise, so it doubles as the expected number
    // of accepted signals.
    QCOMPARE(accepted.count(), result);
    QCOMPARE(m_tuneIn.accountCommands(), commands);
}

void TestTuneInAccount::endingWithoutLink_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("closing the form") << "close";
}

void TestTuneInAccount::endingWithoutLink()
{
    QFETCH(QString, how);
    DCController controller;
    select(controller, 3, 403);
    m_tuneIn.reset();
    TuneInSignInDialog dialog(&controller);
    QSignalSpy rejected(&dialog, &ToplevelDialog::rejected);
    bool timedOut = false;
    const int ended = runDialog(dialog, [&] {
        QTest::keyClicks(named<QLineEdit>(&dialog, "username"), "bob");
        if (how == "cancel") {
            named<QPushButton>(&dialog, "cancel")->click();
        } else {
            // Closes the form inside the dialog and not the dialog itself. The dialog has to
            // notice and end, or the watchdog would.
            named<QWidget>(&dialog, "TuneInSignIn")->close();
        }
    }, &timedOut);
    QVERIFY(!timedOut);
    QCOMPARE(ended, 0);
    QCOMPARE(rejected.count(), 1);
    // A user name was typed, yet leaving the dialog sends no account command.
    QCOMPARE(m_tuneIn.accountCommands(), QStringList());
}

// The Q_OBJECT class is declared in a .cpp, so the moc output for it has to be included after the
// class.
ORVANE_GUI_TEST_MAIN(TestTuneInAccount)
#include "tst_tuneinaccount.moc"
