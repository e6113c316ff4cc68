/*
 * Tests the settings store through its typed read and write calls: defaults, key names, change
 * notifications, the listing and what reaches the file. The store is shared by the whole process,
 * and initWithIni() or init() puts it on another file. Qt Test runs the slots in the order of
 * their declaration, which the first test relies on to find no store yet. Tests that need a store
 * give it a file name of their own, so none reads values left by another.
 */
#include "TestMain.h"

#include "Settings.h"

#include <QSignalSpy>
#include <atomic>
#include <thread>
#include <vector>

using namespace Settings;

// String-based connections need real slots, so this class keeps what arrives: onChanged() stores
// each new value and onBare() only counts.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QVariantList values;
    int bare = 0;
public slots:
    void onChanged(QVariant v) { values.append(v); }
    void onBare() { ++bare; }
};

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsBeforeInitGiveDefaults();
    void keysJoinAndCompare();
    void neverWrittenReadsDefaultOrTypeDefault();
    void notificationsFollowFullName();
    void listingOfEmptyStore();
    void iniRoundTripKeepsTypes();
    void iniIsReadableByPython();
    void nativeStoreLivesUnderXdgConfig();
    void variantTraitUnwrapsOneLevel();
    void concurrentReadsAndWrites();

private:
    QTemporaryDir m_dir;
};

void TestSettings::init()
{
    QVERIFY(m_dir.isValid());
}

void TestSettings::readsBeforeInitGiveDefaults()
{
    // Runs first: there is no store yet.
    QCOMPARE(getValue<int>(SECTION_NETWORK + RPC_TIMEOUT), 2000);
    // Without a store a write warns and is dropped, so the next read still gives the key's default
    // of 2000.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no settings store"));
    setValue<int>(SECTION_NETWORK + RPC_TIMEOUT, 5);
    QCOMPARE(getValue<int>(SECTION_NETWORK + RPC_TIMEOUT), 2000);
}

void TestSettings::keysJoinAndCompare()
{
    const Key joined = SECTION_NETWORK + RPC_TIMEOUT;
    QCOMPARE(joined.name(), QString("network/rpc-timeout"));
    QCOMPARE(joined.defaultValue(), QVariant(2000));
    // Keys are equal by name alone, with the defaults ignored and the case of letters respected.
    QVERIFY(Key("a", 1) == Key("a", 2));
    QVERIFY(Key("a", 1) != Key("A", 1));
    QVERIFY((SECTION_RECEIVE + RECEIVE_BUFFER_LOWPERC) != (SECTION_OUTPUT + OUTPUT_BUFFER_LOWPERC));
}

void TestSettings::neverWrittenReadsDefaultOrTypeDefault()
{
    initWithIni(m_dir.filePath("defaults.ini"));
    QCOMPARE(getValue<QString>(SECTION_GENERAL + APPLICATION_ID), QString());
    QCOMPARE(getValue<int>(SECTION_GENERAL + ROOM_NAME), 0);
    QCOMPARE(getValue<bool>(SECTION_GENERAL + ROOM_NAME), false);
    QCOMPARE(getValue<int>(SECTION_NETWORK + SSDP_IFACE_INDEX), -1);
    QCOMPARE(getValue<int>(SECTION_DESKTOP + AUTO_UPDATE_CHECK), -1);
    // The key's default is the int 0, which is no QPoint, so the type's own default is read.
    QCOMPARE(getValue<QPoint>(SECTION_DESKTOP + WINDOW_POSITION), QPoint(0, 0));
    QVERIFY(getValue<QRect>(SECTION_DESKTOP + SIDEBAR_STATE).isNull());
    QVERIFY(getValue<QRect>(SECTION_DESKTOP + WINDOW_GEOMETRY).isNull());
    QVERIFY(getValue<QDateTime>(SECTION_DESKTOP + LAST_UPDATE_CHECK).isNull());
    // A text that is no number reads as the type's default.
    setValue<QString>(Key("t/text"), "not a number");
    // The key's default of 9 is for values never written; one that is stored but cannot be
    // converted gives 0.
    QCOMPARE(getValue<int>(Key("t/text", 9)), 0);
    setValue<QString>(Key("t/digits"), "42");
    QCOMPARE(getValue<int>(Key("t/digits")), 42);
}

void TestSettings::notificationsFollowFullName()
{
    initWithIni(m_dir.filePath("notify.ini"));
    Receiver full, bare, never;
    connectSettingChanged(SECTION_DESKTOP + SHOW_TICKER, &full, SLOT(onChanged(QVariant)));
    // Subscribed without the section, so the name is "show-ticker" and a change of
    // "desktop/show-ticker" must not match it.
    connectSettingChanged(SHOW_TICKER, &bare, SLOT(onBare()));
    connectSettingChanged(SECTION_DESKTOP + ENABLE_DLNA, &never, SLOT(onChanged(QVariant)));

    setValue<bool>(SECTION_DESKTOP + SHOW_TICKER, true);
    setValue<bool>(SECTION_DESKTOP + SHOW_TICKER, true); // unchanged still fires
    QCOMPARE(full.values, (QVariantList {true, true}));
    QCOMPARE(bare.bare, 0);
    QVERIFY(never.values.isEmpty());

    // Subscriptions survive re-initialisation.
    initWithIni(m_dir.filePath("notify2.ini"));
    setValue<bool>(SECTION_DESKTOP + SHOW_TICKER, false);
    // The receiver now holds three values, two from writes to the first file and one from the
    // second.
    QCOMPARE(full.values.size(), 3);
}

void TestSettings::listingOfEmptyStore()
{
    const QString file = m_dir.filePath("empty.ini");
    initWithIni(file);
    QCOMPARE(settingsPath(), file);
    QCOMPARE(dumpStorageInfo(), QString("settings:\n\nfilename:%1\nwritable:1\n").arg(file));
    setValue<int>(SECTION_NETWORK + RPC_TIMEOUT, 7);
    // A key with this prefix is stored but left out of the listing, which shows only the timeout
    // below.
    setValue<int>(Key("com/apple/hidden"), 1);
    QCOMPARE(dumpStorageInfo(),
             QString("settings:\n\nfilename:%1\nwritable:1\nk:network/rpc-timeout: 7\n").arg(file));
}

void TestSettings::iniRoundTripKeepsTypes()
{
    const QString file = m_dir.filePath("roundtrip.ini");
    initWithIni(file);
    const QDateTime stamp(QDate(2026, 12, 13), QTime(10, 11, 12));
    setValue<int>(SECTION_NETWORK + RPC_TIMEOUT, 3500);
    setValue<bool>(SECTION_DESKTOP + ENABLE_DLNA, false);
    setValue<double>(SECTION_DESKTOP + STARTUP_VOLUME, 0.25);
    setValue<QString>(SECTION_GENERAL + ROOM_NAME, "Kitchen");
    setValue<QRect>(SECTION_DESKTOP + WINDOW_GEOMETRY, QRect(1, 2, 300, 400));
    setValue<QPoint>(SECTION_DESKTOP + WINDOW_POSITION, QPoint(5, 6));
    setValue<QDateTime>(SECTION_DESKTOP + LAST_UPDATE_CHECK, stamp);
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    setValue<QByteArray>(SECTION_DESKTOP + SAVED_UPDATES, QByteArray("\x00\x01zz", 4));

    // A new store on the same file reads what the old one wrote, typed.
    initWithIni(file);
    // An INI file holds text, so the type check shows that the int itself was restored. getValue()
    // would hide the difference by converting to the type asked for.
    const QVariant timeout = valueForKey(SECTION_NETWORK + RPC_TIMEOUT);
    QCOMPARE(timeout.userType(), int(QMetaType::Int));
    QCOMPARE(timeout.toInt(), 3500);
    const QVariant dlna = valueForKey(SECTION_DESKTOP + ENABLE_DLNA);
    QCOMPARE(dlna.userType(), int(QMetaType::Bool));
    QCOMPARE(dlna.toBool(), false);
    QCOMPARE(valueForKey(SECTION_DESKTOP + STARTUP_VOLUME).userType(), int(QMetaType::Double));
    QCOMPARE(getValue<double>(SECTION_DESKTOP + STARTUP_VOLUME), 0.25);
    QCOMPARE(getValue<bool>(SECTION_DESKTOP + ENABLE_DLNA), false);
    QCOMPARE(getValue<QString>(SECTION_GENERAL + ROOM_NAME), QString("Kitchen"));
    QCOMPARE(getValue<QRect>(SECTION_DESKTOP + WINDOW_GEOMETRY), QRect(1, 2, 300, 400));
    QCOMPARE(getValue<QPoint>(SECTION_DESKTOP + WINDOW_POSITION), QPoint(5, 6));
    QCOMPARE(getValue<QDateTime>(SECTION_DESKTOP + LAST_UPDATE_CHECK), stamp);
    QCOMPARE(getValue<QByteArray>(SECTION_DESKTOP + SAVED_UPDATES), QByteArray("\x00\x01zz", 4));
}

void TestSettings::iniIsReadableByPython()
{
    const QString file = m_dir.filePath("python.ini");
    initWithIni(file);
    setValue<int>(SECTION_NETWORK + RPC_TIMEOUT, 1234);
    setValue<bool>(SECTION_DESKTOP + SHOW_TICKER, true);
    setValue<QString>(SECTION_GENERAL + ROOM_NAME, "Living room");
    const QByteArray script = "import configparser, sys\n"
                              "c = configparser.ConfigParser(interpolation=None)\n"
                              "c.read(sys.argv[1])\n"
                              "print(c['network'].getint('rpc-timeout'))\n"
                              "print(c['desktop'].getboolean('show-ticker'))\n"
                              "print(c['app-general']['room'])\n";
    // Nothing here flushes or closes the store, so each write must have reached the file by the
    // time Python opens it.
    const OrvaneTest::ProcessResult result
        = OrvaneTest::run("python3", {"-c", QString::fromUtf8(script), file});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("1234\nTrue\nLiving room\n"));
}

void TestSettings::nativeStoreLivesUnderXdgConfig()
{
    QCoreApplication::setOrganizationName("orvane.net");
    QCoreApplication::setApplicationName("SettingsTest");
    // Qualified because the test's own init() slot would otherwise be found first.
    Settings::init(QSettings::UserScope, QString());
    setValue<int>(SECTION_NETWORK + RPC_TIMEOUT, 10);
    const QString expected
        = qEnvironmentVariable("XDG_CONFIG_HOME") + "/orvane.net/SettingsTest.conf";
    QCOMPARE(settingsPath(), expected);
    QVERIFY(QFile::exists(expected));
}

void TestSettings::variantTraitUnwrapsOneLevel()
{
    const QVariant inner(5);
    const QVariant wrapped = QVariant::fromValue(inner);
    QCOMPARE(SerializationVariantTrait<QVariant>::fromVariant(wrapped), inner);
    // A value that is not wrapped comes back as it is.
    QCOMPARE(SerializationVariantTrait<QVariant>::fromVariant(inner), inner);
}

void TestSettings::concurrentReadsAndWrites()
{
    initWithIni(m_dir.filePath("threads.ini"));
    std::atomic<int> mismatches {0};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 8; ++worker) {
        // Each thread writes a key of its own, so a read that differs from the value just written
        // can only come from interference between threads.
        threads.emplace_back([worker, &mismatches] {
            const Key key(QString("threads/worker-%1").arg(worker), -1);
            for (int i = 0; i < 200; ++i) {
                setValue<int>(key, i);
                // Counted and compared after the join, since a failing QCOMPARE here would only
                // return from the lambda.
                if (getValue<int>(key) != i)
                    ++mismatches;
                getValue<int>(SECTION_NETWORK + RPC_TIMEOUT);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
    // The last round writes 199, and these keys carry no default, so a lost value would read as 0.
    for (int worker = 0; worker < 8; ++worker)
        QCOMPARE(getValue<int>(Key(QString("threads/worker-%1").arg(worker))), 199);
}

ORVANE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
