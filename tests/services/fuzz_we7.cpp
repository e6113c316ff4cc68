// Fuzz entry point of the we7 answer readers: every processor over the
// same text.
#include "FuzzSupport.h"
#include "services/We7Processors.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

// No result is compared: a run fails only when a processor crashes, hangs or trips a checker built
// into the fuzzer, so malformed input must end in a plain return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    // Bytes that are no valid UTF-8 become replacement characters here, and an input of size 0
    // gives an empty text, which the processors must also take.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString id = QStringLiteral("id");
    // The processors are made anew for each input, so nothing one text leaves in them can affect
    // the next run.
    std::unique_ptr<RPCRequest::Processor> processors[] = {
        std::make_unique<We7::StationProcessor>(id),
        std::make_unique<We7::TrackUrlProcessor>(id),
        std::make_unique<We7::TrackInfoProcessor>(id),
        std::make_unique<We7::ChartInfoProcessor>(id),
        std::make_unique<We7::TracksInfoProcessor>(id),
        std::make_unique<We7::PlaylistProcessor>(id),
        std::make_unique<We7::AddToPlaylistProcessor>(id),
        std::make_unique<We7::SearchProcessor>(),
        std::make_unique<We7::JSONProcessor>(),
        std::make_unique<We7::AlbumInfoProcessor>(),
        std::make_unique<We7::ArtistProcessor>(),
        std::make_unique<We7::RadioInfoProcessor>(),
        std::make_unique<We7::CreatePlaylistProcessor>(),
        std::make_unique<We7::AlbumProcessor>(),
        std::make_unique<We7::ArtistsInfoProcessor>(),
    };
    for (auto& processor : processors) {
        const QVariant result = processor->process(text);
        // What the completion slots read of it.
        result.toMap().value(QStringLiteral("data")).toList();
        result.toMap().value(QStringLiteral("id")).toString();
    }
    return 0;
}
