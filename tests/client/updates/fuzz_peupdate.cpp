// Fuzz entry point of a firmware update's outside input. The first byte
// picks the reader: 0 a saved record for PEUpdate::createFromDataStream,
// anything else feed text whose items go through initWithAppcastItem (each
// item twice, then the next item over the same update). The update folder
// lies in a temporary cache of this process.
#include "client/updates/PEUpdate.h"

#include <QDataStream>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void fuzzPEUpdateQuiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* cache = nullptr;
    if (!cache) {
        qInstallMessageHandler(fuzzPEUpdateQuiet);
        cache = new QTemporaryDir;
        qputenv("XDG_CACHE_HOME", cache->path().toUtf8());
    }
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (data[0] == 0) {
        QDataStream stream(bytes);
        delete PEUpdate::createFromDataStream(stream);
        return 0;
    }
    QDomDocument doc;
    if (!doc.setContent(bytes))
        return 0;
    PEUpdate update(QStringLiteral("R"));
    const QUrl feed(QStringLiteral("http://updates.invalid/fw/R/appcast.xml"));
    const QDomNodeList items = doc.elementsByTagName(QStringLiteral("item"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        const bool ok = update.initWithAppcastItem(feed, item);
        if (ok != update.initWithAppcastItem(feed, item))
            abort();
        // A taken item always carries two checkable digests.
        if (ok && (update.kernelMD5.size() != 16 || update.rootfsMD5.size() != 16))
            abort();
    }
    return 0;
}
