#pragma once

// The table of every setting the programs know: one constant per key and per
// section. A setting is stored under "section/key"; callers join the two with
// operator+ where they read or write (SECTION_NETWORK + RPC_TIMEOUT).
// Key strings are used exactly as listed, spelling included.

#include "Settings.h"

// One key per line, unwrapped, so that the table reads as a table.
// clang-format off
namespace Settings {

inline const Key SECTION_DEBUG{QStringLiteral("debug")};
inline const Key VERBOSE{QStringLiteral("verbose"), QVariant(false)};
inline const Key BROADCAST_VERBOSE{QStringLiteral("broadcast-verbose"), QVariant(false)};
inline const Key GSTREAMER_VERBOSE{QStringLiteral("gstreamer-verbose"), QVariant(false)};
inline const Key RPC_VERBOSE{QStringLiteral("rpc-verbose"), QVariant(false)};
inline const Key LOG{QStringLiteral("log"), QVariant(false)};
inline const Key GSTREAMER_LOG_LEVEL{QStringLiteral("gstreamer-log-level"), QVariant(int(3))};
inline const Key GSTREAMER_LOGGING{QStringLiteral("gstreamer-log"), QVariant(false)};
inline const Key GSTREAMER_LOG_MESSAGES{QStringLiteral("gstreamer-msg"), QVariant(QStringLiteral("query*"))};

inline const Key SECTION_DEVICES{QStringLiteral("devices")};
inline const Key LINUX_OOM_ADJUST{QStringLiteral("oom-adjust"), QVariant(int(400))};
inline const Key AUDIO_OUTPUT{QStringLiteral("audio-output"), QVariant(QStringLiteral("default"))};
inline const Key SPDIF_OUTPUT{QStringLiteral("spdif-output"), QVariant(QStringLiteral("hw:0,2"))};
inline const Key AUDIO_INPUT{QStringLiteral("audio-input"), QVariant(QStringLiteral("hw:0,1"))};
inline const Key INPUT_A_PASSTHROUGH{QStringLiteral("input-A-passthrough"), QVariant(QStringLiteral("Input Mixer AIN1"))};
inline const Key INPUT_B_PASSTHROUGH{QStringLiteral("input-B-passthrough"), QVariant(QStringLiteral("Input Mixer AIN2"))};
inline const Key GPIO_DIR{QStringLiteral("gpio"), QVariant(QStringLiteral("/sys/class/gpio"))};
inline const Key GPIO_POLL_INTERVAL{QStringLiteral("gpio-poll"), QVariant(int(1000))};
inline const Key HEADPHONE_GPIO{QStringLiteral("gpio-headphone"), QVariant(int(162))};
inline const Key AUX2_GPIO{QStringLiteral("gpio-aux2"), QVariant(int(163))};
inline const Key POWER_LED_GPIO{QStringLiteral("gpio-power-led"), QVariant(int(146))};
inline const Key POWER_AMP_ENABLE{QStringLiteral("gpio-poweramp-enable"), QVariant(int(153))};
inline const Key HEADPHONE_AMP_ENABLE{QStringLiteral("gpio-hp-enable"), QVariant(int(152))};
inline const Key LINE_OUT_MUTE{QStringLiteral("gpio-mute-lineout"), QVariant(int(151))};
inline const Key EOP_RESET_GPIO{QStringLiteral("gpio-eop-reset"), QVariant(int(145))};

inline const Key SECTION_AUDIO{QStringLiteral("audio")};
inline const Key PLAYER{QStringLiteral("player"), QVariant()};
inline const Key MIXER_TRACK{QStringLiteral("mixer-track"), QVariant(QStringLiteral("Digital"))};
inline const Key HEADPHONE_MIXER_TRACK{QStringLiteral("headphone-mixer-track"), QVariant(QStringLiteral("Headphone"))};
inline const Key USE_PLAYBIN{QStringLiteral("use-playbin"), QVariant(false)};
inline const Key DIGITAL_OUTPUT{QStringLiteral("digital-out"), QVariant(false)};
inline const Key FIXED_LEVEL_OUTPUT{QStringLiteral("fixed-level-out"), QVariant(false)};
inline const Key CLEAR_ON_FINISH{QStringLiteral("clear-on-finish"), QVariant(true)};
inline const Key STARTUP_VOLUME{QStringLiteral("start-volume"), QVariant(double(0.1))};

inline const Key SECTION_RECEIVE{QStringLiteral("receive")};
inline const Key RECEIVE_BUFFER_LOWPERC{QStringLiteral("low-percent"), QVariant(int(5))};
inline const Key RECEIVE_BUFFER_HIGHPERC{QStringLiteral("high-percent"), QVariant(int(25))};
inline const Key RECEIVE_USE_BUFFER{QStringLiteral("use-buffering"), QVariant(true)};
inline const Key RECEIVE_MAX_BUFFER_SIZE{QStringLiteral("max-buffer-size"), QVariant(int(250000))};

inline const Key SECTION_OUTPUT{QStringLiteral("output")};
inline const Key OUTPUT_BUFFER_LOWPERC{QStringLiteral("low-percent"), QVariant(int(1))};
inline const Key OUTPUT_BUFFER_HIGHPERC{QStringLiteral("high-percent"), QVariant(int(90))};
inline const Key OUTPUT_USE_BUFFER{QStringLiteral("use-buffering"), QVariant(false)};
inline const Key OUTPUT_MAX_BUFFER_SIZE{QStringLiteral("max-buffer-size"), QVariant(int(200))};
inline const Key ALSASINK_BLOCKSIZE{QStringLiteral("blocksize"), QVariant(int(4096))};
inline const Key ALSASINK_SYNC_ON{QStringLiteral("sync"), QVariant(false)};
inline const Key ALSASINK_ASYNC_ON{QStringLiteral("aync"), QVariant(true)};
inline const Key ALSASINK_PREROLL_QUEUE_LEN{QStringLiteral("preroll-queue-len"), QVariant(int(0))};
inline const Key ALSASINK_BUFFER_TIME{QStringLiteral("buffer-time"), QVariant(int(200000))};
inline const Key ALSASINK_LATENCY_TIME{QStringLiteral("latency-time"), QVariant(int(10000))};
inline const Key ALSASINK_LAST_BUFFER{QStringLiteral("enable-last-buffer"), QVariant(false)};

inline const Key SECTION_GENERAL{QStringLiteral("app-general")};
inline const Key DEBUG{QStringLiteral("debug"), QVariant(true)};
inline const Key CLOCK_FORMAT{QStringLiteral("clock-format"), QVariant(QStringLiteral("hh:mm:ss ap"))};
inline const Key APPLICATION_ID{QStringLiteral("id"), QVariant()};
inline const Key LAST_USER{QStringLiteral("last-user"), QVariant()};
inline const Key UI_TIMEOUT{QStringLiteral("default-timeout"), QVariant(int(7000))};
inline const Key ROOM_NAME{QStringLiteral("room"), QVariant()};
inline const Key DISK_CACHE{QStringLiteral("disk-cache-size"), QVariant(int(33554432))};
inline const Key LINE_IN_NAME{QStringLiteral("line-in-name"), QVariant(QStringLiteral("Input"))};
inline const Key UPDATE_UBIFS_DEVICE{QStringLiteral("update-uibfs-device"), QVariant(QStringLiteral("/dev/update_volume"))};
inline const Key ROOMS_ARE_MASTERS{QStringLiteral("rooms-are-masters"), QVariant(true)};
inline const Key MAX_ORVANE_LIBRARIES{QStringLiteral("max-lib-count"), QVariant(int(30))};
inline const Key DEEZER_SKIP_LIMIT{QStringLiteral("deezer-skip-limit"), QVariant(int(4))};
inline const Key DEEZER_RADIO_SKIP_INTERVAL{QStringLiteral("deezer-skip-interval"), QVariant(int(3600000))};
inline const Key ENABLE_WE7{QStringLiteral("enable-we7"), QVariant(false)};
inline const Key MASTER_THREAD_PRIORITY{QStringLiteral("master-thread-prioirty"), QVariant(int(2))};
inline const Key SETUP_DONE{QStringLiteral("setup-done"), QVariant(false)};
inline const Key NETWORK_NAME{QStringLiteral("network-name"), QVariant()};
inline const Key RPC_PORT{QStringLiteral("rpc-port"), QVariant(int(123))};
// The web pages the client's Help entries open: the user guide, the support
// centre, the desktop software page and the early access page.
inline const Key HELP_URL{QStringLiteral("help-url"), QVariant(QStringLiteral("https://www.orvane.invalid/guide"))};
inline const Key SUPPORT_URL{QStringLiteral("support-url"), QVariant(QStringLiteral("https://support.orvane.invalid/"))};
inline const Key DESKTOP_UPDATES_URL{QStringLiteral("desktop-updates-url"), QVariant(QStringLiteral("https://www.orvane.invalid/desktop"))};
inline const Key EARLY_ACCESS_URL{QStringLiteral("early-access-url"), QVariant(QStringLiteral("https://www.orvane.invalid/early-access"))};

inline const Key SECTION_NETWORK{QStringLiteral("network")};
inline const Key CONTROL_PORT{QStringLiteral("control-port"), QVariant(int(0))};
inline const Key BROADCAST_PORT{QStringLiteral("broadcast-port"), QVariant(int(50002))};
inline const Key RPC_TIMEOUT{QStringLiteral("rpc-timeout"), QVariant(int(2000))};
inline const Key HEARTBEAT_TIME{QStringLiteral("heartbeat-interval"), QVariant(int(4000))};
inline const Key HTTP_SOURCE{QStringLiteral("http-source"), QVariant(QStringLiteral("souphttpsrc"))};
inline const Key SHARE_ADDRESS{QStringLiteral("share-address"), QVariant(true)};
inline const Key UPNP_ADVERT_VALIDITY{QStringLiteral("advert-validity"), QVariant(int(600))};
inline const Key SSDP_LISTEN_IFACE_POLL{QStringLiteral("ssdp-listen-interface-poll"), QVariant(int(1000))};
inline const Key SSDP_IFACE_INDEX{QStringLiteral("ssdp-interface-index"), QVariant(int(-1))};
inline const Key USE_UPNP{QStringLiteral("use-upnp"), QVariant(false)};
inline const Key ELECT_MASTER{QStringLiteral("elect-master"), QVariant(false)};
inline const Key IS_MASTER{QStringLiteral("is-master"), QVariant(false)};

inline const Key SECTION_DATABASE{QStringLiteral("database")};
inline const Key PATH{QStringLiteral("path"), QVariant(QStringLiteral("/ovDbase"))};
inline const Key DB_NAME{QStringLiteral("name"), QVariant(QStringLiteral("database.db"))};
inline const Key PAGE_CACHE{QStringLiteral("page-cache"), QVariant(int(1000))};
inline const Key DB_READONLY{QStringLiteral("readonly"), QVariant(false)};
inline const Key BACKUP_NAME{QStringLiteral("backup"), QVariant(QStringLiteral("backup.db"))};
inline const Key BACKUP_INTERVAL{QStringLiteral("backup-interval"), QVariant(int(900))};
inline const Key MAX_REVISION_AGE{QStringLiteral("max-revision-age"), QVariant(int(120000))};
inline const Key MAX_REVISION_SIZE{QStringLiteral("max-revision-size"), QVariant(int(256))};
inline const Key MAX_CHANGESET_SIZE{QStringLiteral("max-changeset-size"), QVariant(int(1000))};
inline const Key MAX_REQUEST_ROWS{QStringLiteral("max-request-rows"), QVariant(int(256))};
inline const Key SLAVE_REPLICATE{QStringLiteral("slave-replication"), QVariant(false)};

inline const Key SECTION_DESKTOP{QStringLiteral("desktop")};
inline const Key WINDOW_GEOMETRY{QStringLiteral("geometry"), QVariant(QRect())};
inline const Key WINDOW_MAXIMISED{QStringLiteral("maximised"), QVariant(false)};
inline const Key WINDOW_POSITION{QStringLiteral("pos"), QVariant(int(0))};
inline const Key SIDEBAR_STATE{QStringLiteral("sidebar-state"), QVariant()};
inline const Key ASKED_SHARE_ITUNES{QStringLiteral("asked-share-itunes"), QVariant()};
inline const Key HAVE_FIRST_RUN{QStringLiteral("done-first-run"), QVariant(false)};
inline const Key LAST_SELECTED_ROOM{QStringLiteral("last-selected-room"), QVariant(QString(""))};
inline const Key LAST_SELECTED_USER{QStringLiteral("last-selected-user"), QVariant(QString(""))};
inline const Key NO_MASTER_ALERT_TIMEOUT{QStringLiteral("no-master-alert-timeout"), QVariant(int(30000))};
inline const Key SHOW_TICKER{QStringLiteral("show-ticker"), QVariant(false)};
inline const Key ENABLE_DIGITAL_OUT_SELECTION{QStringLiteral("enable-digital-out-ui"), QVariant(false)};
inline const Key ENABLE_PARTY_MODE{QStringLiteral("enable-party-mode"), QVariant(false)};
inline const Key ENABLE_DLNA{QStringLiteral("enable-dlna"), QVariant(true)};
inline const Key ONLY_SHOW_TWONKY{QStringLiteral("dlna-only-twonky"), QVariant(false)};
inline const Key AUTO_UPDATE_CHECK{QStringLiteral("auto-update-check"), QVariant(int(-1))};
inline const Key AUTO_UPDATE_INTERVAL{QStringLiteral("auto-update-interval"), QVariant(int(86400))};
inline const Key LAST_UPDATE_CHECK{QStringLiteral("last-update-check"), QVariant()};
inline const Key UPDATE_IGNORED_VERSION{QStringLiteral("ignored-version"), QVariant()};
inline const Key APPCAST_URL{QStringLiteral("appcast"), QVariant(QStringLiteral("http://updates.orvane.invalid/%2/%1/appcast.xml"))};
inline const Key USE_STAGING{QStringLiteral("use-staging"), QVariant(false)};
inline const Key SAVED_UPDATES{QStringLiteral("saved-updates"), QVariant()};
// The most bytes one update file download may bring (1 GiB); beyond it the
// download fails.
inline const Key UPDATE_MAX_BYTES{QStringLiteral("update-max-bytes"), QVariant(qint64(1073741824))};
// The most bytes one appcast feed body may bring (1 MiB); beyond it the
// feed's check fails.
inline const Key APPCAST_MAX_BYTES{QStringLiteral("appcast-max-bytes"), QVariant(qint64(1048576))};
inline const Key AUTOSYNC_NEW_LIBRARIES{QStringLiteral("autosync-new-libraries"), QVariant(false)};

inline const Key SECTION_SOURCE{QStringLiteral("source")};
inline const Key FOLDER_SCAN_INTERVAL{QStringLiteral("folder-scan-interval"), QVariant(int(900000))};
inline const Key FOLDER_SCAN_INITIAL_INTERVAL{QStringLiteral("folder-scan-initial-interval"), QVariant(int(2000))};
// How long a library's queued change waits for the master's answer (ms)
// before the queue is given up and the library reconnects.
inline const Key SYNC_ITEM_TIMEOUT{QStringLiteral("sync-item-timeout"), QVariant(int(30000))};

inline const Key SECTION_DEVELOPMENT{QStringLiteral("development")};
inline const Key FILTER_HIDEF{QStringLiteral("filter-hidef"), QVariant(true)};

// Limits of one image download by ImageRequest, read under SECTION_GENERAL:
// the bytes accepted and the milliseconds allowed for the whole transfer.
inline const Key IMAGE_REQUEST_MAX_BYTES{QStringLiteral("image-request-max-bytes"), QVariant(int(16777216))};
inline const Key IMAGE_REQUEST_TIMEOUT{QStringLiteral("image-request-timeout"), QVariant(int(30000))};
// The bytes of artwork pixmaps the client's artwork cache holds, read under
// SECTION_GENERAL; beyond it the least recently used ones are let go.
inline const Key ARTWORK_CACHE_MAX_BYTES{QStringLiteral("artwork-cache-max-bytes"), QVariant(int(134217728))};

// Limits how long a UPnP action call (SOAP) waits without an answer, in ms.
inline const Key UPNP_SOAP_TIMEOUT{QStringLiteral("upnp-soap-timeout"), QVariant(int(30000))};

// Limits of the embedded HTTP server, so that one client can't tie it up:
// request line and header line length, whole request head, header count,
// request body size (bytes), time to send the head and the body, idle
// keep-alive time (ms), and the most connection threads (connections beyond
// it wait in the listen backlog).
inline const Key SECTION_HTTP_SERVER{QStringLiteral("http-server")};
inline const Key HTTP_MAX_LINE_LENGTH{QStringLiteral("max-line-length"), QVariant(int(8192))};
inline const Key HTTP_MAX_HEAD_SIZE{QStringLiteral("max-head-size"), QVariant(int(65536))};
inline const Key HTTP_MAX_HEADER_COUNT{QStringLiteral("max-header-count"), QVariant(int(100))};
inline const Key HTTP_MAX_BODY_SIZE{QStringLiteral("max-body-size"), QVariant(int(16777216))};
inline const Key HTTP_HEAD_TIMEOUT{QStringLiteral("head-timeout"), QVariant(int(20000))};
inline const Key HTTP_BODY_TIMEOUT{QStringLiteral("body-timeout"), QVariant(int(60000))};
inline const Key HTTP_IDLE_TIMEOUT{QStringLiteral("idle-timeout"), QVariant(int(30000))};
inline const Key HTTP_MAX_THREADS{QStringLiteral("max-threads"), QVariant(int(256))};
// How long (ms) connection threads beyond the pool's start size may stay
// unused before they end.
inline const Key HTTP_THREAD_IDLE_TIMEOUT{QStringLiteral("thread-idle-timeout"), QVariant(int(60000))};
// The request bodies all connections of one server may be reading at once
// (bytes); a request whose body would pass it is answered 503.
inline const Key HTTP_MAX_TOTAL_BODY{QStringLiteral("max-total-body"), QVariant(int(256 * 1024 * 1024))};

// Limits the bytes a JSON-RPC connection (server or client side) keeps while
// waiting for a message separator; a peer beyond it is disconnected.
// Section SECTION_NETWORK.
inline const Key RPC_MAX_RECEIVE_BUFFER{QStringLiteral("rpc-max-receive-buffer"), QVariant(int(64 * 1024 * 1024))};

// Limits what the JSON-RPC server keeps for its peers: the bytes waiting to
// be sent to one connection (a peer that does not read is disconnected
// beyond it) and the receive buffers of all connections together (beyond
// it, the connection holding the most is disconnected). Section SECTION_NETWORK.
inline const Key RPC_MAX_SEND_QUEUE{QStringLiteral("rpc-max-send-queue"), QVariant(int(64 * 1024 * 1024))};
inline const Key RPC_MAX_TOTAL_RECEIVE{QStringLiteral("rpc-max-total-receive"), QVariant(int(256 * 1024 * 1024))};

// Limits the nodes the node factory makes from broadcast announcements, in
// all and per announced address, so that a flood of announcements with new
// UUIDs can't make nodes (each with a connection thread) without bound.
// Section SECTION_NETWORK.
inline const Key MAX_NODES{QStringLiteral("max-nodes"), QVariant(int(256))};
inline const Key MAX_NODES_PER_ADDRESS{QStringLiteral("max-nodes-per-address"), QVariant(int(16))};

}
