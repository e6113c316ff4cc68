/*
 * Pins the full names and defaults of the settings keys. keyTable_data() joins each section with
 * its key, reads name and default from the result and puts them in a row beside the literals
 * expected; keyTable() then compares one row at a time. Stored values are found by these names and
 * unwritten ones read as these defaults, so a change to either shows up here as a failed row. The
 * last test checks that the section keys used for joining carry no default of their own.
 */
#include "TestMain.h"

#include "Settings.h"

#include <QRect>

using namespace Settings;

// Every key of the table: its full name when joined with its section and
// the default it reads as on a new installation.
class TestSettingsKeys : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with keyTable() by the _data suffix: it runs once, and keyTable() runs
    // for each row it adds.
    void keyTable_data();
    void keyTable();
    void sectionsHaveNoDefault();
};

void TestSettingsKeys::keyTable_data()
{
    QTest::addColumn<QString>("name");
    // QVariant columns let rows of bool, int, qint64, double, text and rectangle share one table
    // and keep their own types.
    QTest::addColumn<QVariant>("actualDefault");
    QTest::addColumn<QString>("expectedName");
    // An invalid variant in this column means that the key must have no default at all.
    QTest::addColumn<QVariant>("expectedDefault");

    struct Row
    {
        const Key& section;
        const Key& key;
        // Serves both as the row's label and as the expected full name.
        const char* name;
        // Its type matters as much as its value, because keyTable() compares type names too: 1000
        // and qint64(1000) are different defaults.
        QVariant value;
    };
    // Default-constructed and so invalid, which is how a key without a default looks.
    const QVariant none;
    // A new key needs a line here. The strings are written out in full and not built from the
    // keys, so that a renamed section or key is noticed; values saved under an old name are no
    // longer found under a new one. The casts to qint64 are needed because a bare 1048576 would be
    // an int. The int 0 for "desktop/pos" is the key's default even though the setting is read as
    // a point.
    const Row rows[] = {
        {SECTION_DEBUG, VERBOSE, "debug/verbose", false},
        {SECTION_DEBUG, BROADCAST_VERBOSE, "debug/broadcast-verbose", false},
        {SECTION_DEBUG, GSTREAMER_VERBOSE, "debug/gstreamer-verbose", false},
        {SECTION_DEBUG, RPC_VERBOSE, "debug/rpc-verbose", false},
        {SECTION_DEBUG, LOG, "debug/log", false},
        {SECTION_DEBUG, GSTREAMER_LOG_LEVEL, "debug/gstreamer-log-level", 3},
        {SECTION_DEBUG, GSTREAMER_LOGGING, "debug/gstreamer-log", false},
        {SECTION_DEBUG, GSTREAMER_LOG_MESSAGES, "debug/gstreamer-msg", QString("query*")},
        {SECTION_DEVICES, LINUX_OOM_ADJUST, "devices/oom-adjust", 400},
        {SECTION_DEVICES, AUDIO_OUTPUT, "devices/audio-output", QString("default")},
        {SECTION_DEVICES, SPDIF_OUTPUT, "devices/spdif-output", QString("hw:0,2")},
        {SECTION_DEVICES, AUDIO_INPUT, "devices/audio-input", QString("hw:0,1")},
        {SECTION_DEVICES, INPUT_A_PASSTHROUGH, "devices/input-A-passthrough",
         QString("Input Mixer AIN1")},
        {SECTION_DEVICES, INPUT_B_PASSTHROUGH, "devices/input-B-passthrough",
         QString("Input Mixer AIN2")},
        {SECTION_DEVICES, GPIO_DIR, "devices/gpio", QString("/sys/class/gpio")},
        {SECTION_DEVICES, GPIO_POLL_INTERVAL, "devices/gpio-poll", 1000},
        {SECTION_DEVICES, HEADPHONE_GPIO, "devices/gpio-headphone", 162},
        {SECTION_DEVICES, AUX2_GPIO, "devices/gpio-aux2", 163},
        {SECTION_DEVICES, POWER_LED_GPIO, "devices/gpio-power-led", 146},
        {SECTION_DEVICES, POWER_AMP_ENABLE, "devices/gpio-poweramp-enable", 153},
        {SECTION_DEVICES, HEADPHONE_AMP_ENABLE, "devices/gpio-hp-enable", 152},
        {SECTION_DEVICES, LINE_OUT_MUTE, "devices/gpio-mute-lineout", 151},
        {SECTION_DEVICES, EOP_RESET_GPIO, "devices/gpio-eop-reset", 145},
        {SECTION_AUDIO, PLAYER, "audio/player", none},
        {SECTION_AUDIO, MIXER_TRACK, "audio/mixer-track", QString("Digital")},
        {SECTION_AUDIO, HEADPHONE_MIXER_TRACK, "audio/headphone-mixer-track", QString("Headphone")},
        {SECTION_AUDIO, USE_PLAYBIN, "audio/use-playbin", false},
        {SECTION_AUDIO, DIGITAL_OUTPUT, "audio/digital-out", false},
        {SECTION_AUDIO, FIXED_LEVEL_OUTPUT, "audio/fixed-level-out", false},
        {SECTION_AUDIO, CLEAR_ON_FINISH, "audio/clear-on-finish", true},
        {SECTION_RECEIVE, RECEIVE_BUFFER_LOWPERC, "receive/low-percent", 5},
        {SECTION_RECEIVE, RECEIVE_BUFFER_HIGHPERC, "receive/high-percent", 25},
        {SECTION_RECEIVE, RECEIVE_USE_BUFFER, "receive/use-buffering", true},
        {SECTION_RECEIVE, RECEIVE_MAX_BUFFER_SIZE, "receive/max-buffer-size", 250000},
        {SECTION_OUTPUT, OUTPUT_BUFFER_LOWPERC, "output/low-percent", 1},
        {SECTION_OUTPUT, OUTPUT_BUFFER_HIGHPERC, "output/high-percent", 90},
        {SECTION_OUTPUT, OUTPUT_USE_BUFFER, "output/use-buffering", false},
        {SECTION_OUTPUT, OUTPUT_MAX_BUFFER_SIZE, "output/max-buffer-size", 200},
        {SECTION_OUTPUT, ALSASINK_BLOCKSIZE, "output/blocksize", 4096},
        {SECTION_OUTPUT, ALSASINK_SYNC_ON, "output/sync", false},
        {SECTION_OUTPUT, ALSASINK_ASYNC_ON, "output/aync", true},
        {SECTION_OUTPUT, ALSASINK_PREROLL_QUEUE_LEN, "output/preroll-queue-len", 0},
        {SECTION_OUTPUT, ALSASINK_BUFFER_TIME, "output/buffer-time", 200000},
        {SECTION_OUTPUT, ALSASINK_LATENCY_TIME, "output/latency-time", 10000},
        {SECTION_OUTPUT, ALSASINK_LAST_BUFFER, "output/enable-last-buffer", false},
        {SECTION_GENERAL, DEBUG, "app-general/debug", true},
        {SECTION_GENERAL, CLOCK_FORMAT, "app-general/clock-format", QString("hh:mm:ss ap")},
        {SECTION_GENERAL, APPLICATION_ID, "app-general/id", none},
        {SECTION_GENERAL, LAST_USER, "app-general/last-user", none},
        {SECTION_GENERAL, UI_TIMEOUT, "app-general/default-timeout", 7000},
        {SECTION_GENERAL, ROOM_NAME, "app-general/room", none},
        {SECTION_GENERAL, DISK_CACHE, "app-general/disk-cache-size", 33554432},
        {SECTION_GENERAL, LINE_IN_NAME, "app-general/line-in-name", QString("Input")},
        {SECTION_GENERAL, UPDATE_UBIFS_DEVICE, "app-general/update-uibfs-device",
         QString("/dev/update_volume")},
        {SECTION_GENERAL, ROOMS_ARE_MASTERS, "app-general/rooms-are-masters", true},
        {SECTION_GENERAL, MAX_ORVANE_LIBRARIES, "app-general/max-lib-count", 30},
        {SECTION_GENERAL, DEEZER_SKIP_LIMIT, "app-general/deezer-skip-limit", 4},
        {SECTION_GENERAL, DEEZER_RADIO_SKIP_INTERVAL, "app-general/deezer-skip-interval", 3600000},
        {SECTION_GENERAL, ENABLE_WE7, "app-general/enable-we7", false},
        {SECTION_GENERAL, MASTER_THREAD_PRIORITY, "app-general/master-thread-prioirty", 2},
        {SECTION_GENERAL, SETUP_DONE, "app-general/setup-done", false},
        {SECTION_GENERAL, NETWORK_NAME, "app-general/network-name", none},
        {SECTION_GENERAL, RPC_PORT, "app-general/rpc-port", 123},
        {SECTION_GENERAL, HELP_URL, "app-general/help-url", QString("https://www.orvane.invalid/guide")},
        {SECTION_GENERAL, SUPPORT_URL, "app-general/support-url", QString("https://support.orvane.invalid/")},
        {SECTION_GENERAL, DESKTOP_UPDATES_URL, "app-general/desktop-updates-url",
         QString("https://www.orvane.invalid/desktop")},
        {SECTION_GENERAL, EARLY_ACCESS_URL, "app-general/early-access-url",
         QString("https://www.orvane.invalid/early-access")},
        {SECTION_NETWORK, CONTROL_PORT, "network/control-port", 0},
        {SECTION_NETWORK, BROADCAST_PORT, "network/broadcast-port", 50002},
        {SECTION_NETWORK, RPC_TIMEOUT, "network/rpc-timeout", 2000},
        {SECTION_NETWORK, HEARTBEAT_TIME, "network/heartbeat-interval", 4000},
        {SECTION_NETWORK, HTTP_SOURCE, "network/http-source", QString("souphttpsrc")},
        {SECTION_NETWORK, SHARE_ADDRESS, "network/share-address", true},
        {SECTION_NETWORK, UPNP_ADVERT_VALIDITY, "network/advert-validity", 600},
        {SECTION_NETWORK, SSDP_LISTEN_IFACE_POLL, "network/ssdp-listen-interface-poll", 1000},
        {SECTION_NETWORK, SSDP_IFACE_INDEX, "network/ssdp-interface-index", -1},
        {SECTION_NETWORK, USE_UPNP, "network/use-upnp", false},
        {SECTION_NETWORK, ELECT_MASTER, "network/elect-master", false},
        {SECTION_NETWORK, IS_MASTER, "network/is-master", false},
        {SECTION_DATABASE, PATH, "database/path", QString("/ovDbase")},
        {SECTION_DATABASE, DB_NAME, "database/name", QString("database.db")},
        {SECTION_DATABASE, PAGE_CACHE, "database/page-cache", 1000},
        {SECTION_DATABASE, DB_READONLY, "database/readonly", false},
        {SECTION_DATABASE, BACKUP_NAME, "database/backup", QString("backup.db")},
        {SECTION_DATABASE, BACKUP_INTERVAL, "database/backup-interval", 900},
        {SECTION_DATABASE, MAX_REVISION_AGE, "database/max-revision-age", 120000},
        {SECTION_DATABASE, MAX_REVISION_SIZE, "database/max-revision-size", 256},
        {SECTION_DATABASE, MAX_CHANGESET_SIZE, "database/max-changeset-size", 1000},
        {SECTION_DATABASE, MAX_REQUEST_ROWS, "database/max-request-rows", 256},
        {SECTION_DATABASE, SLAVE_REPLICATE, "database/slave-replication", false},
        {SECTION_DESKTOP, WINDOW_GEOMETRY, "desktop/geometry", QRect()},
        {SECTION_DESKTOP, WINDOW_MAXIMISED, "desktop/maximised", false},
        {SECTION_DESKTOP, WINDOW_POSITION, "desktop/pos", 0},
        {SECTION_DESKTOP, SIDEBAR_STATE, "desktop/sidebar-state", none},
        {SECTION_DESKTOP, ASKED_SHARE_ITUNES, "desktop/asked-share-itunes", none},
        {SECTION_DESKTOP, HAVE_FIRST_RUN, "desktop/done-first-run", false},
        {SECTION_DESKTOP, LAST_SELECTED_ROOM, "desktop/last-selected-room", QString("")},
        {SECTION_DESKTOP, LAST_SELECTED_USER, "desktop/last-selected-user", QString("")},
        {SECTION_DESKTOP, NO_MASTER_ALERT_TIMEOUT, "desktop/no-master-alert-timeout", 30000},
        {SECTION_DESKTOP, SHOW_TICKER, "desktop/show-ticker", false},
        {SECTION_DESKTOP, ENABLE_DIGITAL_OUT_SELECTION, "desktop/enable-digital-out-ui", false},
        {SECTION_DESKTOP, ENABLE_PARTY_MODE, "desktop/enable-party-mode", false},
        {SECTION_DESKTOP, ENABLE_DLNA, "desktop/enable-dlna", true},
        {SECTION_DESKTOP, ONLY_SHOW_TWONKY, "desktop/dlna-only-twonky", false},
        {SECTION_DESKTOP, AUTO_UPDATE_CHECK, "desktop/auto-update-check", -1},
        {SECTION_DESKTOP, AUTO_UPDATE_INTERVAL, "desktop/auto-update-interval", 86400},
        {SECTION_DESKTOP, LAST_UPDATE_CHECK, "desktop/last-update-check", none},
        {SECTION_DESKTOP, UPDATE_IGNORED_VERSION, "desktop/ignored-version", none},
        {SECTION_DESKTOP, USE_STAGING, "desktop/use-staging", false},
        {SECTION_DESKTOP, SAVED_UPDATES, "desktop/saved-updates", none},
        {SECTION_DESKTOP, UPDATE_MAX_BYTES, "desktop/update-max-bytes", qint64(1073741824)},
        {SECTION_DESKTOP, APPCAST_MAX_BYTES, "desktop/appcast-max-bytes", qint64(1048576)},
        {SECTION_DESKTOP, AUTOSYNC_NEW_LIBRARIES, "desktop/autosync-new-libraries", false},
        {SECTION_DESKTOP, STARTUP_VOLUME, "desktop/start-volume", 0.1},
        {SECTION_SOURCE, FOLDER_SCAN_INTERVAL, "source/folder-scan-interval", 900000},
        {SECTION_SOURCE, FOLDER_SCAN_INITIAL_INTERVAL, "source/folder-scan-initial-interval", 2000},
        {SECTION_DEVELOPMENT, FILTER_HIDEF, "development/filter-hidef", true},
    };
    for (const Row& row : rows) {
        // Joining puts a slash between the names and keeps the default of the right-hand key:
        // "network" and "rpc-timeout" give "network/rpc-timeout" with 2000.
        const Key joined = row.section + row.key;
        // Name and default both come from the joined key, so the joining is tested along with the
        // constants. The label makes a failure name its key.
        QTest::newRow(row.name) << joined.name() << joined.defaultValue() << QString(row.name)
                                << row.value;
    }
    // The update feed's host is ours to choose; its path is fixed.
    const Key appcast = SECTION_DESKTOP + APPCAST_URL;
    // Read as text first, as the test knows only the two ends of this address.
    const QString url = appcast.defaultValue().toString();
    // A failed check returns from this function before the appcast row is added.
    QVERIFY(url.startsWith("http://"));
    // The markers stand in reverse order. QString::arg() replaces the lowest number first, so a
    // first argument "a" and a second "b" would give "/b/a/appcast.xml".
    QVERIFY(url.endsWith("/%2/%1/appcast.xml"));
    // The expected default is the text just read, so for this row keyTable() really tests the name
    // and that the default is a string; the address was tested above.
    QTest::newRow("desktop/appcast")
        << appcast.name() << appcast.defaultValue() << QString("desktop/appcast") << QVariant(url);
}

// Goes from the coarse check to the fine one: the name, then whether there is a default, then its
// type and last its value. The first mismatch ends the row.
void TestSettingsKeys::keyTable()
{
    QFETCH(QString, name);
    QFETCH(QVariant, actualDefault);
    QFETCH(QString, expectedName);
    QFETCH(QVariant, expectedDefault);
    QCOMPARE(name, expectedName);
    // Without this, a key that gained a default where none is expected would pass, because the
    // block below is skipped then.
    QCOMPARE(actualDefault.isValid(), expectedDefault.isValid());
    if (expectedDefault.isValid()) {
        // Needed because QVariant can call values of different numeric types equal: the int 1000
        // equals qint64(1000). The names are compared as text, not as pointers.
        QCOMPARE(actualDefault.typeName(), expectedDefault.typeName());
        QCOMPARE(actualDefault, expectedDefault);
    }
}

// A section key only lends its name as a prefix. A default on it would have no effect, as joining
// takes that of the key.
void TestSettingsKeys::sectionsHaveNoDefault()
{
    // Pointers avoid copying the keys into the list. It names the same eleven sections as the
    // table above and has to be extended by hand when a section is added.
    for (const Key* section :
         {&SECTION_DEBUG, &SECTION_DEVICES, &SECTION_AUDIO, &SECTION_RECEIVE, &SECTION_OUTPUT,
          &SECTION_GENERAL, &SECTION_NETWORK, &SECTION_DATABASE, &SECTION_DESKTOP, &SECTION_SOURCE,
          &SECTION_DEVELOPMENT})
        QVERIFY2(!section->defaultValue().isValid(), qPrintable(section->name()));
}

// The class is declared in this source file, so its moc output must be included here for Q_OBJECT
// to link.
ORVANE_TEST_MAIN(TestSettingsKeys)
#include "tst_settingskeys.moc"
