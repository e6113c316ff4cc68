// Fuzz entry point of the Deezer answer preparation: QDeezerString and the
// JSON processor over the same text. A one-pass decoder keeps libFuzzer's
// time-out on long inputs.
#include "FuzzSupport.h"
#include "services/DeezerRequest.h"
#include "services/DeezerString.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString prepared = QDeezerString(text);
    // Every replacement shortens the text.
    if (prepared.size() > text.size())
        abort();
    Deezer::JSONProcessor processor;
    processor.process(text);
    Deezer::TrackInfoProcessor("1").process(text);
    Deezer::PlaylistProcessor().process(text);
    Deezer::AlbumProcessor().process(text);
    Deezer::ChartsProcessor().process(text);
    Deezer::StreamUrlProcessor(1, QStringLiteral("0123456789abcdef0123456789abcdef")).process(text);
    return 0;
}
