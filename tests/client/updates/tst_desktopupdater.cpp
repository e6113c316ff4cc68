/*
 * Drives the one shared Updater through real HTTP checks against a local host and looks at what
 * reaches three places: the recorded prompts, the recorded opener and the host's list of requested
 * paths. A test first serves a feed and queues the answers to coming questions, then runs check(),
 * which returns once the feed has been dealt with; a download begun by a Yes goes on after that
 * and is waited for separately. Updater, settings and host live on from test to test, so init()
 * puts them back to known values and cleanup() lets a running check end before the recorders go.
 */
#include "TestMain.h"

#include "DesktopUpdaterTestSupport.h"
#include "LogCapture.h"
#include "UpdateHostStandIn.h"
#include "UpdatePrompterRecorder.h"
#include "client/updates/PellorUpdater.h"
#include "client/updates/PellorsUpdateDialog.h"
#include "client/updates/UpdateFolder.h"
#include "client/updates/Updater.h"
#include "client/updates/UpdaterPrivate.h"
#include "util/Application.h"
#include "util/DocumentOpener.h"
#include "util/Platform.h"
#include "util/Settings.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <memory>

using DesktopUpdaterTest::Enclosure;

namespace {
// Stands in for the desktop's opener: keeps each path and its bytes.
class RecordingOpener : public DocumentOpener
{
public:
    // Both lists grow by one entry per open() call, so the same index in each belongs to the same
    // call.
    QStringList paths;
    QList<QByteArray> bodies;
    // False: as when no opener could be started.
    bool opens = true;
    bool open(const QString& path) override
    {
        paths << path;
        QFile file(path);
        // The bytes are read during the call because the updater may remove the file once open()
        // returns false. An unreadable file is kept as an empty entry, which holds the two lists
        // in step.
        bodies << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        return opens;
    }
};

// This is what the address template "/%2/%1/appcast.xml" set by servingFeeds() gives for "updates"
// and "mac"; stagingFeed() sees "staging" in the first place instead.
const QString kFeedPath = QStringLiteral("/updates/mac/appcast.xml");
// The recorder joins title and text with ": ", so these constants hold both parts and are compared
// whole.
const QString kUpdateFailure = QStringLiteral(
    "Update failure: Unable to retrieve updates information at this time.");
const QString kDownloadFailure = QStringLiteral(
    "Update failure: Unable to download the software update, please try again later.");
const QString kGeneralFailure = QStringLiteral(
    "Update failure: A problem occurred while attempting to update.");
// Searched for in the captured log as the sign that a desktop check ended without an offer and
// went on to the firmware.
const QString kFirmwareCheck = QStringLiteral("no local updates available, will check pellors");

QString md5Of(const QByteArray& body)
{
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
}

// The running version with its last term moved by delta.
QString bumped(int delta)
{
    // With a running version of 1.4.10, bumped(1) is 1.4.11 and bumped(-5) is 1.4.5. The last term
    // has to be a number, as toInt() turns other text into 0, and it has to be at least 5 for the
    // lowest row to stay a plain number.
    QStringList terms = Application::version().split('.');
    terms.last() = QString::number(terms.last().toInt() + delta);
    return terms.join('.');
}
}

// The desktop software updater against the update host stand-in on
// 127.0.0.1: the offer, the checked download handed to the opener, feed
// failures, the automatic checks and the hand-over to the firmware check.
class TestDesktopUpdater : public QObject
{
    Q_OBJECT
private:
    // Declared before the host so that it is destroyed after it; the settings file lies in here.
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<UpdatePrompterRecorder> m_prompter;
    // Owned here while setDocumentOpener() is given the bare pointer, so it has to be unregistered
    // before it is destroyed.
    std::unique_ptr<RecordingOpener> m_opener;

    static Updater* updater() { return Updater::instance(); }

    void setDesktop(const Settings::Key& key, const QVariant& value)
    {
        Settings::setValue<QVariant>(Settings::SECTION_DESKTOP + key, value);
    }
    QVariant desktop(const Settings::Key& key)
    {
        return Settings::valueForKey(Settings::SECTION_DESKTOP + key);
    }
    // Replaces the feed at the ordinary path; it has to be called before the check that is to read
    // it.
    void serveFeed(const QList<Enclosure>& enclosures)
    {
        m_host->set(kFeedPath, DesktopUpdaterTest::feed(enclosures));
    }
    // One check, run to its end.
    void check(bool silent)
    {
        // The check must still be running when checkForUpdates() returns, since the answer needs
        // the event loop. A failing QVERIFY in this helper leaves only the helper: the failure is
        // recorded, but the calling test carries on.
        updater()->checkForUpdates(silent);
        QVERIFY(updater()->isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!updater()->isChecking(), 20000);
    }
    int feedRequests() { return m_host->paths().count(kFeedPath); }
    QStringList updateFolderFiles()
    {
        // The folder is not emptied between tests, so tests compare this list with one taken
        // earlier, not with an empty one.
        return QDir(UpdateFolder::path()).entryList(QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Settings are set up in here, so this has to come before the first use of the updater in
        // this class.
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
        updater()->reloadSettingsForTest();
    }

    void init()
    {
        m_host->reset();
        // The recorder registers itself in its constructor and unregisters in its destructor.
        // Since the new one is built before reset() deletes an old one, cleanup() must have
        // emptied m_prompter, or the old destructor would clear the new registration.
        m_prompter.reset(new UpdatePrompterRecorder);
        m_opener.reset(new RecordingOpener);
        setDocumentOpener(m_opener.get());
        // Stored values outlast a test, so each one that a test here changes is written back:
        // nothing ignored, automatic checks off, no earlier check, no staging. The reload comes
        // after them so that it sees these values.
        setDesktop(Settings::UPDATE_IGNORED_VERSION, QString());
        setDesktop(Settings::AUTO_UPDATE_CHECK, 0);
        setDesktop(Settings::LAST_UPDATE_CHECK, QVariant());
        setDesktop(Settings::USE_STAGING, false);
        updater()->reloadSettingsForTest();
        // Takes back the fixed clock of feedFailure(); initChoices() compares the stored check
        // time with the real one.
        updater()->setClockForTest(nullptr);
        // Takes back the 20 ms interval of initChoices(), which would otherwise stay with the
        // shared updater.
        updater()->setPollIntervalForTest(Updater::POLL_INTERVAL_MSEC);
    }

    void cleanup()
    {
        updater()->reloadSettingsForTest();
        // A failed test can leave a check running. Its end may show a warning, so the prompter has
        // to stay until then.
        QTRY_VERIFY_WITH_TIMEOUT(!updater()->isChecking(), 20000);
        setDocumentOpener(nullptr);
        m_prompter.reset();
        m_opener.reset();
        // A dialog left over from a failed test would be found by the search in
        // firmwareHandOver().
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<PellorsUpdateDialog*>(w))
                delete w;
    }

    // Which version a feed offers, against the running version or, in a
    // silent check, the ignored one; the firmware check follows no offer.
    void offer_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("ignored");
        QTest::addColumn<bool>("silent");
        // Empty means that no offer is expected and the firmware check must follow.
        QTest::addColumn<QString>("offered");

        const QString v = Application::version();
        QTest::newRow("newer") << QStringList {bumped(1)} << "" << false << bumped(1);
        // Being equal is not enough for an offer, and neither is a longer version: the next row
        // adds ".1" to the running one and still gets none.
        QTest::newRow("older and same") << QStringList {bumped(-1), v} << "" << false << "";
        QTest::newRow("extra term") << QStringList {v + ".1"} << "" << false << "";
        QTest::newRow("ignored, silent") << QStringList {bumped(10)} << bumped(10) << true << "";
        QTest::newRow("ignored, visible")
            << QStringList {bumped(10)} << bumped(10) << false << bumped(10);
        QTest::newRow("newer than ignored, silent")
            << QStringList {bumped(10), bumped(20)} << bumped(10) << true << bumped(20);
        // The running version itself is offered here: a silent check with an ignored version
        // compares against that one, and v is newer than bumped(-5).
        QTest::newRow("ignored older than running, silent")
            << QStringList {v} << bumped(-5) << true << v;
        // For a running 1.2.3 the part up to the last dot is "1.2.", which makes 1.2.2006x. Its
        // last term would be far higher if the digits before the x counted.
        QTest::newRow("not numeric")
            << QStringList {v.left(v.lastIndexOf('.') + 1) + "2006x"} << "" << false << "";
    }

    void offer()
    {
        QFETCH(QStringList, versions);
        QFETCH(QString, ignored);
        QFETCH(bool, silent);
        QFETCH(QString, offered);
        QList<Enclosure> enclosures;
        // The digest has the right form, so only the version can decide. No installer is served,
        // because the empty answer queue makes the recorder say No.
        for (const QString& version : versions)
            enclosures << Enclosure {version, "installer.pkg", QString(32, 'a')};
        serveFeed(enclosures);
        setDesktop(Settings::UPDATE_IGNORED_VERSION, ignored);

        // Has to exist before the check, whose log lines it collects.
        LogCapture log;
        check(silent);
        if (offered.isEmpty()) {
            QCOMPARE(m_prompter->offers, QStringList());
            QVERIFY(log.text().contains(kFirmwareCheck));
        } else {
            QCOMPARE(m_prompter->offers, QStringList {"Updates available - " + offered});
            QVERIFY(!log.text().contains(kFirmwareCheck));
        }
        QCOMPARE(m_prompter->warnings, QStringList());
        QCOMPARE(feedRequests(), 1);
    }

    // Without a usable digest an item is never offered: it is skipped with a
    // warning and the firmware check follows.
    void unusableDigest_data()
    {
        QTest::addColumn<QString>("md5");
        // A null string makes feed() leave the attribute out, while the empty but non-null string
        // of the next row is written as md5="".
        QTest::newRow("absent") << QString();
        QTest::newRow("empty") << QString("");
        QTest::newRow("31 digits") << QString(31, 'a');
        QTest::newRow("33 digits") << QString(33, 'a');
        // 31 digits and a "g" make 32 characters, so the length is right and only the test for
        // hexadecimal digits can refuse it.
        QTest::newRow("not hex") << QString(31, 'a') + "g";
    }

    void unusableDigest()
    {
        QFETCH(QString, md5);
        serveFeed({{bumped(1), "installer.pkg", md5}});
        LogCapture log;
        check(false);
        QCOMPARE(m_prompter->offers, QStringList());
        QVERIFY(log.text().contains(kFirmwareCheck));
        // Other warnings may be logged too, so one matching line is enough.
        bool warned = false;
        for (const QString& line : log.warnings())
            warned |= line.startsWith("item has no md5 digest of 32 hexadecimal digits");
        QVERIFY(warned);
    }

    // Yes: the first item of the best version, its bare file name fetched
    // beside the feed, checked, and handed once to the opener.
    void yesOpensTheCheckedInstaller()
    {
        // The body is 300013 bytes with an end unlike the rest, so a download cut short or joined
        // wrongly cannot compare equal.
        const QByteArray body = QByteArray(300000, 'i') + "installer end";
        m_host->putFile("/updates/mac/first.pkg", body);
        m_host->putFile("/updates/mac/second.pkg", "second");
        // The two items of bumped(2) tie and the first must win, though a better version than the
        // first item in the feed. Its digest is in upper case while md5Of() writes lower case, so
        // the comparison must not depend on case.
        serveFeed({{bumped(1), "older.pkg", md5Of("older")},
                   {bumped(2), "first.pkg", md5Of(body).toUpper()},
                   {bumped(2), "second.pkg", md5Of("second")}});
        m_prompter->answers << QMessageBox::Yes;
        check(false);
        QCOMPARE(m_prompter->offers, QStringList {"Updates available - " + bumped(2)});
        // check() ends with the answered offer; the download runs on, so the opener is what to
        // wait for.
        QTRY_COMPARE_WITH_TIMEOUT(m_opener->paths.size(), 1, 20000);
        QCOMPARE(m_opener->bodies.first(), body);
        // The file has to outlive the hand-over, as a real opener may read it later. The test
        // therefore removes it itself at the end.
        QVERIFY(QFile::exists(m_opener->paths.first()));
        QTRY_VERIFY(!updater()->progressBox());
        QVERIFY(m_host->paths().contains("/updates/mac/first.pkg"));
        QVERIFY(!m_host->paths().contains("/updates/mac/second.pkg"));
        QCOMPARE(m_prompter->warnings, QStringList());
        QFile::remove(m_opener->paths.first());
    }

    // A chunked installer (size unknown) keeps a busy box and still opens.
    void chunkedInstaller()
    {
        const QByteArray body(200000, 'c');
        m_host->putFile("/files/chunked.pkg", body);
        // The file is stored under /files/ and asked for under /chunked/files/, the prefix that
        // makes the host send it in chunks.
        serveFeed({{bumped(1), m_host->base() + "/chunked/files/chunked.pkg", md5Of(body)}});
        m_prompter->answers << QMessageBox::Yes;
        check(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_opener->paths.size(), 1, 20000);
        QCOMPARE(m_opener->bodies.first(), body);
        QFile::remove(m_opener->paths.first());
    }

    // A checked installer that no opener takes: the failure shown, the
    // file gone with the download.
    void unopenedInstallerIsTold()
    {
        const QByteArray body(1000, 'u');
        m_host->putFile("/files/unopened.pkg", body);
        serveFeed({{bumped(1), m_host->base() + "/files/unopened.pkg", md5Of(body)}});
        const QStringList before = updateFolderFiles();
        m_opener->opens = false;
        m_prompter->answers << QMessageBox::Yes;
        check(false);
        // The download itself was good, so this is the general failure and not the one about
        // downloading.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter->warnings, QStringList {kGeneralFailure}, 20000);
        QCOMPARE(m_opener->paths.size(), 1);
        QCOMPARE(m_opener->bodies.first(), body);
        QTRY_VERIFY(!updater()->progressBox());
        // Waited for, because the file goes with the download object and that may happen after the
        // warning.
        QTRY_COMPARE(updateFolderFiles(), before);
    }

    // A body that does not match its digest: the failure shown, the file
    // gone, nothing opened.
    void wrongDigestOpensNothing()
    {
        m_host->putFile("/files/bad.pkg", "not the installer");
        // The digest is well formed but belongs to other bytes, so the item is offered and fails
        // only once the body has arrived.
        serveFeed({{bumped(1), m_host->base() + "/files/bad.pkg", md5Of("the installer")}});
        const QStringList before = updateFolderFiles();
        m_prompter->answers << QMessageBox::Yes;
        check(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter->warnings, QStringList {kDownloadFailure}, 20000);
        // Box and folder are looked at without further waiting: both must be cleared up by the
        // time the warning is seen.
        QVERIFY(!updater()->progressBox());
        QCOMPARE(updateFolderFiles(), before);
        QCOMPARE(m_opener->paths, QStringList());
    }

    // Ignore keeps the version; No keeps nothing; neither downloads.
    void answersOtherThanYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ignore") << int(QMessageBox::Ignore) << bumped(1);
        // Empty is the value init() stored, so No must leave the setting as it was.
        QTest::newRow("no") << int(QMessageBox::No) << "";
    }

    void answersOtherThanYes()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        serveFeed({{bumped(1), "installer.pkg", QString(32, 'b')}});
        m_prompter->answers << QMessageBox::StandardButton(answer);
        check(false);
        QCOMPARE(m_prompter->offers.size(), 1);
        QCOMPARE(desktop(Settings::UPDATE_IGNORED_VERSION).toString(), stored);
        QVERIFY(!updater()->progressBox());
        QVERIFY(!m_host->paths().contains("/updates/mac/installer.pkg"));
    }

    // Cancel drops the connection and opens nothing; progress sizes are
    // shown in whole units, an unknown or empty total makes the box busy.
    void progressAndCancel()
    {
        // An answer under /hold/ stays unfinished until the client leaves, so the download can end
        // only through Cancel and its digest is never compared.
        const QString path = "/hold/2000000/1000/held.pkg";
        serveFeed({{bumped(1), m_host->base() + path, QString(32, 'c')}});
        m_prompter->answers << QMessageBox::Yes;
        check(false);
        // The guarded pointer turns null when the box is deleted, which is how the end of the box
        // is seen after the click.
        QPointer<QProgressDialog> box = updater()->progressBox();
        QVERIFY(box);
        QCOMPARE(box->labelText(), "Downloading update to version " + bumped(1));
        QVERIFY(box->isVisible());
        // The request must have reached the host before Cancel, or there would be no connection
        // for closed() to report.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->paths().contains(path), 20000);

        // The figures are rounded down: 1047552 of 1572864 bytes is 66.6 percent and gives 66%,
        // 1047552 / 1024 is 1023KB, and 1572864 is 1.5 times 1048576 and gives 1MB.
        QMetaObject::invokeMethod(updater(), "onDownloadProgress", Q_ARG(qint64, 1047552),
                                  Q_ARG(qint64, 1572864));
        QCOMPARE(box->labelText(), QString("Downloading update: 66% done. (1023KB of 1MB)"));
        QCOMPARE(box->maximum(), 1572864);
        // Qt reports -1 for an unknown total, and 0 would leave no percentage to work out. A
        // maximum of 0 shows the box as busy, and the last text stays.
        for (const qint64 total : {qint64(-1), qint64(0)}) {
            QMetaObject::invokeMethod(updater(), "onDownloadProgress", Q_ARG(qint64, 500),
                                      Q_ARG(qint64, total));
            QCOMPARE(box->maximum(), 0);
            QCOMPARE(box->labelText(), QString("Downloading update: 66% done. (1023KB of 1MB)"));
        }

        QPushButton* cancel = box->findChild<QPushButton*>();
        QVERIFY(cancel);
        cancel->click();
        QTRY_VERIFY(!box);
        // The host learns of the dropped connection a little later, hence the wait. Cancelling is
        // no failure, so no warning may follow.
        QTRY_COMPARE_WITH_TIMEOUT(m_host->closed(), QStringList {path}, 20000);
        QCOMPARE(m_opener->paths, QStringList());
        QCOMPARE(m_prompter->warnings, QStringList());
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Whole units only, rounded down: 1.5 MiB loses its half, and 500 bytes are less than one
        // KB and read 0KB.
        QTest::newRow("1.5 MiB") << qint64(1572864) << "1MB";
        QTest::newRow("1023 KiB") << qint64(1047552) << "1023KB";
        QTest::newRow("500") << qint64(500) << "0KB";
        // MB is the largest unit, so 5368709120 / 1048576 gives 5120MB. The cast comes before the
        // shift because the result does not fit in 32 bits.
        QTest::newRow("5 GiB") << (qint64(5) << 30) << "5120MB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(Updater::UpdaterPrivate::formatBytes(bytes), text);
    }

    // Staging moves the feed; the setting is read when the feed is built.
    void stagingFeed()
    {
        setDesktop(Settings::USE_STAGING, true);
        updater()->reloadSettingsForTest();
        // An empty feed is enough, as only the requested path matters. Comparing the whole list
        // also shows that the ordinary feed was not asked for.
        m_host->set("/staging/mac/appcast.xml", DesktopUpdaterTest::feed({}));
        check(true);
        QCOMPARE(m_host->paths(), QStringList {"/staging/mac/appcast.xml"});
    }

    // A feed that fails: shown only to a visible check; the check's start
    // is stored either way.
    void feedFailure_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("silent");
        // "STATUS 404" is an instruction to the host; the others are sent as bodies. They fail at
        // different steps: parsing, the root's name although a channel is there, and the missing
        // channel. Each is run visible and silent, which makes eight rows.
        const QList<QPair<const char*, QByteArray>> answers {{"404", "STATUS 404 gone"},
            {"not XML", "hello <"}, {"root feed", "<feed><channel/></feed>"},
            {"no channel", "<rss version=\"2.0\"/>"}};
        for (const auto& a : answers) {
            QTest::newRow(QByteArray(a.first) + ", visible") << a.second << false;
            QTest::newRow(QByteArray(a.first) + ", silent") << a.second << true;
        }
    }

    void feedFailure()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, silent);
        m_host->set(kFeedPath, answer);
        const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // A fixed time lets the stored start be compared exactly. The lambda holds its own copy
        // because the updater keeps the clock after this function returns, until init() replaces
        // it.
        updater()->setClockForTest([start] { return start; });
        check(silent);
        QCOMPARE(m_prompter->warnings, silent ? QStringList() : QStringList {kUpdateFailure});
        QCOMPARE(m_prompter->offers, QStringList());
        QCOMPARE(desktop(Settings::LAST_UPDATE_CHECK).toDateTime(), start);
        QVERIFY(!updater()->progressBox());
    }

    // One check at a time: a visible request during a silent check sends
    // nothing new and makes the running check visible.
    void oneCheckAtATime()
    {
        // The delay keeps the first check running while the other two requests come in.
        m_host->set(kFeedPath, "DELAY 400 STATUS 404 gone");
        updater()->checkForUpdates(true);
        QVERIFY(!updater()->progressBox());
        updater()->checkForUpdates(false);
        // A later silent request must not hide the check again: the box stays, and the failure is
        // shown once at the end.
        updater()->checkForUpdates(true);
        QVERIFY(updater()->progressBox());
        QCOMPARE(updater()->progressBox()->labelText(), QString("Checking for updates"));
        QTRY_VERIFY_WITH_TIMEOUT(!updater()->isChecking(), 20000);
        QCOMPARE(feedRequests(), 1);
        QCOMPARE(m_prompter->warnings, QStringList {kUpdateFailure});
        QTRY_VERIFY(!updater()->progressBox());
    }

    // init(): the stored choice decides between no poll, the poll and a
    // visible check at once. A 404 feed tells visible checks (the failure
    // shown) from silent ones.
    void initChoices_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("lastCheckAgo");   // seconds; -1: none stored
        QTest::addColumn<bool>("polls");
        QTest::addColumn<int>("checks");         // 0 none, 1 silent, 2 visible
        // The value -2 leaves the stored setting uncompared, as for the text "true", which is no
        // number.
        QTest::addColumn<int>("storedAfter");
        QTest::newRow("off") << QVariant(0) << -1 << false << 0 << 0;
        QTest::newRow("false") << QVariant("false") << -1 << false << 0 << 0;
        QTest::newRow("on, never checked") << QVariant(1) << -1 << true << 2 << 1;
        // 200000 seconds are a little over two days. With the same setting but no stored check,
        // the row above expects a visible check instead.
        QTest::newRow("on, checked long ago") << QVariant(1) << 200000 << true << 1 << 1;
        QTest::newRow("true, checked long ago") << QVariant("true") << 200000 << true << 1 << -2;
        // Anything but a clear on or off leads to a visible check and is stored as 1, but the poll
        // does not start in this run. The next row shows that an old check time does not alter
        // this.
        QTest::newRow("undecided") << QVariant(-1) << -1 << false << 2 << 1;
        QTest::newRow("other value") << QVariant(7) << 200000 << false << 2 << 1;
    }

    void initChoices()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, lastCheckAgo);
        QFETCH(bool, polls);
        QFETCH(int, checks);
        QFETCH(int, storedAfter);
        m_host->set(kFeedPath, "STATUS 404 gone");
        setDesktop(Settings::AUTO_UPDATE_CHECK, stored);
        if (lastCheckAgo >= 0)
            setDesktop(Settings::LAST_UPDATE_CHECK,
                       QDateTime::currentDateTimeUtc().addSecs(-lastCheckAgo));
        // Set before init() so that a poll started there already uses it.
        updater()->setPollIntervalForTest(20);
        updater()->init();
        QCOMPARE(updater()->isPolling(), polls);
        if (storedAfter != -2)
            QCOMPARE(desktop(Settings::AUTO_UPDATE_CHECK).toInt(), storedAfter);
        if (checks == 0) {
            QVERIFY(!updater()->isChecking());
            QTest::qWait(100); // five poll intervals: still no request
            QCOMPARE(feedRequests(), 0);
            return;
        }
        // The request is awaited first: a check that had not begun yet would make the wait for
        // isChecking() pass at once. The count must be exactly 1 although the poll may fire every
        // 20 ms.
        QTRY_COMPARE_WITH_TIMEOUT(feedRequests(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!updater()->isChecking(), 20000);
        QCOMPARE(m_prompter->warnings,
                 checks == 2 ? QStringList {kUpdateFailure} : QStringList());
        // The old time lies 200000 seconds back, so a difference below 600 shows that this check
        // stored its own start.
        QVERIFY(desktop(Settings::LAST_UPDATE_CHECK).toDateTime().secsTo(
                    QDateTime::currentDateTimeUtc()) < 600);
    }

    // The firmware check's result: offered when updates are pending (Yes
    // opens the firmware update dialog), "none" told to a visible check only.
    void firmwareHandOver()
    {
        serveFeed({});
        // Automatic checks are off here, so this starts no check of its own, as the "off" row of
        // initChoices() shows.
        updater()->init();
        PellorUpdater* firmware = PellorUpdater::instance();

        check(false);
        // The test emits the signal itself, so no player is needed. The second argument says
        // whether updates are pending; what is said of none depends on the check before, which was
        // visible.
        emit firmware->updatesAvailable(false, false);
        QCOMPARE(m_prompter->informations,
                 QStringList {"No updates available: Your Orvane Pellors are already up to date."});

        // With the first argument true nothing is offered, even though updates are pending.
        emit firmware->updatesAvailable(true, true);
        QCOMPARE(m_prompter->offers, QStringList());

        m_prompter->answers << QMessageBox::No;
        emit firmware->updatesAvailable(false, true);
        QCOMPARE(m_prompter->offers, QStringList {"Updates available."});

        m_prompter->answers << QMessageBox::Yes;
        emit firmware->updatesAvailable(false, true);
        // The updater does not hand the dialog out, so it is looked for among the top-level
        // windows.
        PellorsUpdateDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<PellorsUpdateDialog*>(w))
                dialog = d;
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QPointer<PellorsUpdateDialog> guard(dialog);
        dialog->close();
        // Closing must also delete the dialog, which may take a turn of the event loop.
        QTRY_VERIFY(!guard);

        // After a silent check nothing is said of a current firmware.
        m_prompter->informations.clear();
        check(true);
        emit firmware->updatesAvailable(false, false);
        QCOMPARE(m_prompter->informations, QStringList());
    }

    // The offer box shows the feed's version as plain text.
    void offerBoxIsPlainText()
    {
        // The box is only built, never shown, and belongs to the test. The tags in the version
        // must stay visible characters, since this text comes from the feed.
        std::unique_ptr<QMessageBox> box(UpdatePrompter::makeOfferBox(
            "Updates available - <b>9</b>", "info",
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->windowTitle(), QString("Orvane"));
        QCOMPARE(box->button(QMessageBox::Ignore)->text(), QString("Ignore this version"));
        QVERIFY(static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Yes));
    }
};

// Supplies main(). The moc file below is needed because the Q_OBJECT class is declared in this
// source file and not in a header.
ORVANE_GUI_TEST_MAIN(TestDesktopUpdater)
#include "tst_desktopupdater.moc"
