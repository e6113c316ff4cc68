#include "TestMain.h"

#include "DeezerStandIn.h"
#include "StreamingShell.h"

#include "DCController.h"
#include "DeezerController.h"
#include "DeezerSignInDialog.h"
#include "DeezerWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {
const int DEEZER_SIGNIN_WAIT_MS = 30000;
// Given to the shell as the stored password and later expected in the form's password field.
const QString DEEZER_SIGNIN_PASSWORD = QStringLiteral("Pw-Deezer-41");
}

// The Deezer sign-in dialog, the page's installed sign-in runner, with the
// Deezer API as a web stand-in and the master as a player stand-in.
class TestDeezerSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void endings_data();
    void endings();

private:
    // Runs the page's sign-in with act on the open dialog; its result.
    int runDialog(DeezerWidget* page, std::function<void(DeezerSignInDialog*)> act);

    QTemporaryDir m_dir;
    DeezerTest::StandIn m_deezer;
    StreamingTest::Shell m_shell;
};

void TestDeezerSignIn::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_deezer.start(m_dir.path()));
    using namespace Settings;
    // The other services' hosts point to port 1 on the local machine, so their requests stay off
    // the network. This is done before the shell starts.
    for (const Key& host : {TUNEIN_HOST, TUNEIN_SECURE_HOST, WE7_HOST, WE7_SECURE_HOST})
        setValue<QString>(SECTION_SERVICES + host, "127.0.0.1:1");
    setValue<QString>(SECTION_SERVICES + INTERNET_CHECK_URL, "http://127.0.0.1:1/check");
    QVERIFY(DeezerController::instance());
    const QString failed = m_shell.start(m_dir.path(), "deezer", DEEZER_SIGNIN_PASSWORD);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestDeezerSignIn::init()
{
    m_deezer.web->reset();
    m_deezer.web->set("/2.0/user/me", R"({"id":7,"name":"Carol D","status":2})");
    m_shell.masterStandIn->clear();
}

void TestDeezerSignIn::cleanup()
{
    m_shell.controller->switchUser(0);
    // Without this, the next row's wait for loggedIn() could pass at once on the login left by
    // this one.
    DeezerController::instance()->logout();
}

void TestDeezerSignIn::cleanupTestCase()
{
    m_shell.stop();
}

int TestDeezerSignIn::runDialog(DeezerWidget* page, std::function<void(DeezerSignInDialog*)> act)
{
    // -1 stays if the dialog never reports an end.
    int result = -1;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = page->findChild<DeezerSignInDialog*>();
        // The dialog may not exist or be shown yet; the next tick, 10 ms later, looks again.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before act runs, so act is called once even if it spins the event loop.
        poll.stop();
        connect(dialog, &ToplevelDialog::finished, this, [&result](int r) { result = r; });
        act(dialog);
        // A failed check inside act returns early and leaves the dialog open, which would block
        // the runner for good. Rejecting it through the base class lets the runner return.
        if (QTest::currentTestFailed() && result == -1)
            dialog->ToplevelDialog::reject();
    });
    poll.start(10);
    const bool accepted = DeezerWidget::signInRunner()(page);
    // The runner's bool must agree with the dialog's code: true with 1 gives 1, false with 0 gives
    // 0, but false with 1 gives -2, which matches no expected result.
    return accepted == (result == 1) ? result : -2;
}

// Cancel and a Close of the form end with 0 and forget the stored account;
// a confirmed login ends with 1 and keeps what was typed, not yet valid.
void TestDeezerSignIn::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    // The call's parameters as compact JSON. QJsonObject keeps its keys sorted, so the text has
    // one fixed form and can be compared byte for byte.
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("cancel") << "cancel" << 0
                            << QByteArray(R"([5,"deezer",{"credentialsValid":false,"password":null,"username":null}])");
    QTest::newRow("close") << "close" << 0
                           << QByteArray(R"([5,"deezer",{"credentialsValid":false,"password":null,"username":null}])");
    QTest::newRow("signed in") << "sign in" << 1
                               << QByteArray(R"([5,"deezer",{"credentialsValid":false,"password":"Pw-New-1","username":"eve@example.org"}])");
}

void TestDeezerSignIn::endings()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(QByteArray, stored);
    m_deezer.web->set("/oauth/user_auth.php", R"({"access_token":"tok-5","expires":3600})");
    // Declared before the page, which holds its address, so it is destroyed after it.
    QString landing;
    DeezerWidget page(m_shell.controller.get(), nullptr, &landing);
    // The page signs the stored account in on its own: let that end first.
    m_shell.controller->switchUser(5);
    QTRY_VERIFY_WITH_TIMEOUT(DeezerController::instance()->loggedIn(), DEEZER_SIGNIN_WAIT_MS);
    DeezerController::instance()->logout();
    m_shell.masterStandIn->clear();
    QStringList seen;
    const int ended = runDialog(&page, [&](DeezerSignInDialog* dialog) {
        const Ui_DeezerSignIn& form = dialog->form();
        seen << form.username->text() << form.password->text();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("deezer Sign-in"));
        QVERIFY(!form.logo->pixmap().isNull());
        if (how == "cancel") {
            form.cancel->click();
        } else if (how == "close") {
            // Closes the form widget inside the dialog, not the dialog itself; the dialog has to
            // end as well.
            dialog->findChild<QWidget*>("DeezerSignIn")->close();
        } else {
            form.username->setText("eve@example.org");
            form.password->setText("Pw-New-1");
            QTest::keyClick(form.username, Qt::Key_Enter);
            // Enter has started the sign-in and the button is disabled meanwhile. The lambda
            // returns with the result still open, and the runner goes on waiting for the answer.
            QVERIFY(!form.signin->isEnabled());
        }
    });
    QCOMPARE(seen, QStringList({"carol", DEEZER_SIGNIN_PASSWORD}));
    QCOMPARE(ended, result);
    const QJsonObject call = m_shell.masterStandIn->waitFor(
        "rpc",
        [](const QJsonObject& e) {
            return e.value("method") == "setUserData" && e.value("params").toArray().at(1) == "deezer";
        },
        DEEZER_SIGNIN_WAIT_MS);
    QCOMPARE(QJsonDocument(call.value("params").toArray()).toJson(QJsonDocument::Compact), stored);
}

ORVANE_GUI_TEST_MAIN(TestDeezerSignIn)
#include "tst_deezersignin.moc"
