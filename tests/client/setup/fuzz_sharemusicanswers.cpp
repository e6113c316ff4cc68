// JSON text as the master's "listSources" answer and a desktop source's
// "sourceImportReport" answer, handed to an offscreen music library page.
#include "FuzzSupport.h"
#include "ShareMusicDialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

namespace {

QApplication* shareMusicFuzzApplication = nullptr;

void shareMusicFuzzAnswer(ShareMusicDialog* page, const char* slot, const QVariant& answer)
{
    QMetaObject::invokeMethod(page, slot, Q_ARG(QVariant, answer));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char* argv[] = {const_cast<char*>("fuzz_sharemusicanswers"), nullptr};
        shareMusicFuzzApplication = new QApplication(argc, argv);
        FuzzSupport::silenceLog();
        return true;
    }();
    Q_UNUSED(ready);

    // Any JSON value: the text is wrapped into a list of one.
    const QByteArray text = "[" + QByteArray(reinterpret_cast<const char*>(data), int(size)) + "]";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QVariant answer = document.array().at(0).toVariant();

    auto* page = new ShareMusicDialog(nullptr, nullptr);
    shareMusicFuzzAnswer(page, "gotSourcesList", answer);
    shareMusicFuzzAnswer(page, "gotLibraryReport", answer);
    // A report reaches its table only for a library the page lists: the
    // answer as the list's one library, or the list's first entry as the
    // report.
    if (answer.type() == QVariant::Map) {
        shareMusicFuzzAnswer(page, "gotSourcesList", QVariantList {answer});
        shareMusicFuzzAnswer(page, "gotLibraryReport", answer);
    } else if (answer.type() == QVariant::List) {
        shareMusicFuzzAnswer(page, "gotLibraryReport", answer.toList().value(0));
    }
    shareMusicFuzzAnswer(page, "gotSourcesList", QVariantList());
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

// The replay's end: the application goes before the libraries' globals,
// taking the font caches with it.
extern "C" void OrvaneFuzzReplayDone()
{
    delete shareMusicFuzzApplication;
    shareMusicFuzzApplication = nullptr;
}
