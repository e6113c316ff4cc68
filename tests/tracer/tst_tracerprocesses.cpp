/*
 * Runs real tracer processes on hosts of a test network and judges them from outside, by the
 * broadcasts heard here, by their error output and by the log files under their homes. HostProgram
 * starts a process in a home directory, gathers what it prints and ends it on leaving scope. Both
 * sources fill up only while the event loop runs, so the tests poll with QTRY macros before they
 * make immediate checks. The tests share the network object, and each starts its own hearer before
 * its programs so that early broadcasts are not missed.
 */
#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"
#include "BroadcastHearer.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopedPointer>

using OrvaneTest::BroadcastHearer;
using OrvaneTest::TestNetwork;
using OrvaneTest::tracerAnnouncers;

namespace {

// A program on a host of the test network, in a home given or of its own;
// its error output (where Qt's debug lines go) collected as it comes.
class HostProgram
{
public:
    HostProgram(const TestNetwork& net, const QString& host, const QString& program,
        const QString& home = QString())
        : m_address(net.address(host, 0))
    {
        // An empty home selects the temporary directory owned by this object; a given one stays
        // the caller's and must outlive the process.
        const QString root = home.isEmpty() ? m_ownHome.path() : home;
        for (const char* folder : { "config", "data", "cache", "tmp" })
            QDir(root).mkpath(folder);
        m_home = root;
        m_process.reset(net.start(host, "/usr/bin/env",
            { "HOME=" + root, "XDG_CONFIG_HOME=" + root + "/config",
                "XDG_DATA_HOME=" + root + "/data", "XDG_CACHE_HOME=" + root + "/cache",
                "TMPDIR=" + root + "/tmp", "QT_QPA_PLATFORM=offscreen", program }));
        // The lambda holds this object's address, so the object has to stay in place while the
        // process lives.
        QObject::connect(m_process.data(), &QProcess::readyReadStandardError,
            [this] { m_errors += m_process->readAllStandardError(); });
    }
    ~HostProgram()
    {
        // The process is ended in the destructor body because waitForFinished can still emit
        // readyReadStandardError, and the lambda then appends to m_errors, which is destroyed
        // before m_process. The waits can block for up to 20 seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    bool isRunning() const { return m_process->state() == QProcess::Running; }
    // Searches everything collected so far, so a negative answer covers only output that has
    // already arrived.
    bool said(const QByteArray& text) const { return m_errors.contains(text); }
    QString address() const { return m_address; }
    QString home() const { return m_home; }
    QByteArray errors() const { return m_errors.right(3000); }

private:
    // Declared before m_process so that the directory is removed only after the process object is
    // gone.
    QTemporaryDir m_ownHome;
    QString m_home;
    QString m_address;
    QScopedPointer<QProcess> m_process;
    QByteArray m_errors;
};

const QString TRACER = OrvaneTest::buildPath("ORVANE_TRACER_PROGRAM");

// The content of every tracer log file under a home.
QByteArray logFiles(const QString& home)
{
    // Files that cannot be opened are skipped, and no match gives an empty array, so callers can
    // poll before a log exists.
    QByteArray all;
    QDirIterator files(home, { "Orvane_*.log" }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

}

// The Tracer program on hosts h2 and h3 of a test network; this program on
// h1 hears their broadcasts.
class TestTracerProcesses : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void laterTracerQuits();
    void closeStartsLeaveOne();
    void sharedSettingsBothAnnounce();
    void desktopSourceLogsToTracer();

private:
    TestNetwork m_net;
};

void TestTracerProcesses::initTestCase()
{
    // A skip in initTestCase makes Qt Test skip the test functions too.
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
}

void TestTracerProcesses::laterTracerQuits()
{
    BroadcastHearer hearer;
    HostProgram first(m_net, "h2", TRACER);
    QTRY_VERIFY_WITH_TIMEOUT(tracerAnnouncers(hearer).contains(first.address()), 20000);
    // If the first announcement came at 2500 on the hearer's clock, this waits 3500 ms more; past
    // 6000 it does not wait.
    QTRY_VERIFY_WITH_TIMEOUT(hearer.elapsed() >= 6000, 7000);

    HostProgram second(m_net, "h3", TRACER);
    QTRY_VERIFY_WITH_TIMEOUT(second.said("have heard from another!"), 20000);
    QVERIFY2(second.said("\"tracer\"") && second.said(first.address().toUtf8()),
        second.errors().constData());
    QVERIFY(!second.said("starting broadcast"));
    // Comparing the whole list also fails if the second host's address was heard.
    QCOMPARE(tracerAnnouncers(hearer), QStringList { first.address() });
    QVERIFY(first.isRunning());
    QVERIFY2(!first.said("Duplicate"), first.errors().constData());
}

void TestTracerProcesses::closeStartsLeaveOne()
{
    BroadcastHearer hearer;
    HostProgram first(m_net, "h2", TRACER);
    // A second apart from the first one's query on, however long the
    // program took to load.
    QTRY_VERIFY_WITH_TIMEOUT(hearer.count("query", first.address()) >= 1, 20000);
    const qint64 askedAt = hearer.elapsed();
    // With a query noted at 3200, the second program starts once the clock reaches 4200.
    QTRY_VERIFY_WITH_TIMEOUT(hearer.elapsed() >= askedAt + 1000, 2000);
    HostProgram second(m_net, "h3", TRACER);
    // Either outcome counts as decided, since the test does not fix which program wins.
    const auto ended = [](const HostProgram& tracer) {
        return tracer.said("starting broadcast") || tracer.said("have heard from another!");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(first) && ended(second), 25000);
    // Long enough for a second announcer to show.
    const qint64 endedAt = hearer.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(hearer.elapsed() >= endedAt + 2000, 3000);
    const QStringList announcers = tracerAnnouncers(hearer);
    QCOMPARE(announcers.size(), 1);
    // The size check above returns on failure, so first() has an element here. If the announcer is
    // the first program, the quitter is the second, and the other way round.
    const HostProgram& quitter = announcers.first() == first.address() ? second : first;
    QVERIFY2(quitter.said("have heard from another!"), quitter.errors().constData());
}

void TestTracerProcesses::sharedSettingsBothAnnounce()
{
    // Declared before both programs, so it is deleted only after their destructors have ended
    // them.
    QTemporaryDir home;
    BroadcastHearer hearer;
    HostProgram first(m_net, "h2", TRACER, home.path());
    // The first writes the shared id before the second reads it.
    QTRY_VERIFY_WITH_TIMEOUT(tracerAnnouncers(hearer).contains(first.address()), 20000);
    HostProgram second(m_net, "h3", TRACER, home.path());
    QTRY_VERIFY_WITH_TIMEOUT(tracerAnnouncers(hearer).contains(second.address()), 20000);
    QVERIFY(first.isRunning() && second.isRunning());
    QVERIFY(!first.said("have heard from another!") && !second.said("have heard from another!"));
}

void TestTracerProcesses::desktopSourceLogsToTracer()
{
    BroadcastHearer hearer;
    HostProgram tracer(m_net, "h2", TRACER);
    QTRY_VERIFY_WITH_TIMEOUT(tracerAnnouncers(hearer).contains(tracer.address()), 20000);
    HostProgram source(m_net, "h3", OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"));
    const QByteArray line = source.address().toUtf8() + "/<";
    // Each poll reads the logs again from the start, so a line caught half written is found on a
    // later pass.
    QTRY_VERIFY_WITH_TIMEOUT(logFiles(tracer.home()).contains(line), 60000);
    QVERIFY(source.isRunning());
}

ORVANE_TEST_MAIN(TestTracerProcesses)
#include "tst_tracerprocesses.moc"
