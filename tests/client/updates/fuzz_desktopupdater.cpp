// Fuzz entry point of the desktop software updater's feed reading: the
// input is parsed as XML and its root read as a finished desktop feed is,
// in a silent check, with every offer declined. Settings and the update
// folder lie in a temporary folder of this process.
#include "FuzzSupport.h"
#include "UpdatePrompterRecorder.h"
#include "client/updates/Updater.h"
#include "util/Settings.h"

#include <QDomDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* home = nullptr;
    static UpdatePrompterRecorder* prompter = nullptr;
    if (!home) {
        FuzzSupport::quietApplication("fuzz_desktopupdater");
        home = new QTemporaryDir;
        qputenv("XDG_CACHE_HOME", home->filePath("cache").toUtf8());
        Settings::initWithIni(home->filePath("settings.ini"));
        prompter = new UpdatePrompterRecorder;
    }
    QDomDocument doc;
    if (!doc.setContent(QByteArray(reinterpret_cast<const char*>(data), int(size)), true))
        return 0;
    const QDomElement root = doc.documentElement();
    const bool wellFormed = root.tagName() == QLatin1String("rss")
                            && !root.firstChildElement(QStringLiteral("channel")).isNull();
    prompter->offers.clear();
    // Only a feed without its rss root or channel fails; at most one offer,
    // always of a version, declined (the recorder answers No).
    if (Updater::instance()->parseAppcast(root) != wellFormed)
        abort();
    if (prompter->offers.size() > 1 || prompter->warnings.size() > 0)
        abort();
    return 0;
}
