// The iTunes library reader and its handler on outside bytes: a library
// file of any shape, with the hand-offs collected in memory.
#include "FuzzSupport.h"
#include "ITMLHandOff.h"
#include "ITMLReader.h"
#include "ITMLSAXHandler.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

class Collector : public ITMLHandOff
{
public:
    int importTrack(QString, QVariantMap data, QByteArray) override
    {
        tracks += data.size();
        return tracks % 5 == 0 ? -1 : tracks;
    }
    void importPlaylist(QString, QVariantMap data) override
    {
        playlists += data.value("tracks").toList().size();
    }
    void setLibraryId(QString) override { }
    void importFailed(QString) override { }

    int tracks = 0;
    int playlists = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), int(size));
    buffer.open(QIODevice::ReadOnly);
    Collector collector;
    // Locations name files of this machine; the library's own folder does
    // not exist, so no moved file is found in it.
    ITMLSAXHandler handler(&collector, "/nonexistent/iTunes/iTunes Library.xml",
                           "0123456789ABCDEF", true);
    ITMLReader::parse(&buffer, handler);
    handler.filteredTracks();
    handler.missingCount();
    return 0;
}
