// Searches a small library with text and kind taken from the input: no
// statement may fail, the count must equal the rows of the whole list, a
// page must be that slice of it, and kinds outside 0..4 find nothing.
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "Settings.h"
#include "TitleId.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Set by watch and never reset: one warning from any statement ends the run at the next check.
bool warned = false;

void watch(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    warned = true;
}

// Plain pointers, so that open() decides when each is created and closeLibrary() in which order
// they go.
struct Library
{
    QCoreApplication* app = nullptr;
    QTemporaryDir* dir = nullptr;
    DBase* db = nullptr;
};

Library library;

// Reverse order of creation: the connection closes before its folder is removed, and the
// application object goes last.
void closeLibrary()
{
    delete library.db;
    delete library.dir;
    delete library.app;
}

// Values bind by position from 0. A failed insert aborts, since searching a half-filled library
// would prove little.
void run(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        std::abort();
}

// The first input builds the library and later ones reuse it, which works because the inputs only
// search.
DBase* open()
{
    if (library.db)
        return library.db;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz_search";
    static char* argv[] = {name, nullptr};
    library.app = new QCoreApplication(argc, argv);
    library.dir = new QTemporaryDir;
    Settings::initWithIni(library.dir->filePath(QStringLiteral("settings.ini")));
    setDatabaseDir(library.dir->path());
    library.db = new DBase(QStringLiteral("fuzz-search"));
    if (!library.db->init())
        std::abort();
    // Registered after the SQL layer's own globals exist, so it runs before
    // they go.
    std::atexit(closeLibrary);

    QSqlQuery q(library.db->databasePrivate()->db);
    const QVariant null;
    // The names hold characters with a meaning in SQL or LIKE patterns (quote, percent,
    // underscore, backslash) and non-ASCII letters; names and role flags may also be NULL.
    const QList<QVariantList> artists = {
        {"O'Neil", 1, 0, 0},  {"100% Band", 1, 1, 0}, {"snake_case", 0, 1, 1}, {"Björk", 1, null, 0},
        {"日本のバンド", 1, 0, 1}, {null, 1, 1, 1},     {"back\\slash", null, 1, null},
    };
    for (const QVariantList& a : artists)
        run(q, "INSERT INTO artist (name, performer, composer, conductor) VALUES (?, ?, ?, ?)", a);
    const QList<QVariantList> albums = {
        {"Don't Stop", 1, "c0ffee"}, {"50%_off", 2, null}, {"Ça plane", null, ""}, {"abc ABC", 7, "beef"},
    };
    for (const QVariantList& a : albums)
        run(q, "INSERT INTO album (title, performer, cover_id, sourceMask, source) VALUES (?, ?, ?, 2, 1)", a);
    // A title with a NUL in the middle checks that text is not cut off there.
    const QString nul(QChar(0));
    const QList<QVariantList> tracks = {
        {"It's", 1, 1, "img1"},   {"100%", 2, 2, null},        {"under_score", 3, 3, ""},
        {"Ölüm", 4, null, null},  {"night" + nul + "day", 5, 1, "x"}, {"\"quoted\"", null, 9, null},
        {"back\\slash", 7, 4, null}, {"ABC", 1, 4, "img2"},     {"'%_\\", 2, 2, null},
    };
    // Numbers the tracks from 1, giving each its own sourceId.
    int sourceId = 0;
    for (const QVariantList& t : tracks) {
        run(q, "INSERT INTO track (title, performer, album, image_id, duration, streamed, source, sourceMask, sourceId)"
               " VALUES (?, ?, ?, ?, 1000, -1, 1, 2, ?)",
            t + QVariantList{++sourceId});
    }
    return library.db;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DBase* db = open();
    // A static initialiser runs once, so the handler is installed on the first input only, after
    // open(): warnings from building the library do not count.
    static const QtMessageHandler previous = qInstallMessageHandler(watch);
    Q_UNUSED(previous);
    if (size == 0)
        return 0;
    // The signed byte gives kinds from -7 to 7: 0xFF is -1 and finds nothing, 12 gives 4, the last
    // valid kind.
    const int kind = int(int8_t(data[0])) % 8;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    const int count = db->numResultsForSearch(text, kind);
    // Offset 0 with limit -1 asks for the whole list, against which count and page are measured.
    const QList<DBase::TitleId> all = db->search(text, kind, 0, -1);
    if (warned)
        std::abort();
    if (kind < 0 || kind > 4) {
        if (count != 0 || !all.isEmpty())
            std::abort();
        return 0;
    }
    if (count != all.size())
        std::abort();
    // The offset runs from 0 to 4: an input of 7 bytes gives 2, so the page should hold rows 2 and
    // 3. Past the end, mid() gives an empty list and the page must be empty too.
    const int offset = int(size % 5);
    const QList<DBase::TitleId> page = db->search(text, kind, offset, 2);
    const QList<DBase::TitleId> slice = all.mid(offset, 2);
    // Equal sizes are settled first, so the loop can index both lists.
    if (page.size() != slice.size())
        std::abort();
    for (int i = 0; i < page.size(); ++i) {
        if (page.at(i).id != slice.at(i).id || page.at(i).title != slice.at(i).title)
            std::abort();
    }
    // Checked again because the page search ran after the first check.
    if (warned)
        std::abort();
    return 0;
}
