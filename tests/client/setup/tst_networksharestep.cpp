/*
 * Exercises the credentials step for a network share with its surroundings scripted: a timer fills
 * in the prompt, a replaced connector reports the outcome, and replaced shell pieces answer the
 * message box. The database is a real file, new for each test, so stored credentials can be read
 * both through DBase and with the sqlite3 program. A test schedules the prompt's answer before
 * calling credentialsFor, which returns once the prompt is answered. The outcome of the connection
 * may arrive later through the event loop, so connected shares, warnings and stored data are
 * awaited with the QTRY macros.
 */
#include "TestMain.h"

#include "CredentialWriter.h"
#include "DBase.h"
#include "DatabasePaths.h"
#include "LogCapture.h"
#include "NetworkShareStep.h"
#include "Platform.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// The boxes the step shows, answered as scripted.
class ShareTestPieces : public ShellPieces
{
public:
    // Installs itself as the shared instance for its own lifetime, so each test declares one
    // before the step that may show a box.
    ShareTestPieces() { ShellPieces::setInstance(this); }
    ~ShareTestPieces() override { ShellPieces::setInstance(nullptr); }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override
    {
        // Title and text are joined with "|" so that a test can compare a whole box as one string.
        boxes << title + "|" + text;
        boxButtons = buttons;
        boxDefault = defaultButton;
        return answer;
    }
    QStringList boxes;
    QMessageBox::StandardButtons boxButtons;
    // Starts as a value the step is not expected to pass, so finding NoButton later shows that it
    // came from a box.
    QMessageBox::StandardButton boxDefault = QMessageBox::Ok;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
};

// The credentials step of a network share against a real client database
// file, with the network connection replaced: it answers success, failure
// or cannot start.
class TestNetworkShareStep : public QObject
{
    Q_OBJECT
private:
    // Fails and NotStarted differ in timing: Fails starts and reports false later through the
    // event loop, while NotStarted makes the connector itself return false and delivers nothing.
    enum Connection { Succeeds, Fails, NotStarted };

    struct Attempt
    {
        QString share;
        QString user;
        QString password;
    };

    // Fills in the prompt once it shows (by the object names of its form)
    // and presses ok, or cancel when `user` is null; records the title.
    void answerPrompt(const QString& user, const QString& password)
    {
        // The prompt keeps credentialsFor from returning, so the answer has to come from a timer
        // that fires while the prompt is open. It must be started before that call.
        auto* poll = new QTimer(this);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, this, [=] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* ok = window->findChild<QPushButton*>("ok");
                // Other top-level windows, such as a test's bare page, have no "ok" button and are
                // passed over. A prompt that is built but not yet visible is left for a later
                // tick.
                if (!ok || !window->isVisible())
                    continue;
                poll->deleteLater();
                // The timer is stopped before a button is clicked, so one call of answerPrompt
                // answers exactly one prompt. deleteLater is needed because this code runs inside
                // the timer's own signal.
                poll->stop();
                m_promptTitle = window->findChild<QLabel*>("title")->text();
                ++m_prompts;
                // Null and empty differ here: QString() presses cancel, while "" is typed in as an
                // empty user name and confirmed.
                if (user.isNull()) {
                    window->findChild<QPushButton*>("cancel")->click();
                    return;
                }
                window->findChild<QLineEdit*>("username")->setText(user);
                window->findChild<QLineEdit*>("password")->setText(password);
                ok->click();
                return;
            }
        });
        poll->start();
    }

    void useConnection(Connection connection)
    {
        NetworkShareStep::setNetConnector([this, connection](const QString& share, const QString& user,
                                              const QString& password,
                                              const QList<ConnectionTarget>& targets, bool) {
            // The attempt is recorded before the outcome is decided, so a connection that could
            // not start is counted too.
            m_attempts << Attempt {share, user, password};
            if (connection == NotStarted)
                return false;
            // The outcome arrives later, on the main thread, once per target.
            for (const ConnectionTarget& target : targets) {
                // Guards against a receiver that is deleted between this call and the delivery;
                // its call is then dropped.
                QPointer<QObject> receiver = target.receiver;
                // SLOT() puts a digit in front of the signature and invokeMethod wants the bare
                // name. A member "1done(QString,bool)" becomes "done(QString,bool)" here and
                // "done" on the next line.
                const QByteArray member = target.member.mid(1);
                const QByteArray name = member.left(member.indexOf('('));
                // Even with a zero delay the call waits for the event loop, so the connector has
                // returned true before a receiver hears the result.
                QTimer::singleShot(0, this, [=] {
                    if (receiver)
                        QMetaObject::invokeMethod(receiver, name.constData(),
                            Q_ARG(QString, share), Q_ARG(bool, connection == Succeeds));
                });
            }
            return true;
        });
    }

    QVariantMap storedInProcess()
    {
        return m_db->getDataForUser(m_user, CredentialWriter::USERDATA_KEY);
    }

    QVariantMap storedWithSqlite3(int user)
    {
        // A second program opens the file, so this shows what was really written to it,
        // independent of DBase.
        const OrvaneTest::ProcessResult result = OrvaneTest::run("sqlite3",
            {dbFilePath(), QString("SELECT json FROM user_data WHERE user_id=%1 AND "
                                   "key='source-unc-credentials'").arg(user)});
        // No row for this user and key counts as nothing stored and gives an empty map.
        if (result.out.trimmed().isEmpty())
            return QVariantMap();
        // Python's json reads what we stored, too.
        const OrvaneTest::ProcessResult python = OrvaneTest::run("python3",
            {"-c", "import json,sys; d=json.load(sys.stdin); print(json.dumps(d, sort_keys=True))"},
            result.out);
        // The error text is returned as map content, so a failed comparison shows why Python
        // rejected the JSON.
        if (python.exitCode != 0)
            return {{"python", python.err}};
        return QJsonDocument::fromJson(python.out).toVariant().toMap();
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(QDir::home().filePath("settings.ini"));
    }
    void init()
    {
        // Assigning a new directory removes the previous one. The database in it was already
        // released by cleanup, and the new path is set before the new DBase is created.
        m_dir.reset(new QTemporaryDir);
        setDatabaseDir(m_dir->path());
        m_db.reset(new DBase(QStringLiteral("share-step-test")));
        QVERIFY(m_db->init());
        m_user = m_db->addUser("ann");
        m_attempts.clear();
        m_prompts = 0;
        m_promptTitle.clear();
    }
    void cleanup()
    {
        // The connector captures this test object, so it is taken out after each test and does not
        // carry over into the next.
        NetworkShareStep::setNetConnector({});
        m_db.reset();
    }

    // One add of a share through the prompt.
    void prompt_data()
    {
        QTest::addColumn<int>("connection");
        QTest::addColumn<QString>("user"); // null: cancel
        QTest::addColumn<bool>("withDb");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("warnings");
        // The debug stream escapes backslashes and adds quotes, so the share \\NAS\MUSIC is logged
        // as "\\\\NAS\\MUSIC". The literal doubles each backslash once more for C++.
        const QStringList failed {"ShareMusicDialog::makeNetConnectionComplete: connection failed for: "
                                  "\"\\\\\\\\NAS\\\\MUSIC\""};
        QTest::newRow("cancelled") << int(Succeeds) << QString() << true << false << false
                                   << QStringList();
        QTest::newRow("succeeds") << int(Succeeds) << "bob" << true << true << true << QStringList();
        // An empty user name is not a cancel. The prompt test expects the name from userName() in
        // its place.
        QTest::newRow("empty user name") << int(Succeeds) << "" << true << true << true
                                         << QStringList();
        // The share counts as added although the connection fails, because credentialsFor has
        // answered before the outcome is known. Only storing depends on the outcome.
        QTest::newRow("fails") << int(Fails) << "bob" << true << true << false
                               << failed + QStringList {"CredentialWriter::write: credentials appear invalid; ignoring"};
        // Two warnings are expected in this order: one for the start that failed, then the same
        // one that a failed connection gives.
        QTest::newRow("not started")
            << int(NotStarted) << "bob" << true << true << false
            << QStringList {"ShareMusicDialog::onAdd: failed to start net connection"} + failed;
        // A null database still lets the share connect, but leaves nothing stored.
        QTest::newRow("no database") << int(Succeeds) << "bob" << false << true << false
                                     << QStringList();
    }
    void prompt()
    {
        QFETCH(int, connection);
        QFETCH(QString, user);
        QFETCH(bool, withDb);
        QFETCH(bool, added);
        QFETCH(bool, stored);
        QFETCH(QStringList, warnings);
        ShareTestPieces pieces;
        QWidget page;
        NetworkShareStep step(&page);
        useConnection(Connection(connection));
        answerPrompt(user, "secret");

        // Capturing begins before the step runs, because the warnings of a connection that cannot
        // start come during the call itself.
        LogCapture log;
        UsernamePassword credentials;
        // The path goes in as \\nas\music, while the title, the attempt, the credentials and the
        // stored key are all expected in upper case.
        const bool result = step.credentialsFor("\\\\nas\\music",
            withDb ? m_db.get() : nullptr, m_user, &credentials);
        QCOMPARE(result, added);
        QCOMPARE(m_prompts, 1);
        QVERIFY(m_promptTitle.contains("for the shared network folder:<br/>\\\\NAS\\MUSIC<br/>"));
        if (!added) {
            QVERIFY(m_attempts.isEmpty());
            // A cancelled prompt must leave no trace: no connection attempt and no credentials for
            // the caller.
            QVERIFY(credentials.isEmpty());
            return;
        }
        const QString expectedUser = user.isEmpty() ? userName() : user;
        QCOMPARE(credentials, (UsernamePassword {expectedUser, "secret", "\\\\NAS\\MUSIC"}));
        QCOMPARE(m_attempts.size(), 1);
        QCOMPARE(m_attempts[0].share, QString("\\\\NAS\\MUSIC"));
        QCOMPARE(m_attempts[0].user, expectedUser);
        if (connection == NotStarted) {
            // Told at once, before the step returned.
            QCOMPARE(pieces.boxes.size(), 1);
        }
        // The outcome has been delivered once the box was shown or the share
        // counted as connected.
        QTRY_VERIFY(!pieces.boxes.isEmpty() || !step.connectedShares().isEmpty());
        // The step's own warnings (the database and the platform log theirs).
        const auto ownWarnings = [&log] {
            return log.warnings().filter(QRegularExpression("^(ShareMusicDialog|CredentialWriter)::"));
        };
        // Compared with retries because the writer's warning may come after the box or the
        // connected share that ended the wait above.
        QTRY_COMPARE(ownWarnings(), warnings);
        if (connection == Succeeds) {
            QCOMPARE(step.connectedShares(), QStringList {"\\\\NAS\\MUSIC"});
            QVERIFY(pieces.boxes.isEmpty());
        } else {
            QCOMPARE(pieces.boxes,
                QStringList {"Credentials Failed!|We were unable to access the path \\\\NAS\\MUSIC "
                             "with your username/password"});
            QCOMPARE(pieces.boxButtons, QMessageBox::Retry | QMessageBox::Cancel);
            QCOMPARE(pieces.boxDefault, QMessageBox::NoButton);
        }
        // The outer key and the inner "path" hold the same upper-case share, so an entry can be
        // found by its path.
        const QVariantMap expected {{"\\\\NAS\\MUSIC",
            QVariantMap {{"username", expectedUser}, {"password", "secret"}, {"path", "\\\\NAS\\MUSIC"}}}};
        QTRY_COMPARE(storedInProcess(), stored ? expected : QVariantMap());
    }

    // A share that connected earlier, or whose credentials are stored, is
    // added without a prompt and without a new attempt.
    void noPrompt()
    {
        ShareTestPieces pieces;
        QWidget page;
        NetworkShareStep step(&page);
        useConnection(Succeeds);
        // Only one answer is scheduled for the whole test, so m_prompts staying at 1 shows that
        // the later calls went without a prompt.
        answerPrompt("bob", "pw");
        UsernamePassword credentials;
        QVERIFY(step.credentialsFor("\\\\nas\\music", m_db.get(), m_user, &credentials));
        // The step knows the share as connected only after the queued outcome has arrived, and the
        // next call depends on that.
        QTRY_COMPARE(step.connectedShares(), QStringList {"\\\\NAS\\MUSIC"});

        // Connected earlier: no credentials at all.
        QVERIFY(step.credentialsFor("\\\\NAS\\Music", m_db.get(), m_user, &credentials));
        // The variable still held bob's credentials from the first call, so an empty value shows
        // that the step cleared it.
        QVERIFY(credentials.isEmpty());

        // Stored (upper case), chosen in lower case by a new page.
        NetworkShareStep later(&page);
        // This step has no connected shares of its own, so the answer must come from the database,
        // and the lower-case path must match the upper-case key.
        QVERIFY(later.credentialsFor("\\\\nas\\music", m_db.get(), m_user, &credentials));
        QCOMPARE(credentials, (UsernamePassword {"bob", "pw", "\\\\NAS\\MUSIC"}));
        QCOMPARE(m_prompts, 1);
        QCOMPARE(m_attempts.size(), 1);
        QVERIFY(later.connectedShares().isEmpty());
    }

    // Two shares that worked for one user are both kept.
    void twoShares()
    {
        ShareTestPieces pieces;
        QWidget page;
        NetworkShareStep step(&page);
        useConnection(Succeeds);
        UsernamePassword credentials;
        answerPrompt("bob", "one");
        QVERIFY(step.credentialsFor("\\\\nas\\music", m_db.get(), m_user, &credentials));
        // Waits until the first share is stored before adding the second, so the second write has
        // an existing entry to preserve.
        QTRY_COMPARE(storedInProcess().size(), 1);
        answerPrompt("bob", "two");
        QVERIFY(step.credentialsFor("\\\\nas\\films", m_db.get(), m_user, &credentials));
        QTRY_COMPARE(storedInProcess().size(), 2);
        const QVariantMap stored = storedWithSqlite3(m_user);
        // The file as read by sqlite3 must agree with DBase before the two passwords are compared.
        QCOMPARE(stored, storedInProcess());
        QCOMPARE(stored.value("\\\\NAS\\MUSIC").toMap().value("password"), QVariant("one"));
        QCOMPARE(stored.value("\\\\NAS\\FILMS").toMap().value("password"), QVariant("two"));
    }

    // Retry asks the page for a new add flow; the share's path is only text
    // in the prompt's title.
    void retryAndEscapedTitle()
    {
        ShareTestPieces pieces;
        pieces.answer = QMessageBox::Retry;
        QWidget page;
        NetworkShareStep step(&page);
        QSignalSpy retry(&step, &NetworkShareStep::retry);
        // The failure is reported inside credentialsFor with this outcome, so the retry signal can
        // be counted right after the call.
        useConnection(NotStarted);
        answerPrompt("bob", "pw");
        UsernamePassword credentials;
        QVERIFY(step.credentialsFor("\\\\nas\\<b>x</b>&", m_db.get(), m_user, &credentials));
        QCOMPARE(retry.count(), 1);
        // The name is put in upper case first and escaped afterwards: <b>x</b>& becomes <B>X</B>&
        // and then &lt;B&gt;X&lt;/B&gt;&amp;. In the other order the entities would be in upper
        // case too.
        QVERIFY(m_promptTitle.contains("\\\\NAS\\&lt;B&gt;X&lt;/B&gt;&amp;<br/>"));
        QVERIFY(!m_promptTitle.contains("<B>"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir and therefore destroyed before it, so the database object is gone when
    // its directory is removed.
    std::unique_ptr<DBase> m_db;
    int m_user = 0;
    QList<Attempt> m_attempts;
    int m_prompts = 0;
    QString m_promptTitle;
};

ORVANE_GUI_TEST_MAIN(TestNetworkShareStep)
#include "tst_networksharestep.moc"
