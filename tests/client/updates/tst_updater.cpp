/*
 * Checks how the updater orders version strings, how it sends requests, and how feed and enclosure
 * addresses are built. A message handler installed by init() and taken out by cleanup() gathers
 * the warnings of each test function or data row in m_warnings, so a test can require exactly one
 * warning for bad input and none for good. Settings live in a temporary file and carry over from
 * one test to the next.
 */
#include "TestMain.h"

#include "client/updates/AppcastUrl.h"
#include "client/updates/Updater.h"
#include "util/Settings.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QtTest/QtTest>

// The updater's shared network access manager, its version rule and the
// feed locations built from the settings.
class TestUpdater : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QStringList m_warnings;

    // Qt takes a plain function as message handler, so it is static and reaches the list through
    // s_self. Messages of other types are dropped while it is installed.
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            s_self->m_warnings << message;
    }
    static TestUpdater* s_self;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // Must be set before the first init(), since the handler installed there uses the pointer
        // without a check.
        s_self = this;
    }

    void init()
    {
        m_warnings.clear();
        qInstallMessageHandler(&TestUpdater::collect);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    // Terms compare as numbers: 9 comes before 10, where a text comparison would say the opposite.
    // With different numbers of terms neither version is older, as the two 1.2 and 1.2.1 rows
    // show, and a term that is no number gives false and a warning.
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("warns");
        QTest::newRow("0.5.9 < 0.5.10") << "0.5.9" << "0.5.10" << true << false;
        QTest::newRow("0.5.10 !< 0.5.9") << "0.5.10" << "0.5.9" << false << false;
        QTest::newRow("1.2 !< 1.2.1") << "1.2" << "1.2.1" << false << false;
        QTest::newRow("1.2.1 !< 1.2") << "1.2.1" << "1.2" << false << false;
        QTest::newRow("equal") << "2.3.20060" << "2.3.20060" << false << false;
        QTest::newRow("first term decides") << "1.9.9" << "2.0.0" << true << false;
        QTest::newRow("1.2b vs 1.3") << "1.2b" << "1.3" << false << true;
        QTest::newRow("1.3 vs 1.2b") << "1.3" << "1.2b" << false << true;
        QTest::newRow("empty term") << "1..2" << "1.1.2" << false << true;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, older);
        QFETCH(bool, warns);
        QCOMPARE(Updater::compareVersions(a, b), older);
        if (warns) {
            // Terms count from 0: in "1.2b" against "1.3" the first terms are both 1 and the
            // failure is at term 1, as is the empty term of "1..2".
            QCOMPARE(m_warnings.size(), 1);
            QVERIFY(m_warnings.first().startsWith(
                QStringLiteral("version strings not convertible to int: \"%1\" \"%2\" at term 1")
                    .arg(a, b)));
        } else {
            QCOMPARE(m_warnings, QStringList());
        }
    }

    // Both calls go through one manager, made by the first; redirects are
    // followed when no less safe, five at most.
    void getSharesOneManager()
    {
        Updater* updater = Updater::instance();
        QCOMPARE(Updater::instance(), updater);
        // Holds only while nothing in this process has called get() before, so a test that does
        // must come after this one.
        QVERIFY(updater->findChildren<QNetworkAccessManager*>().isEmpty());
        // A closed port on this machine: nothing leaves it.
        QNetworkReply* first = updater->get(QNetworkRequest(QUrl("http://127.0.0.1:1/a")));
        QNetworkReply* second = updater->get(QNetworkRequest(QUrl("http://127.0.0.1:1/b")));
        QCOMPARE(updater->findChildren<QNetworkAccessManager*>().size(), 1);
        QCOMPARE(first->manager(), second->manager());
        QCOMPARE(first->manager()->parent(), updater);
        QCOMPARE(first->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
            int(QNetworkRequest::NoLessSafeRedirectPolicy));
        QCOMPARE(first->request().maximumRedirectsAllowed(), 5);
        // The replies are dropped without waiting for a result; only the settings on the request
        // matter here.
        for (QNetworkReply* reply : { first, second }) {
            reply->abort();
            delete reply;
        }
    }

    // The line must end up as exactly one path segment. Special characters are encoded, so "rev
    // 2?x#y" becomes rev%202%3Fx%23y, and a marker in the line is not filled again: its percent
    // sign becomes %25. Names that are empty, dots or contain a slash give an empty URL.
    void feedUrls_data()
    {
        QTest::addColumn<bool>("staging");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("url");
        const QString host = "http://updates.orvane.invalid";
        QTest::newRow("desktop") << false << "mac" << host + "/updates/mac/appcast.xml";
        QTest::newRow("desktop, staging") << true << "mac" << host + "/staging/mac/appcast.xml";
        QTest::newRow("revision R") << false << "R" << host + "/updates/R/appcast.xml";
        QTest::newRow("revision R, staging") << true << "R" << host + "/staging/R/appcast.xml";
        QTest::newRow("a marker stays text") << false << "%2" << host + "/updates/%252/appcast.xml";
        QTest::newRow("one segment") << false << "rev 2?x#y" << host + "/updates/rev%202%3Fx%23y/appcast.xml";
        QTest::newRow("a/b") << false << "a/b" << "";
        QTest::newRow("..") << false << ".." << "";
        QTest::newRow(".") << false << "." << "";
        QTest::newRow("empty") << false << "" << "";
    }

    void feedUrls()
    {
        QFETCH(bool, staging);
        QFETCH(QString, line);
        QFETCH(QString, url);
        Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::USE_STAGING, staging);
        const QUrl feed = appcastUrl(line);
        // Compared fully encoded, because the default form of toString() would show %20 as a space
        // again.
        QCOMPARE(feed.toString(QUrl::FullyEncoded), url);
        QCOMPARE(m_warnings.size(), url.isEmpty() ? 1 : 0);
    }

    // The template is the setting's; both markers are filled once each time
    // they appear, and a template that is no URL gives none.
    void feedTemplates()
    {
        const Settings::Key key = Settings::SECTION_DESKTOP + Settings::APPCAST_URL;
        Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::USE_STAGING, false);
        // %1 takes the line and %2 the channel, in whatever order they stand, so mac and updates
        // each appear twice in the result.
        Settings::setValue<QString>(key, "https://127.0.0.1:8443/%2/%1/%1.xml?c=%2");
        QCOMPARE(appcastUrl("mac").toString(), QString("https://127.0.0.1:8443/updates/mac/mac.xml?c=updates"));
        // The bracket of the IPv6 host is never closed, so this can't be parsed as a URL.
        Settings::setValue<QString>(key, "http://[::1/%2/%1/appcast.xml");
        QVERIFY(appcastUrl("mac").isEmpty());
        // The count covers both templates, so the valid one above gave no warning.
        QCOMPARE(m_warnings.size(), 1);
        // init() doesn't reset settings, so the default template is put back here.
        Settings::setValue<QString>(key, key.defaultValue().toString());
    }

    // Enclosures resolve like links relative to the feed: a bare name replaces appcast.xml, and
    // ../R/ climbs from /updates/mac/ to /updates/R/.
    void enclosureUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("resolved");
        const QString feed = "http://updates.orvane.invalid/updates/mac/";
        QTest::newRow("bare file name") << "x.dmg" << feed + "x.dmg";
        QTest::newRow("absolute path") << "/files/x.dmg" << "http://updates.orvane.invalid/files/x.dmg";
        QTest::newRow("parent") << "../R/rootfs.img" << "http://updates.orvane.invalid/updates/R/rootfs.img";
        QTest::newRow("absolute URL") << "https://127.0.0.1/x.dmg" << "https://127.0.0.1/x.dmg";
    }

    void enclosureUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, resolved);
        const QUrl feed("http://updates.orvane.invalid/updates/mac/appcast.xml");
        QCOMPARE(appcastEnclosureUrl(feed, url).toString(), resolved);
    }
};

// Null until initTestCase() runs, which is before the handler is first installed.
TestUpdater* TestUpdater::s_self = nullptr;

ORVANE_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
