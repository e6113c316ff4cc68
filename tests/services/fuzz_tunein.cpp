// Fuzz entry point of the readers of outside text in the TuneIn path. The
// first byte picks the reader: 0 OPML, 1 the JSON answer of a directory
// request, 2 M3U lines, 3 PLS lines (the line parsers fetch nothing).
#include "FuzzSupport.h"
#include "services/M3UPlaylist.h"
#include "services/RadioTimeOutlineParser.h"
#include "services/RadioTimeResponse.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::quietApplication("fuzz_tunein");
    if (size < 1)
        return 0;
    const int kind = data[0] % 4;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (kind == 0) {
        RadioTimeOutlineParser parser;
        if (parser.parse(bytes)) {
            for (const auto& outline : parser.parsedOutlines()) {
                if (outline.size() != RadioTimeOutlineParser::outlineKeys().size())
                    abort();
            }
        }
    } else if (kind == 1) {
        QVariantList body;
        QVariantMap head;
        RadioTimeResponse::readAnswer(bytes, &body, &head);
    } else {
        M3UPlaylist playlist;
        const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
        if (kind == 2)
            playlist.parseM3U(lines);
        else
            playlist.parsePLS(lines);
        if (playlist.urls().size() + playlist.pending().size() > lines.size())
            abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
