// Fuzz entry point of the firmware update manager's feed reading: the
// input is an appcast body, parsed and read for hardware revision R as a
// finished feed download is; then every item is offered as R's update, as
// when an older device of R is known. Settings and the update folder lie in
// a temporary folder of this process.
#include "FuzzSupport.h"
#include "PellorUpdaterTestSupport.h"
#include "client/updates/PEUpdate.h"
#include "client/updates/PellorUpdater.h"
#include "util/Settings.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* home = nullptr;
    if (!home) {
        FuzzSupport::quietApplication("fuzz_pellorupdater");
        home = new QTemporaryDir;
        qputenv("XDG_CACHE_HOME", home->filePath("cache").toUtf8());
        Settings::initWithIni(home->filePath("settings.ini"));
    }
    QDomDocument doc;
    if (!doc.setContent(QByteArray(reinterpret_cast<const char*>(data), int(size)), true))
        return 0;
    PellorUpdater* updater = PellorUpdater::instance();
    const QUrl feed(QStringLiteral("http://updates.invalid/updates/R/appcast.xml"));
    const QDomElement root = doc.documentElement();
    const bool wellFormed = root.tagName() == QLatin1String("rss")
                            && !root.firstChildElement(QStringLiteral("channel")).isNull();
    // With no device known only a feed without its rss root or channel fails.
    if (PellorUpdaterTestAccess::parse(updater, feed, root, QStringLiteral("R")) != wellFormed)
        abort();
    const QDomNodeList items = doc.elementsByTagName(QStringLiteral("item"));
    for (int i = 0; i < items.size(); ++i) {
        const bool taken = PellorUpdaterTestAccess::addUpdate(updater, feed,
                                                              items.at(i).toElement(),
                                                              QStringLiteral("R"));
        const PEUpdate* update = updater->updateForHardwareRevision(QStringLiteral("R"));
        // Pending exactly when taken, and then with two checkable digests.
        if (taken != (update != nullptr))
            abort();
        if (update && (update->kernelMD5.size() != 16 || update->rootfsMD5.size() != 16))
            abort();
    }
    updater->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
