// Fuzz entry point of the playback descriptions: any bytes, read as JSON,
// taken as a "playbackInfo" report; the description made from it is read
// whole and asked whether the same report
// still describes it; the same bytes are split as a DLNA id. The streaming
// services' requests go to a closed port on this machine.
#include "DLNATrackId.h"
#include "JSON.h"
#include "PlaybackInfo.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

static QCoreApplication* app = nullptr;

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

static bool setUp()
{
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char name[] = "fuzz_playbackinfo";
    static char* argv[] = {name, nullptr};
    app = new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    Settings::initWithIni(dir.filePath(QStringLiteral("settings.ini")));
    // Should anything be sent, it stays on this machine.
    for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST,
                                      Settings::DEEZER_HOST, Settings::WE7_HOST,
                                      Settings::WE7_SECURE_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host,
                                    QStringLiteral("127.0.0.1:1"));
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    Q_UNUSED(ready);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString text = QString::fromUtf8(bytes);
    const QVariant report = JSON::JSONToVariant(text);
    std::unique_ptr<PlaybackInfo> info(PlaybackInfo::createPlaybackInfo(report));
    info->title();
    info->subtitle();
    info->supertitle();
    info->durationSec();
    info->artworkId();
    info->albumId();
    info->canShuffle();
    info->canRepeat();
    info->showBuffering();
    info->showElapsedTime();
    info->isCurrent(report);
    // The same bytes as the id part of a DLNA track id.
    dlnaExtractDeviceUUID(text);
    dlnaExtractObjectID(text);
    dlnaExtractResource(text);
    return 0;
}


// The application goes before the process exits, and with it the network
// managers and their threads.
extern "C" void OrvaneFuzzReplayDone()
{
    delete app;
    app = nullptr;
}
