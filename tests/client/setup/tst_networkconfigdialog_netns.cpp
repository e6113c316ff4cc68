/*
 * Checks the network configuration dialog against real interfaces that are created with ip(8) in
 * the test's own network namespace. The same tool supplies the expected radio texts and interface
 * indexes, so the dialog is compared with an independent source. A choice is followed from the
 * radio click into two INI files, the client's and the desktop source's, which Python reads back,
 * and from there into a started source program. The interfaces and settings made in initTestCase
 * are shared by the tests, while init puts the stored index back to -1 before each one. The veths
 * must exist before a dialog is built, because the tests read its radios right after construction.
 */
#include "BuildPaths.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "NetworkConfigDialog.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

using OrvaneTest::TestNetwork;

namespace {

// Runs ip(8) in this program's own namespace; the test fails on an error.
bool ipCommand(const QStringList& arguments)
{
    // Tests wrap this in QVERIFY, while cleanupTestCase ignores the result so that one failed
    // delete does not stop the others.
    const OrvaneTest::ProcessResult result = OrvaneTest::run("ip", arguments);
    if (result.exitCode != 0)
        qWarning() << "ip" << arguments << "failed:" << result.err;
    return result.exitCode == 0;
}

QJsonArray ipJson(const QStringList& arguments)
{
    // The -j option makes ip print JSON. If the command fails or prints nothing usable, parsing
    // gives a null document and the caller gets an empty array.
    const OrvaneTest::ProcessResult result = OrvaneTest::run("ip", QStringList {"-j"} + arguments);
    return QJsonDocument::fromJson(result.out).array();
}

int interfaceIndex(const QString& name)
{
    // An unknown name leaves the array empty and gives -1, which is also the stored value for
    // "Automatic". Callers that need a real interface therefore check for an index above 0.
    const QJsonArray links = ipJson({"link", "show", "dev", name});
    return links.isEmpty() ? -1 : links.first().toObject().value("ifindex").toInt();
}

QList<QRadioButton*> radios(NetworkConfigDialog& dialog)
{
    // The tests rely on the order of this list: the first radio is "Automatic" and the rest follow
    // the order in which ip lists the addresses.
    return dialog.findChild<QGroupBox*>("interfacesGroup")->findChildren<QRadioButton*>();
}

QStringList checkedTexts(NetworkConfigDialog& dialog)
{
    // Returns a list instead of one text so that "nothing checked" is an ordinary result, which
    // several rows of checkedChoice expect.
    QStringList texts;
    for (QRadioButton* radio : radios(dialog)) {
        if (radio->isChecked())
            texts << radio->text();
    }
    return texts;
}

// The value Python's configparser reads from an INI file, "" when absent.
QString readIni(const QString& path, const QString& section, const QString& key)
{
    // A separate process reads the file, so a value is found only if it has reached the disk.
    // configparser skips a missing file, and the fallback turns a missing section or key into an
    // empty line, which trimmed() reduces to "".
    const OrvaneTest::ProcessResult result = OrvaneTest::run("python3",
        {"-c",
            "import configparser, sys\n"
            "c = configparser.ConfigParser()\n"
            "c.read(sys.argv[1])\n"
            "print(c.get(sys.argv[2], sys.argv[3], fallback=''))\n",
            path, section, key});
    return QString::fromUtf8(result.out).trimmed();
}

}

// The interface choice in a namespace of its own: lo, the test network's
// eth0 and veths made here with one, two and no IPv4 address and one that
// cannot multicast.
class TestNetworkConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        // A veth is made as a pair. The peer ends, such as ovonep, get no address and so add no
        // radio to the expected list.
        QVERIFY(ipCommand({"link", "add", "ovone", "type", "veth", "peer", "name", "ovonep"}));
        QVERIFY(ipCommand({"addr", "add", "10.213.50.1/24", "dev", "ovone"}));
        QVERIFY(ipCommand({"link", "add", "ovtwo", "type", "veth", "peer", "name", "ovtwop"}));
        QVERIFY(ipCommand({"addr", "add", "10.213.51.1/24", "dev", "ovtwo"}));
        // The second address is in a subnet of its own. The dialog must show two radios for ovtwo
        // that share one interface index.
        QVERIFY(ipCommand({"addr", "add", "10.213.52.1/24", "dev", "ovtwo"}));
        QVERIFY(ipCommand({"link", "add", "ovbare", "type", "veth", "peer", "name", "ovbarep"}));
        QVERIFY(ipCommand({"link", "add", "ovnomc", "type", "veth", "peer", "name", "ovnomcp"}));
        // This interface gets an IPv4 address below, so the missing MULTICAST flag is the only
        // thing that keeps it out of the list.
        QVERIFY(ipCommand({"link", "set", "ovnomc", "multicast", "off"}));
        QVERIFY(ipCommand({"addr", "add", "10.213.53.1/24", "dev", "ovnomc"}));
        for (const QString& name : {"ovone", "ovtwo", "ovbare", "ovnomc"})
            QVERIFY(ipCommand({"link", "set", name, "up"}));

        // The organisation and application names match the Orvane/Orvane.conf path under which the
        // tests later read the client's store.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        Settings::init(QSettings::UserScope, QString());
        m_config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // With an empty value the paths built from m_config would start at the file system root,
        // and unwritableStoreIsLogged removes one of those folders recursively.
        QVERIFY(!m_config.isEmpty());
    }

    void cleanupTestCase()
    {
        // Qt Test calls cleanupTestCase even after initTestCase has skipped, and then there are no
        // interfaces to delete.
        if (!m_net.isValid())
            return;
        // Deleting one end of a veth pair removes its peer as well.
        for (const QString& name : {"ovone", "ovtwo", "ovbare", "ovnomc"})
            ipCommand({"link", "delete", name});
    }

    void init()
    {
        // Qt Test calls init before each data row too, so a row does not inherit the index that an
        // earlier one stored.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, -1);
    }

    // "Automatic" first, then one radio per IPv4 address of every interface
    // that can multicast and is no loopback, as ip(8) lists them.
    void listsSuitableAddresses()
    {
        QStringList expected {"Automatic"};
        QList<int> expectedIndexes {-1};
        for (const QJsonValue& value : ipJson({"addr", "show"})) {
            const QJsonObject link = value.toObject();
            const QJsonArray flags = link.value("flags").toArray();
            if (flags.contains("LOOPBACK") || !flags.contains("MULTICAST"))
                continue;
            // One entry is added per IPv4 address, not per interface: ovtwo gives two entries, and
            // an interface with only IPv6 addresses gives none.
            for (const QJsonValue& info : link.value("addr_info").toArray()) {
                if (info.toObject().value("family").toString() != "inet")
                    continue;
                expected << QString("%1 - %2 (%3)")
                                .arg(link.value("ifname").toString(),
                                    link.value("address").toString().toUpper(),
                                    info.toObject().value("local").toString());
                // Appended once per address, so the index of ovtwo occurs twice, in step with its
                // two texts.
                expectedIndexes << link.value("ifindex").toInt();
            }
        }

        NetworkConfigDialog dialog;
        QStringList texts;
        QList<int> indexes;
        for (QRadioButton* radio : radios(dialog)) {
            texts << radio->text();
            indexes << radio->property("index").toInt();
        }
        // Both lists are compared in order, so a radio in the wrong place fails as much as a
        // missing one.
        QCOMPARE(texts, expected);
        QCOMPARE(indexes, expectedIndexes);
        QCOMPARE(dialog.windowTitle(), QString("Orvane Network Configuration"));

        // What ip(8) says of our veths, by name.
        const int two = interfaceIndex("ovtwo");
        // The fixed names and addresses below do not depend on the loop above, so they still catch
        // an expected list that was itself built wrongly.
        QCOMPARE(texts.filter(" (10.213.50.1)").size(), 1);
        QCOMPARE(texts.filter(QRegularExpression("^ovtwo - .* \\(10\\.213\\.5[12]\\.1\\)$")).size(), 2);
        QCOMPARE(indexes.count(two), 2);
        QCOMPARE(texts.filter("ovbare").size(), 0);
        QCOMPARE(texts.filter("ovnomc").size(), 0);
        QCOMPARE(texts.filter("10.213.53.1").size(), 0);
        QCOMPARE(texts.filter("127.0.0.1").size(), 0);
        QCOMPARE(texts.filter("10.213.1.1").size(), 1);
    }

    void checkedChoice_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QStringList>("checked");
        // The expected strings are prefixes of the radio texts, since the hardware address that
        // follows the interface name is not known in advance.
        QTest::newRow("automatic") << QString() << QStringList {"Automatic"};
        QTest::newRow("one address") << "ovone" << QStringList {"ovone"};
        QTest::newRow("no IPv4") << "ovbare" << QStringList();
        QTest::newRow("no multicast") << "ovnomc" << QStringList();
        QTest::newRow("gone") << "ovgone" << QStringList();
    }

    // The stored index checks its radio, or none when nothing shows it.
    void checkedChoice()
    {
        QFETCH(QString, interfaceName);
        QFETCH(QStringList, checked);
        int index = -1;
        // A real index is obtained and its interface deleted before the dialog is built, so the
        // stored number is a plausible one that no interface has any longer.
        if (interfaceName == "ovgone") {
            QVERIFY(ipCommand({"link", "add", "ovgone", "type", "veth", "peer", "name", "ovgonep"}));
            index = interfaceIndex("ovgone");
            QVERIFY(ipCommand({"link", "delete", "ovgone"}));
            QCOMPARE(interfaceIndex("ovgone"), -1);
        } else if (!interfaceName.isEmpty()) {
            index = interfaceIndex(interfaceName);
        }
        // Without this check a failed lookup would store -1 and the row would test "Automatic"
        // instead.
        QVERIFY(interfaceName.isEmpty() || index > 0);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, index);

        NetworkConfigDialog dialog;
        const QStringList found = checkedTexts(dialog);
        // Comparing the sizes first also keeps checked.at(i) in range, because a failed QCOMPARE
        // leaves the function.
        QCOMPARE(found.size(), checked.size());
        for (int i = 0; i < found.size(); ++i)
            QVERIFY2(found.at(i).startsWith(checked.at(i)), qPrintable(found.at(i)));
    }

    // A click stores the index in both stores at once; Cancel undoes
    // nothing. Either radio of the two-address veth stores the same index.
    void clickThenCancelKeepsChoice()
    {
        const int two = interfaceIndex("ovtwo");
        // Round 0 clicks the first ovtwo radio and round 1 the second. Both stores are reset in
        // between, so the second round cannot pass on what the first one wrote.
        for (int which = 0; which < 2; ++which) {
            Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, -1);
            ProgramStoresReset();
            NetworkConfigDialog dialog;
            dialog.show();
            QList<QRadioButton*> twos;
            for (QRadioButton* radio : radios(dialog)) {
                if (radio->text().startsWith("ovtwo - "))
                    twos << radio;
            }
            QCOMPARE(twos.size(), 2);
            twos.at(which)->click();
            QVERIFY(twos.at(which)->isChecked());
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));

            // With an index of 7, for example, both files must hold "7" although the dialog was
            // rejected.
            QCOMPARE(readIni(m_config + "/Orvane/Orvane.conf", "network", "ssdp-interface-index"),
                QString::number(two));
            QCOMPARE(readIni(m_config + "/orvane/Source.conf", "network", "ssdp-interface-index"),
                QString::number(two));
            QCOMPARE(Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX), two);
        }

        // "Automatic" goes into both stores too.
        NetworkConfigDialog dialog;
        // The stores still hold the index of ovtwo from the last round, so reading "-1" shows that
        // the click wrote a value. A key that had merely been removed would read as "".
        radios(dialog).first()->click();
        QCOMPARE(readIni(m_config + "/orvane/Source.conf", "network", "ssdp-interface-index"), QString("-1"));
        QCOMPARE(readIni(m_config + "/Orvane/Orvane.conf", "network", "ssdp-interface-index"), QString("-1"));
    }

    // The desktop source program, started afterwards with the same home,
    // finds the choice in its own store and uses it.
    void sourceProgramReadsChoice()
    {
        const int two = interfaceIndex("ovtwo");
        {
            // The dialog's scope ends before the source program starts, so the program depends on
            // nothing but what the click left on disk.
            NetworkConfigDialog dialog;
            for (QRadioButton* radio : radios(dialog)) {
                if (radio->text().startsWith("ovtwo - ")) {
                    radio->click();
                    break;
                }
            }
        }
        QProcess source;
        // With the channels merged, the expected line is found whether the program prints it to
        // standard output or standard error.
        source.setProcessChannelMode(QProcess::MergedChannels);
        source.start(OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"), QStringList());
        QVERIFY(source.waitForStarted());
        QByteArray output;
        const QByteArray stored = "k:network/ssdp-interface-index: " + QByteArray::number(two);
        // The condition is evaluated repeatedly and each pass appends the newly read output, so a
        // line split over two reads is still matched as a whole.
        QTRY_VERIFY_WITH_TIMEOUT((output += source.readAll()).contains(stored), 120000);
        source.terminate();
        // If the program does not end within 30 seconds of terminate(), it is killed, so the
        // process is not left running into the next test.
        if (!source.waitForFinished(30000)) {
            source.kill();
            source.waitForFinished();
        }
        // What was printed during shutdown is added as well, so the check below covers the whole
        // run.
        output += source.readAll();
        QVERIFY2(!output.contains("network interface index:"), output.constData());
    }

    void unwritableStoreIsLogged_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("warning");
        // The two folders differ only in case: "orvane" holds the desktop source's store and
        // "Orvane" the client's.
        QTest::newRow("desktop source") << "orvane" << "/orvane/Source.conf";
        QTest::newRow("client") << "Orvane" << "NetworkConfigDialog: could not write the client's settings";
    }

    // A plain file where a store's folder goes (root would write through
    // any file mode): the click is logged, not passed over.
    void unwritableStoreIsLogged()
    {
        QFETCH(QString, folder);
        QFETCH(QString, warning);
        const QString path = m_config + "/" + folder;
        // removeRecursively also returns true when the folder does not exist, so the row does not
        // need an earlier test to have created it.
        QVERIFY(QDir(path).removeRecursively());
        QFile blocker(path);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        LogCapture log;
        {
            NetworkConfigDialog dialog;
            // Any radio would do here, since the row is about the failed write and not about the
            // value.
            radios(dialog).last()->click();
        }
        // The warnings are saved and the folder is restored before the verdict, so a row without
        // the expected warning does not leave the blocking file for the next one.
        const QStringList warnings = log.warnings();
        QVERIFY(blocker.remove());
        QVERIFY(QDir().mkpath(path));
        QVERIFY2(!warnings.filter(warning).isEmpty(), qPrintable(warnings.join('\n')));
    }

private:
    // The desktop source's store starts each round without the key.
    void ProgramStoresReset() { QFile::remove(m_config + "/orvane/Source.conf"); }

    TestNetwork m_net;
    QString m_config;
};

ORVANE_GUI_TEST_MAIN(TestNetworkConfigDialog)
#include "tst_networkconfigdialog_netns.moc"
