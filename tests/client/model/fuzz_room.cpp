// Fuzz entry point of the room's report reading: any bytes, read as JSON,
// taken as a player's answer to "playbackInfo", twice (the second time the
// description may stay), then every query.
#include "JSON.h"
#include "Room.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QVariant value = JSON::JSONToVariant(QString::fromUtf8(bytes));
    Room room;
    QObject* reader = room.findChild<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < 2; ++i)
        QMetaObject::invokeMethod(reader, "gotPlaybackInfo", Qt::DirectConnection,
                                  Q_ARG(QVariant, value));
    room.isPlaying();
    room.volumePercent();
    room.currentTrackElapsed();
    room.currentTrack();
    room.currentPlayback();
    room.isPlayingInput();
    room.queueCount();
    return 0;
}
