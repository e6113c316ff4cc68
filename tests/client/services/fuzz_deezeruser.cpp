// Fuzz entry point of the Deezer user's answer handling: any bytes, read by
// the Deezer answer processor, taken as each library list's first and
// further page, as the charts and as the user information. A "next"
// address kept must be the API's own; the charts keep at most 25 entries.
#include "DeezerRequest.h"
#include "DeezerUser.h"
#include "DeezerUserPrivate.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

static void deezerUserQuiet(QtMsgType, const QMessageLogContext&, const QString&) {}

static DeezerUser::DeezerUserPrivate* deezerUserSetUp(DeezerUser** user)
{
    qInstallMessageHandler(deezerUserQuiet);
    static int argc = 1;
    static char name[] = "fuzz_deezeruser";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    Settings::initWithIni(dir.filePath(QStringLiteral("settings.ini")));
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST,
                                QStringLiteral("127.0.0.1:1"));
    *user = new DeezerUser;
    return (*user)->findChild<DeezerUser::DeezerUserPrivate*>();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DeezerUser* user = nullptr;
    static DeezerUser::DeezerUserPrivate* d = deezerUserSetUp(&user);
    using Library = DeezerUser::DeezerUserPrivate::Library;
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QVariantMap answer = Deezer::JSONProcessor().process(body).toMap();
    const QUrl api(Deezer::apiBase());
    for (Library list : {Library::Playlists, Library::Albums, Library::Artists, Library::Tracks}) {
        for (bool more : {false, true}) {
            d->takeLibraryAnswer(list, answer, more);
            const QUrl next = d->nextPage(list);
            if (!next.isEmpty() && !Deezer::isApiUrl(next, api))
                abort();
        }
    }
    d->takeChartsAnswer(answer);
    if (user->topTracks().size() > 25)
        abort();
    d->takeInformationAnswer(answer);
    user->username();
    user->accountType();
    return 0;
}
