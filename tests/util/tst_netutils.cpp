/*
 * Checks the network helpers against interfaces that a shell script sets up in a separate network
 * namespace, so that the computer's real ones play no part. initTestCase() starts the script and
 * enters the namespace; cleanupTestCase() goes back and has it removed. The tests share the state
 * of the links and need their order: v0 and v1 begin down, veth() brings them up for the address
 * tests, and linkDownIsSkipped() takes v1 down at the end.
 */
#include "TestMain.h"

#include "NetworkUtils.h"

#include <QNetworkInterface>
#include <QRegularExpression>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

// Runs inside a network namespace of its own (see netns_fixture.sh): the
// main thread enters it, so the interfaces seen are only the test's.
class TestNetUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void excludedNamesGiveNoValidInterface_data();
    void excludedNamesGiveNoValidInterface();
    void unknownIndex();
    void veth();
    void localAddress_data();
    void localAddress();
    void hardwareAddress();
    void thisComputersAddresses_data();
    void thisComputersAddresses();
    void linkDownIsSkipped();

private:
    void ip(const QStringList& arguments);
    int indexOf(const QString& name);

    QString m_ns;
    QProcess* m_fixture = nullptr;
    // The namespace the process started in, kept open as the way back; -1 until it is opened.
    int m_home = -1;
    // Set only after setns() has succeeded, so that the cleanup doesn't try to leave a namespace
    // it never entered.
    bool m_entered = false;
};

void TestNetUtils::initTestCase()
{
    // A skip here skips every test of the class.
    if (geteuid() != 0)
        QSKIP("network namespaces need root");
    // The process id keeps runs at the same time from sharing a namespace.
    m_ns = QStringLiteral("orvane-ifs-%1").arg(QCoreApplication::applicationPid());
    QByteArray line;
    m_fixture = new QProcess;
    m_fixture->start(QStringLiteral("/bin/sh"),
        { OrvaneTest::testsPath(QStringLiteral("util/netns_fixture.sh")), m_ns });
    QVERIFY(m_fixture->waitForStarted());
    // Waits for a whole line, as output may arrive in pieces. The loop also ends after 15 seconds
    // without data or when the script exits, and the comparison with "ready" then fails.
    while (!m_fixture->canReadLine() && m_fixture->waitForReadyRead(15000)) { }
    line = m_fixture->readLine().trimmed();
    QCOMPARE(line, QByteArray("ready"));

    // Has to be opened before setns(): afterwards the same path leads to the new namespace.
    m_home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    QVERIFY(m_home >= 0);
    const int target
        = open(QByteArray("/run/netns/" + m_ns.toLatin1()).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(target >= 0);
    // Moves only the calling thread. Threads it starts later inherit the namespace, those already
    // running stay where they are.
    const int rc = setns(target, CLONE_NEWNET);
    // The thread stays in the namespace without the descriptor. It is closed before rc is checked,
    // so a failure doesn't leave it open.
    close(target);
    QCOMPARE(rc, 0);
    m_entered = true;
    QVERIFY(QNetworkInterface::interfaceFromName(QStringLiteral("vmnet1")).isValid());
}

void TestNetUtils::cleanupTestCase()
{
    if (m_entered)
        QCOMPARE(setns(m_home, CLONE_NEWNET), 0);
    if (m_home >= 0)
        close(m_home);
    if (m_fixture) {
        // Closing its input makes the fixture delete the namespace.
        m_fixture->closeWriteChannel();
        if (!m_fixture->waitForFinished(15000))
            m_fixture->kill();
        delete m_fixture;
        m_fixture = nullptr;
        const auto list = OrvaneTest::run(
            QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("list") });
        QVERIFY(!list.out.contains(m_ns.toLatin1()));
    }
}

// Runs the ip tool on the test's namespace by name. A failed check returns from this helper only:
// the test is marked as failed, but its caller goes on.
void TestNetUtils::ip(const QStringList& arguments)
{
    const auto r = OrvaneTest::run(QStringLiteral("ip"), QStringList { "-n", m_ns } + arguments);
    QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
}

// Gives 0 for a name that doesn't exist, which is why callers can check for an index above 0.
int TestNetUtils::indexOf(const QString& name)
{
    return QNetworkInterface::interfaceFromName(name).index();
}

void TestNetUtils::excludedNamesGiveNoValidInterface_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("all") << QString();
    QTest::newRow("vmnet1") << "vmnet1";
    QTest::newRow("vnic0") << "vnic0";
    QTest::newRow("loopback") << "lo";
    // Holds only because this test runs before veth() brings v0 up.
    QTest::newRow("down") << "v0";
}

void TestNetUtils::excludedNamesGiveNoValidInterface()
{
    // Up, running, multicast-capable and addressed, yet named like virtual
    // machine adapters: no valid interface.
    QFETCH(QString, name);
    // -1 asks about all interfaces together, a positive index about a single one.
    const int index = name.isEmpty() ? -1 : indexOf(name);
    QVERIFY(name.isEmpty() || index > 0);
    QTest::ignoreMessage(QtWarningMsg, "No valid network devices");
    QVERIFY(!isThereAValidInterface(index));
}

void TestNetUtils::unknownIndex()
{
    // Each expected message must really appear, or Qt fails the test. An unknown index gives both
    // of these, not the message about no valid devices.
    QTest::ignoreMessage(QtWarningMsg, "interface index: 9999 not found");
    QTest::ignoreMessage(QtWarningMsg, "There are 0 valid NICs, return false");
    QVERIFY(!isThereAValidInterface(9999));
}

void TestNetUtils::veth()
{
    ip({ "link", "set", "v0", "up" });
    ip({ "link", "set", "v1", "up" });
    // A veth pair reports carrier a moment after both ends are up.
    for (const char* name : { "v0", "v1" }) {
        QTRY_VERIFY_WITH_TIMEOUT(
            QNetworkInterface::interfaceFromName(name).flags().testFlag(QNetworkInterface::IsRunning),
            5000);
    }
    QVERIFY(isThereAValidInterface(-1));
    QVERIFY(isThereAValidInterface(indexOf("v0")));
    QVERIFY(isThereAValidInterface(indexOf("v1")));
    QTest::ignoreMessage(QtWarningMsg, "No valid network devices");
    // vnic0 is refused even now that two valid interfaces exist: an index is judged by itself.
    QVERIFY(!isThereAValidInterface(indexOf("vnic0")));
}

void TestNetUtils::localAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    QTest::newRow("v0") << "10.213.1.77"
                        << "10.213.1.1";
    QTest::newRow("v1") << "10.213.2.200"
                        << "10.213.2.1";
    // The names that isThereAValidInterface() leaves out still count here.
    QTest::newRow("vmnet1 is up") << "10.213.3.9"
                                  << "10.213.3.1";
    QTest::newRow("v6") << "fd00:213:1::77"
                        << "fd00:213:1::1";
    QTest::newRow("w0 down") << "10.213.4.5" << QString();
    QTest::newRow("no subnet") << "10.213.9.9" << QString();
    QTest::newRow("v6 no subnet") << "fd00:213:9::1" << QString();
    // An IPv4 address in IPv6 form is not matched with the IPv4 subnets, although
    // isAddressOfThisComputer() does accept that form.
    QTest::newRow("mapped v4 is v6") << "::ffff:10.213.1.77" << QString();
}

void TestNetUtils::localAddress()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    const QHostAddress local = localAddressForHost(QHostAddress(host));
    if (expected.isEmpty())
        QVERIFY(local.isNull());
    else
        QCOMPARE(local, QHostAddress(expected));
}

void TestNetUtils::hardwareAddress()
{
    // The IPv4 and the IPv6 address of one interface must lead to the same hardware address. Lower
    // case makes the comparison independent of how the digits are written.
    QCOMPARE(hardwareAddressForLocal(QHostAddress("10.213.1.1")).toLower(),
        QStringLiteral("02:13:00:00:00:01"));
    QCOMPARE(hardwareAddressForLocal(QHostAddress("fd00:213:1::1")).toLower(),
        QStringLiteral("02:13:00:00:00:01"));
    QCOMPARE(hardwareAddressForLocal(QHostAddress()), QStringLiteral("<invalid>"));
    // One address that no interface has and one in the subnet of w0, which is down. The dots are
    // escaped below so that the expression matches them literally.
    for (const char* address : { "10.213.9.9", "10.213.4.1" }) {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^unable to determine hardware "
                                              "address for: QHostAddress\\(\"%1\"\\)$")
                                   .arg(QRegularExpression::escape(address))));
        QCOMPARE(hardwareAddressForLocal(QHostAddress(address)), QStringLiteral("<invalid>"));
    }
}

void TestNetUtils::thisComputersAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("own");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("any of 127/8") << "127.9.9.9" << true;
    QTest::newRow("v6 loopback") << "::1" << true;
    QTest::newRow("loopback in v6 form") << "::ffff:127.0.0.1" << true;
    QTest::newRow("an interface's") << "10.213.3.1" << true;
    QTest::newRow("an interface's in v6 form") << "::ffff:10.213.5.1" << true;
    QTest::newRow("v6 of an interface") << "fd00:213:1::1" << true;
    // In the subnet of v0 but not its address: sharing a subnet is not enough to count as this
    // computer.
    QTest::newRow("a neighbour") << "10.213.1.77" << false;
    QTest::newRow("a neighbour in v6 form") << "::ffff:10.213.3.2" << false;
    QTest::newRow("v6 neighbour") << "fd00:213:1::77" << false;
    QTest::newRow("any") << "0.0.0.0" << false;
    QTest::newRow("null") << QString() << false;
}

void TestNetUtils::thisComputersAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, own);
    QCOMPARE(isAddressOfThisComputer(QHostAddress(address)), own);
}

void TestNetUtils::linkDownIsSkipped()
{
    // Without its peer v0 has no carrier, and Qt reports it neither up nor
    // running: its addresses no longer face anyone.
    ip({ "link", "set", "v1", "down" });
    // The peer's carrier goes a moment after the link is taken down.
    QTRY_VERIFY_WITH_TIMEOUT(!QNetworkInterface::interfaceFromName("v0").flags().testFlag(
                                 QNetworkInterface::IsRunning),
                             5000);
    QVERIFY(localAddressForHost(QHostAddress("10.213.1.77")).isNull());
    QTest::ignoreMessage(QtWarningMsg, "No valid network devices");
    QVERIFY(!isThereAValidInterface(indexOf("v0")));
    QTest::ignoreMessage(QtWarningMsg, "No valid network devices");
    // With v0 and v1 both without a link, only excluded names and loopback are left, so the
    // question about all interfaces fails too.
    QVERIFY(!isThereAValidInterface(-1));
    QTest::ignoreMessage(
        QtWarningMsg, "unable to determine hardware address for: QHostAddress(\"10.213.1.1\")");
    QCOMPARE(hardwareAddressForLocal(QHostAddress("10.213.1.1")), QStringLiteral("<invalid>"));
}

ORVANE_TEST_MAIN(TestNetUtils)
#include "tst_netutils.moc"
