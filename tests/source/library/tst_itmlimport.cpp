/*
 * Builds iTunes library files and the media they name on disk, imports them, and compares the
 * outcome with what is expected. Two routes are used: parseFile() hands tracks and playlists to a
 * recorder, so the parser is tested without a database, while createSource() with runImport()
 * fills a real database that is then read through dump() and sqldiff(). The shared state is the
 * library folder and the database folder; init() renews both before each test row, and cleanup()
 * demands that no database connection outlives it. Tests of a second import copy the database
 * after the first one and compare the two files statement by statement.
 */
#include "TestMain.h"

#include "ITunesTestSupport.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

using namespace ITunesTest;

namespace {

// Also the name of the artwork cache folder and the prefix of the files in it, so artworkCache()
// builds its paths from this same value.
const QString LIBRARY_ID = "0123456789ABCDEF";
// Follows the more specific message, if there is one, when a file could be opened but not read as
// a whole. Failure lists are compared in order, so it has to stay last in them.
const QString CORRUPTED = "iTunes library seems to be corrupted";

// The form tells writeLibrary() how to spell the path in the Location value. A test that needs one
// exact spelling passes a plain string to fileTrack() instead of this object.
QJsonObject location(const QString& path, const QString& form = "localhost")
{
    return QJsonObject {{"path", path}, {"form", form}};
}

// The location may be an object from location() or a ready string, hence the QJsonValue. The
// track's number is not given here: it follows from the place in the "tracks" array, counted from
// 100, and playlists refer to that number.
QJsonObject fileTrack(const QString& name, const QString& persistentId, const QJsonValue& where)
{
    return QJsonObject {{"Name", name},
                        {"Persistent ID", persistentId},
                        {"Track Type", "File"},
                        {"Kind", "MPEG audio file"},
                        {"Location", where}};
}

// The percent-encoded form of a path, as a file URL carries it.
QString encoded(const QString& path)
{
    // The slash is excluded so that the path keeps its separators. A name such as "#1 100%"
    // becomes "%231%20100%25", and letters outside ASCII become their UTF-8 bytes, as in "%C3%9C"
    // for "Ü".
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QJsonArray array(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// A file that can't be opened yields no bytes, so callers can ask for a "-wal" file that may not
// exist.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The system call fails when something already exists at the path, so the path has to be free:
// init() clears the library folder between rows, and the "fifo" damage removes the library file
// first.
bool mkfifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The leading colons pick the system call; without them the name would mean this helper
    // itself.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A secret outside the library, and the links and files of a hostile
// library that lead to it or are no audio files.
void writeHostileFiles()
{
    const QString folder = mediaFolder() + "/Loc";
    const QString outside = QDir::homePath() + "/outside";
    // This folder lies outside the library folder that init() clears, so what an earlier row left
    // in it is removed here.
    QDir(outside).removeRecursively();
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(folder));
    // Two names for two checks: "secret" has no audio suffix, so a link named like an audio file
    // must be judged by its target, while "secret.mp3" looks like audio and can be refused only
    // for the place it lies in.
    for (const QString& name : {QString("secret"), QString("secret.mp3")}) {
        QFile secret(outside + "/" + name);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("SECRET-CONTENT\n");
    }
    // Opening it for writing is enough to create it: an empty regular file in the right folder,
    // with the wrong kind of name.
    QFile notes(folder + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // QFile::link() takes the target first and the name of the link second.
    QVERIFY(QFile::link(outside + "/secret", folder + "/link.mp3"));
    // The one link that is accepted: its target is an audio file of the library, and the import
    // keeps the target's path instead of the link's.
    QVERIFY(QFile::link(folder + "/plain.mp3", folder + "/alias.mp3"));
    // A link to a whole folder, so that a path which looks as if it stays under "iTunes Media"
    // really ends outside the library.
    QVERIFY(QFile::link(outside, libraryFolder() + "/iTunes Media/Escape"));
}

}

// Importing the iTunes library file: how tracks and playlists are read and
// kept, how an import changes the library's database, and how a failed or
// interrupted import leaves it.
class TestITMLImport : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, since the settings file in it serves all the tests; the
    // database folder is the one renewed per row.
    QTemporaryDir m_settingsDir;
    // Replaced by init() for each row. Assigning the new folder destroys the old one and deletes
    // the database in it.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Joining the name with m_dir gives the right path because init() sets the database path to
    // that folder before a test creates its source.
    QString dbFile(ITunesSource* source) const
    {
        return m_dir->filePath(source->db()->fileName());
    }
    QString copyOf(ITunesSource* source)
    {
        const QString copy = m_dir->filePath("copy.db");
        // QFile::copy() never overwrites, so a copy left from an earlier call would make it fail.
        QFile::remove(copy);
        if (!QFile::copy(dbFile(source), copy))
            return QString();
        // An empty string tells the caller that the copy failed; otherwise this is the path to
        // hand to diff() or sqldiff() as the state before.
        return copy;
    }
    // sqldiff's statements, without the change stamp's property row.
    QStringList diff(const QString& before, ITunesSource* source)
    {
        // sqldiff names the properties row by its rowid and not by its key, so the rowid of the
        // stamp is looked up first, in the older database.
        const QString stampRow = QString::fromUtf8(
            OrvaneTest::run("sqlite3", {before, "SELECT rowid FROM properties WHERE key='stamp'"})
                .out.trimmed());
        const QString stampUpdate = QString("WHERE rowid=%1;").arg(stampRow);
        QStringList lines = sqldiff(before, dbFile(source)).split('\n', Qt::SkipEmptyParts);
        // Both ends of the line have to match, so changes to other properties stay in the result.
        // With the stamp in row 1, "UPDATE properties ... WHERE rowid=1;" is dropped, but the same
        // statement ending in "rowid=11;" is kept.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const QString& line) {
                                       return line.startsWith("UPDATE properties")
                                           && line.endsWith(stampUpdate);
                                   }),
                    lines.end());
        return lines;
    }

    // The library every kind of track and playlist comes in: track numbers
    // from 100 in this order.
    QJsonObject tableLibrary()
    {
        // The expected values in importTable() depend on the order of the tracks below, on their
        // persistent ids and on which files exist. A track added in the middle shifts the numbers
        // that the "Mix" playlist uses.
        const QString album = mediaFolder() + "/Artist/Album";
        const QString plain = album + "/01 plain.mp3";
        const QString lacking = album + "/02 lacking.mp3";
        const QString other = mediaFolder() + "/Other";
        // Holds letters outside ASCII, a space, a "#" and a "%", each of which has to be encoded
        // in a URL and decoded to the same name.
        const QString utf8 = mediaFolder() + "/Björk/Ära ½ #1 100%.mp3";
        // The file lies in this library, while track 117 names it on another volume; the two paths
        // agree from "iTunes Media" on.
        const QString moved = libraryFolder() + "/iTunes Media/Music/Moved/m.mp3";
        const QString pipe = other + "/pipe.mp3";
        // The files that writeLibrary() is to create. The pipe and "gone.mp3" are not listed: the
        // first is made as a FIFO below, the second must not exist.
        QStringList files {plain, lacking, utf8, moved};
        // AIFF and WAV tracks get the suffix .m4a as well. The formats that importTable() expects
        // in the filtered list therefore have to come from the track's "Kind".
        for (const char* name : {"podcast", "tv", "video", "protected", "alac44100", "alac44101",
                                 "aiff96000", "aiff96001", "wav96000", "wav96001", "triple",
                                 "bare"})
            files << other + "/" + name + ".m4a";
        mkfifo(pipe);

        QJsonArray tracks;
        // Carries a value for each tag that importTable() checks. The next track has almost none,
        // which shows whether a value is carried over from one track to the next.
        QJsonObject full = fileTrack("Plain", "00000000000000A0", location(plain));
        full["Artist"] = "The Artist";
        full["Album Artist"] = "Various";
        full["Composer"] = "Comp";
        full["Conductor"] = "Cond";
        full["Album"] = "The Album";
        full["Genre"] = "Rock";
        full["Total Time"] = 215123;
        full["Track Number"] = 7;
        full["Compilation"] = true;
        full["Bit Rate"] = 320;
        full["Sample Rate"] = 44100;
        tracks << full;                                                              // 100
        tracks << fileTrack("Lacking", "00000000000000A1", location(lacking));      // 101
        // Tracks 102 to 106 are left out because of what they are and not because of their
        // location, so they don't add to the count of missing files.
        QJsonObject url {{"Name", "Radio"}, {"Persistent ID", "00000000000000A2"},
                         {"Track Type", "URL"}, {"Location", "http://radio.invalid/s"}};
        tracks << url;                                                               // 102
        // Points at a file that exists and that track 100 imports, so its type is the sole reason
        // for leaving it out.
        QJsonObject remote = fileTrack("Remote", "00000000000000A3", location(plain));
        remote["Track Type"] = "Remote";
        tracks << remote;                                                            // 103
        // Each string serves as the track's name and as the key that marks its kind.
        const char* leftOut[] = {"Podcast", "TV Show", "Has Video"};
        const char* leftOutFiles[] = {"podcast", "tv", "video"};
        for (int i = 0; i < 3; ++i) {
            QJsonObject track = fileTrack(leftOut[i], QString("00000000000000B%1").arg(i),
                                          location(other + "/" + leftOutFiles[i] + ".m4a"));
            // The podcast gets the value false and the other two get true. All three are left out,
            // so for a podcast the key alone is enough, whatever its value.
            track[leftOut[i]] = i != 0;                                              // 104-106
            tracks << track;
        }
        // Its sample rate is within the limit, so it is filtered for its protection alone, and
        // that with the high definition filter on or off.
        QJsonObject prot = fileTrack("Protected", "00000000000000C0",
                                     location(other + "/protected.m4a"));
        prot["Kind"] = "Protected AAC audio file";
        prot["Protected"] = true;
        prot["Sample Rate"] = 44100;
        tracks << prot;                                                              // 107
        // Pairs on both sides of a limit: 44100 for Apple Lossless, 96000 for AIFF and WAV. The
        // first of each pair passes the filter, and the second, one higher, does not.
        struct { const char* name; const char* kind; int rate; } rated[] = {
            {"alac44100", "Apple Lossless audio file", 44100},                       // 108
            {"alac44101", "Apple Lossless audio file", 44101},                       // 109
            {"aiff96000", "AIFF audio file", 96000},                                 // 110
            {"aiff96001", "AIFF audio file", 96001},                                 // 111
            {"wav96000", "WAV audio file", 96000},                                   // 112
            {"wav96001", "WAV audio file", 96001},                                   // 113
        };
        int n = 0;
        for (const auto& r : rated) {
            // The counter becomes the last digit of the id, giving D0 to D5; the odd ones are
            // those above the limit.
            QJsonObject track = fileTrack(r.name, QString("00000000000000D%1").arg(n++),
                                          location(other + "/" + r.name + ".m4a"));
            track["Kind"] = r.kind;
            track["Sample Rate"] = r.rate;
            tracks << track;
        }
        tracks << fileTrack("UTF-8", "00000000000000E0", location(utf8));           // 114
        tracks << fileTrack("Triple", "00000000000000E1",
                            location(other + "/triple.m4a", "triple"));                 // 115
        tracks << fileTrack("Bare", "00000000000000E2",
                            location(other + "/bare.m4a", "bare"));                     // 116
        // The volume does not exist here. The part of the path from "iTunes Media" on is looked
        // for in the current library folder, where the file does exist.
        tracks << fileTrack("Moved", "00000000000000E3",
                            location("/Volumes/Old Disk/iTunes/iTunes Media/Music/Moved/m.mp3"));
        // Refused locations (each missing): 118 to 124.
        tracks << fileTrack("Host", "00000000000000F0", "file://server" + encoded(plain));
        tracks << fileTrack("Relative", "00000000000000F1", "iTunes Media/Music/Other/bare.m4a");
        // The path leads back to the existing file of track 100, so it is the ".." in it that gets
        // it refused.
        tracks << fileTrack("Climbing", "00000000000000F2",
                            "file://localhost" + encoded(album + "/../Album/01 plain.mp3"));
        tracks << fileTrack("Folder", "00000000000000F3", location(album));
        // Exists and can be opened, but is no regular file.
        tracks << fileTrack("Device", "00000000000000F4", "file:///dev/null");
        tracks << fileTrack("FIFO", "00000000000000F5", location(pipe));
        // A well-formed path inside the media folder to a file that nothing creates.
        tracks << fileTrack("Gone", "00000000000000F6", location(other + "/gone.mp3"));

        QJsonArray playlists;
        QJsonArray all;
        // Lists all 25 tracks, 100 to 124, so the two built-in playlists that follow would be easy
        // to notice if they were imported.
        for (int i = 100; i < 100 + tracks.size(); ++i)
            all << i;
        // This playlist and the next four are left out, each for a mark of its own: master,
        // distinguished kind, not visible, smart criteria or smart info.
        playlists << QJsonObject {{"Name", "Library"}, {"Master", true}, {"Visible", false},
                                  {"Playlist Persistent ID", "1000000000000000"},
                                  {"Playlist Items", all}};
        playlists << QJsonObject {{"Name", "Music"}, {"Distinguished Kind", 4},
                                  {"Playlist Persistent ID", "1000000000000001"},
                                  {"Playlist Items", all}};
        playlists << QJsonObject {{"Name", "Hidden"}, {"Visible", false},
                                  {"Playlist Persistent ID", "1000000000000002"},
                                  {"Playlist Items", QJsonArray {100}}};
        playlists << QJsonObject {{"Name", "Smart"}, {"Smart Criteria", "c"},
                                  {"Playlist Persistent ID", "1000000000000003"},
                                  {"Playlist Items", QJsonArray {100}}};
        playlists << QJsonObject {{"Name", "Smarter"}, {"Smart Info", "i"},
                                  {"Playlist Persistent ID", "1000000000000004"}};
        // A folder is imported as a playlist without entries, unlike the built-in and smart ones.
        playlists << QJsonObject {{"Name", "A Folder"}, {"Folder", true},
                                  {"Playlist Persistent ID", "1000000000000005"}};
        // The numbers are out of order to show that the playlist's own order is kept. 124, 104,
        // 107 and 102 name tracks that are not imported and leave no gap; 109 drops out too when
        // the filter is on.
        playlists << QJsonObject {{"Name", "Mix"}, {"Visible", true},
                                  {"Playlist Persistent ID", "1000000000000006"},
                                  {"Playlist Items", QJsonArray {109, 108, 124, 100, 104, 114, 107,
                                                                  117, 102, 101}}};
        return QJsonObject {{"files", array(files)},
                            {"covers", QJsonArray {QJsonObject {{"path", album + "/cover.png"},
                                                                {"rgb", QJsonArray {200, 10, 10}}}}},
                            {"tracks", tracks},
                            {"playlists", playlists}};
    }

    // A small library for the re-import edits: three tracks of one album
    // with a cover, two playlists.
    QJsonObject smallLibrary()
    {
        // The tracks become rows 1 to 3 and the playlists rows 1 and 2 of a new database. The
        // statements in reimport_data() name these row ids, so a change here has to be carried
        // over there.
        const QString album = mediaFolder() + "/Artist/Album";
        QStringList files;
        QJsonArray tracks;
        for (int i = 0; i < 3; ++i) {
            const QString path = album + QString("/0%1.mp3").arg(i);
            files << path;
            QJsonObject track = fileTrack(QString("Song %1").arg(i),
                                          QString("00000000000000A%1").arg(i), location(path));
            track["Track Number"] = i + 1;
            // Just the middle track is part of a compilation, so the flag differs between tracks
            // of the same folder.
            track["Compilation"] = i == 1;
            track["Genre"] = "Pop";
            tracks << track;
        }
        QJsonArray playlists;
        playlists << QJsonObject {{"Name", "Mix"},
                                  {"Playlist Persistent ID", "1000000000000006"},
                                  {"Playlist Items", QJsonArray {100, 101, 102}}};
        // Its entry takes row 4 of playlist_tracks, after the three of "Mix". That is why the rows
        // that a changed "Mix" inserts start at 5.
        playlists << QJsonObject {{"Name", "Other"},
                                  {"Playlist Persistent ID", "1000000000000007"},
                                  {"Playlist Items", QJsonArray {102}}};
        return QJsonObject {{"files", array(files)},
                            {"covers", QJsonArray {QJsonObject {{"path", album + "/cover.png"},
                                                                {"rgb", QJsonArray {0, 90, 200}}}}},
                            {"tracks", tracks},
                            {"playlists", playlists}};
    }

private slots:
    void initTestCase()
    {
        // Comes before any test so that settings are written to a temporary file, which init()
        // needs for the database path.
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
    }
    void init()
    {
        // Takes away the files, links and pipes of the previous row. A pipe left behind would make
        // the next mkfifo() at the same path fail.
        QDir(libraryFolder()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        // Has to follow the creation of the new folder and come before any createSource(), which
        // puts its database there.
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
    }
    // Runs after the test function has returned and its local source is gone. A connection that is
    // still registered means that a source or an importer did not close its own.
    void cleanup() { QVERIFY(QSqlDatabase::connectionNames().isEmpty()); }

    // Each row is one spelling of a location. An empty expected path means that the track is
    // refused and counted as missing, without failing the parse.
    void locations_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("expected");
        const QString folder = mediaFolder() + "/Loc";
        const QString file = folder + "/Ünï ä #1 100%.mp3";
        const QString plain = folder + "/plain.mp3";
        const QString movedMedia = libraryFolder() + "/iTunes Media/Music/Moved/m.mp3";
        const QString movedMusic = libraryFolder() + "/iTunes Music/Moved/n.mp3";
        QTest::newRow("localhost, UTF-8") << "file://localhost" + encoded(file) << file;
        // The path starts with a slash, so this prefix gives the three slashes of a URL with an
        // empty host.
        QTest::newRow("file:///") << "file://" + encoded(file) << file;
        QTest::newRow("bare path") << plain << plain;
        QTest::newRow("bare path, encoded") << encoded(plain) << plain;
        // Puts a raw "Ü" back among the encoded bytes, since a location may mix both; decoding has
        // to leave the raw letter alone.
        QTest::newRow("unencoded non-ASCII")
            << "file://localhost" + QString(encoded(file)).replace("%C3%9C", "Ü") << file;
        // Both "iTunes Media" here and "iTunes Music" in the next row mark where the part to look
        // for begins. The files have different names, m.mp3 and n.mp3, so each is found through
        // its own folder.
        QTest::newRow("moved iTunes Media")
            << "file://localhost/Volumes/Old%20Disk/iTunes/iTunes%20Media/Music/Moved/m.mp3"
            << movedMedia;
        QTest::newRow("moved iTunes Music")
            << "file://localhost/Volumes/Old/iTunes/iTunes%20Music/Moved/n.mp3" << movedMusic;
        // Has the folder name to search by, but no such file below the library; the next row has a
        // path without either folder name, so there is nothing to look for.
        QTest::newRow("moved, present nowhere")
            << "file://localhost/Volumes/Old/iTunes/iTunes%20Media/none.mp3" << "";
        QTest::newRow("no media folder") << "file://localhost/Volumes/Old/none.mp3" << "";
        QTest::newRow("other host") << "file://server" + encoded(plain) << "";
        // The scheme is compared with its case, although the file itself exists.
        QTest::newRow("upper-case scheme") << "FILE://localhost" + encoded(plain) << "";
        QTest::newRow("http") << "http://localhost" + encoded(plain) << "";
        QTest::newRow("relative") << "iTunes Media/Music/Loc/plain.mp3" << "";
        QTest::newRow("localhost alone") << "file://localhost" << "";
        QTest::newRow("empty") << "" << "";
        // Leads to the existing plain.mp3 and is still refused: a path with a ".." part is not
        // resolved first and judged afterwards.
        QTest::newRow("dot-dot") << "file://localhost" + folder + "/../Loc/plain.mp3" << "";
        // "%2E%2E" turns into ".." by decoding, so the parts of the path have to be checked after
        // that step and not before.
        QTest::newRow("encoded dot-dot") << "file://localhost" + folder + "/%2E%2E/Loc/plain.mp3"
                                         << "";
        QTest::newRow("dot") << "file://localhost" + folder + "/./plain.mp3" << "";
        // Starts with the name of a media folder, so the search for a moved library would follow
        // it, but the rest climbs out of the library again.
        QTest::newRow("moved, climbing")
            << "file://localhost/x/iTunes%20Media/../../../../etc/passwd" << "";
        // "%00" decodes to a NUL character, at which a C string ends: a system call would see the
        // name of the existing plain.mp3 and not the one given.
        QTest::newRow("NUL") << "file://localhost" + encoded(plain) + "%00.txt" << "";
        QTest::newRow("folder") << "file://localhost" + encoded(folder) << "";
        QTest::newRow("device") << "file:///dev/null" << "";
        QTest::newRow("FIFO") << "file://localhost" + encoded(folder + "/pipe.mp3") << "";
        // Only regular audio files, by their canonical path; a moved library
        // is looked for only where its folder's links really lead inside it.
        const QString outside = QDir::homePath() + "/outside";
        // A regular file with a valid URL; it fails for want of an audio suffix.
        QTest::newRow("secret by file:///") << "file://" + encoded(outside + "/secret") << "";
        // The link's own name ends in .mp3 but its target's does not, and the target is what
        // counts.
        QTest::newRow("link to the secret") << "file://localhost" + encoded(folder + "/link.mp3")
                                            << "";
        QTest::newRow("not audio, in the media folder")
            << "file://localhost" + encoded(folder + "/notes.txt") << "";
        // Expects the path of the target. Two names for one file therefore end up as the same path
        // in the database.
        QTest::newRow("link to an audio file") << "file://localhost" + encoded(folder + "/alias.mp3")
                                               << plain;
        // A regular file with an audio suffix, reached through the "Escape" link; it is refused
        // because the canonical path lies outside the library folder.
        QTest::newRow("moved, through a link out")
            << "file://localhost/Volumes/Old/iTunes/iTunes%20Media/Escape/secret.mp3" << "";
        QTest::newRow("moved, not audio")
            << "file://localhost/Volumes/Old/iTunes/iTunes%20Media/Music/Loc/notes.txt" << "";
    }
    void locations()
    {
        QFETCH(QString, where);
        QFETCH(QString, expected);
        const QString folder = mediaFolder() + "/Loc";
        // Creates the "Loc" folder on its way and needs the path to be free, which init() has seen
        // to.
        QVERIFY(mkfifo(folder + "/pipe.mp3"));
        QVERIFY(writeLibrary(QJsonObject {
            {"files",
             array({folder + "/Ünï ä #1 100%.mp3", folder + "/plain.mp3",
                    libraryFolder() + "/iTunes Media/Music/Moved/m.mp3",
                    libraryFolder() + "/iTunes Music/Moved/n.mp3"})},
            {"tracks", QJsonArray {fileTrack("T", "00000000000000A0", where)}}}));
        writeHostileFiles();
        // A failed QVERIFY in the helper returns from the helper alone, so the test itself has to
        // ask whether to go on.
        if (QTest::currentTestFailed())
            return;
        auto parse = parseFile(libraryFile(), LIBRARY_ID);
        QVERIFY(parse->ok);
        // A refused track is no error: the parse succeeds, nothing is handed to the recorder, and
        // the missing count takes its place.
        if (expected.isEmpty()) {
            QCOMPARE(parse->recorder.tracks.size(), 0);
            QCOMPARE(parse->missing, 1);
        } else {
            QCOMPARE(parse->recorder.tracks.size(), 1);
            QCOMPARE(parse->recorder.tracks[0].data["path"].toString(), expected);
            QCOMPARE(parse->missing, 0);
        }
    }

    // A hostile library's secret is neither imported nor named in the
    // database or the log.
    void hostileLibrary()
    {
        const QString folder = mediaFolder() + "/Loc";
        const QString outside = QDir::homePath() + "/outside";
        // Four of the five tracks are refused, each in its own way: a direct URL, a link, a file
        // of another kind, and a folder link found through the search for moved libraries. The
        // last one shows that the import goes on after them.
        QVERIFY(writeLibrary(QJsonObject {
            {"files", array({folder + "/plain.mp3"})},
            {"tracks",
             QJsonArray {
                 fileTrack("Direct", "00000000000000A0", "file://" + encoded(outside + "/secret")),
                 fileTrack("Link", "00000000000000A1", location(folder + "/link.mp3")),
                 fileTrack("Notes", "00000000000000A2", location(folder + "/notes.txt")),
                 fileTrack("Escape", "00000000000000A3",
                           "file://localhost/Old/iTunes%20Media/Escape/secret.mp3"),
                 fileTrack("Plain", "00000000000000A4", location(folder + "/plain.mp3"))}}}));
        writeHostileFiles();
        if (QTest::currentTestFailed())
            return;
        // The message handler is a plain function pointer, so its lambda can't capture anything
        // and has to reach the list through a static. A static outlives the test, hence the
        // clear().
        static QStringList warnings;
        warnings.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                warnings << text;
                // Messages are passed on to the earlier handler. It is still null if a message
                // arrives between the installation and the assignment of its return value.
                if (previous)
                    previous(type, context, text);
            });
        auto source = createSource();
        QVERIFY(source);
        const ImportResult result = runImport(source.get());
        // Put back before the comparisons, so that their own output no longer goes through the
        // collecting handler.
        qInstallMessageHandler(previous);
        QCOMPARE(result.failures, QStringList());
        QCOMPARE(result.missing, 4);
        const auto tracks = tracksByPersistentId(dump(dbFile(source.get())));
        QCOMPARE(tracks.keys(), QStringList {"00000000000000A4"});
        // The source is still open here, so recent writes may sit in the write-ahead log and not
        // yet in the main file; both are searched.
        const QByteArray bytes
            = fileBytes(dbFile(source.get())) + fileBytes(dbFile(source.get()) + "-wal");
        QVERIFY(!bytes.contains("SECRET-CONTENT"));
        // Looks for the folder and not just for the file, so a stored path of either secret would
        // show.
        QVERIFY(!bytes.contains(outside.toUtf8()));
        QVERIFY(!bytes.contains("notes.txt"));
        for (const QString& line : qAsConst(warnings))
            QVERIFY2(!line.contains(outside + "/secret") && !line.contains("SECRET-CONTENT"),
                     qPrintable(line));
    }

    // A library file's values are outside input: a log line quotes a few
    // hundred characters of one and says how long it was, at every import.
    void loggedValuesBounded()
    {
        const QString folder = mediaFolder() + "/Loc";
        // Names no existing file, so the track is skipped and its location is logged; at a million
        // characters, an uncut log line would be about as long.
        const QString huge = "file://localhost/" + QString(1000000, QChar('x')) + ".mp3";
        const QString longType = QString(5000, QChar('T'));
        // Its location is valid, so the log line it causes is about the type alone.
        QJsonObject oddType = fileTrack("Odd", "00000000000000B1", location(folder + "/plain.mp3"));
        oddType["Track Type"] = longType;
        QVERIFY(writeLibrary(QJsonObject {
            {"files", array({folder + "/plain.mp3"})},
            {"tracks", QJsonArray {fileTrack("Huge", "00000000000000B0", huge), oddType,
                                   fileTrack("Plain", "00000000000000B2",
                                             location(folder + "/plain.mp3"))}}}));
        if (QTest::currentTestFailed())
            return;
        static QStringList lines;
        lines.clear();
        static QtMessageHandler previous = nullptr;
        // Collects without passing anything on, so a line that is too long does not flood the
        // test's output.
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
        auto source = createSource();
        QVERIFY(source);
        const ImportResult result = runImport(source.get());
        qInstallMessageHandler(previous);
        // Neither value fails the import; both tracks are merely skipped.
        QCOMPARE(result.failures, QStringList());
        bool hugeNamed = false;
        bool typeNamed = false;
        for (const QString& line : qAsConst(lines)) {
            // The limit covers the whole line, text around the value included. The failure message
            // is cut to 200 characters, since the line at fault could be huge.
            QVERIFY2(line.size() < 1000, qPrintable(line.left(200)));
            // Some of the value has to be quoted, not just the fact that a path was skipped.
            hugeNamed = hugeNamed || (line.contains("skipping path:") && line.contains("xxxx"));
            typeNamed = typeNamed || line.contains("ignoring unknown trackType:");
        }
        QVERIFY(hugeNamed);
        QVERIFY(typeNamed);
        bool lengthSaid = false;
        // The closing words of the note on the full length. One line with them is enough.
        for (const QString& line : qAsConst(lines))
            lengthSaid = lengthSaid || line.contains("characters)");
        QVERIFY(lengthSaid);
    }

    // The whole library, filtering on and off, as python3's sqlite3 reads
    // the database afterwards.
    void importTable_data()
    {
        QTest::addColumn<bool>("filterHighDefinition");
        QTest::newRow("filter on") << true;
        QTest::newRow("filter off") << false;
    }
    void importTable()
    {
        QFETCH(bool, filterHighDefinition);
        QVERIFY(writeLibrary(tableLibrary()));
        auto source = createSource(LIBRARY_ID, filterHighDefinition);
        QVERIFY(source);
        const ImportResult result = runImport(source.get());
        QCOMPARE(result.failures, QStringList());
        // Tracks 118 to 124, whose locations are refused. Tracks left out by type and tracks held
        // back by the filter are not counted here.
        QCOMPARE(result.missing, 7);

        const QString other = mediaFolder() + "/Other/";
        QVariantList filtered;
        // The inner list is wrapped in a QVariant because appending a QVariantList to another one
        // would add its elements one by one instead of nesting it.
        filtered << QVariant(QVariantList {"aac", 44100, 0, true, other + "protected.m4a"});
        QStringList imported {"00000000000000A0", "00000000000000A1", "00000000000000D0",
                              "00000000000000D2", "00000000000000D4", "00000000000000E0",
                              "00000000000000E1", "00000000000000E2", "00000000000000E3"};
        // The additions follow the track numbers 109, 111 and 113, after the protected track 107,
        // since the filtered list is compared in order.
        if (filterHighDefinition) {
            filtered << QVariant(QVariantList {"alac", 44101, 0, false, other + "alac44101.m4a"})
                     << QVariant(QVariantList {"aiff", 96001, 0, false, other + "aiff96001.m4a"})
                     << QVariant(QVariantList {"wav", 96001, 0, false, other + "wav96001.m4a"});
        } else {
            imported << "00000000000000D1" << "00000000000000D3" << "00000000000000D5";
        }
        // The ids are compared as a list, so order counts, and with the filter off D1, D3 and D5
        // were just added behind the E ids.
        std::sort(imported.begin(), imported.end());
        QCOMPARE(result.filtered, filtered);

        const QJsonObject dumped = dump(dbFile(source.get()));
        const auto tracks = tracksByPersistentId(dumped);
        QCOMPARE(tracks.keys(), imported);
        const QJsonObject plain = tracks["00000000000000A0"];
        const QString album = mediaFolder() + "/Artist/Album";
        QCOMPARE(plain["title"].toString(), QString("Plain"));
        QCOMPARE(plain["performer"].toString(), QString("The Artist"));
        QCOMPARE(plain["albumArtist"].toString(), QString("Various"));
        QCOMPARE(plain["composer"].toString(), QString("Comp"));
        QCOMPARE(plain["conductor"].toString(), QString("Cond"));
        QCOMPARE(plain["album"].toString(), QString("The Album"));
        QCOMPARE(plain["genre"].toString(), QString("Rock"));
        QCOMPARE(plain["duration"].toInt(), 215123);
        QCOMPARE(plain["position"].toInt(), 7);
        QCOMPARE(plain["compilation"].toInt(), 1);
        QCOMPARE(plain["bitrate"].toInt(), 320);
        QCOMPARE(plain["path"].toString(), album + "/01 plain.mp3");
        // A track without a cover has -1, so a positive number means a row in the images table.
        QVERIFY(plain["coverId"].toInt() > 0);
        // The track after a full one keeps nothing of it.
        const QJsonObject lacking = tracks["00000000000000A1"];
        QCOMPARE(lacking["title"].toString(), QString("Lacking"));
        // A text that the library does not give is stored as null, while a number it does not give
        // is stored as 0.
        QVERIFY(lacking["genre"].isNull());
        QVERIFY(lacking["performer"].isNull());
        QCOMPARE(lacking["position"].toInt(), 0);
        QCOMPARE(lacking["duration"].toInt(), 0);
        QCOMPARE(lacking["compilation"].toInt(), 0);
        QCOMPARE(lacking["coverId"].toInt(), plain["coverId"].toInt());
        // Tracks 100 and 101 lie in the same folder and share its cover, which is stored once.
        QCOMPARE(dumped["images"].toInt(), 1);
        QCOMPARE(tracks["00000000000000D0"]["coverId"].toInt(), -1);
        QCOMPARE(tracks["00000000000000E0"]["path"].toString(),
                 mediaFolder() + "/Björk/Ära ½ #1 100%.mp3");
        QCOMPARE(tracks["00000000000000E1"]["path"].toString(), other + "triple.m4a");
        QCOMPARE(tracks["00000000000000E2"]["path"].toString(), other + "bare.m4a");
        QCOMPARE(tracks["00000000000000E3"]["path"].toString(),
                 libraryFolder() + "/iTunes Media/Music/Moved/m.mp3");

        const QJsonArray playlists = dumped["playlists"].toArray();
        QCOMPARE(playlists.size(), 2);
        QCOMPARE(playlists[0].toObject()["name"].toString(), QString("A Folder"));
        QCOMPARE(playlists[0].toObject()["tag"].toString(), QString("1000000000000005"));
        QCOMPARE(playlists[0].toObject()["entries"].toArray(), QJsonArray());
        QCOMPARE(playlists[1].toObject()["name"].toString(), QString("Mix"));
        // The expected entries are database ids looked up by persistent id, since the filter
        // changes which tracks get a row. In track numbers the list is 109 with the filter off,
        // then 108, 100, 114, 117 and 101.
        QJsonArray mix;
        if (!filterHighDefinition)
            mix << tracks["00000000000000D1"]["id"];
        mix << tracks["00000000000000D0"]["id"] << plain["id"] << tracks["00000000000000E0"]["id"]
            << tracks["00000000000000E3"]["id"] << lacking["id"];
        QCOMPARE(playlists[1].toObject()["entries"].toArray(), mix);
        // Kept with the data so that a later import can tell whether a file belongs to the same
        // library.
        QCOMPARE(dumped["properties"].toObject()["libraryPersistentId"].toString(), LIBRARY_ID);
    }

    // Without a cover in its folder a track takes the one of the iTunes
    // artwork cache; an id that is no hexadecimal id looks up nothing.
    void artworkCache()
    {
        const QString folder = mediaFolder() + "/NoCover";
        // The second id has a "G" as its last but one digit, so it is no hexadecimal number.
        QStringList ids {"00000000000000A5", "00000000000000G5"};
        for (const QString& id : ids) {
            // The folders come from the last three digits of the id, last one first, each as a
            // two-digit decimal. "...0A5" gives "05/10/00". For "...0G5" the conversion of "G"
            // fails and yields 0, which gives "05/00/00".
            const QString nibbles = QString("%1/%2/%3")
                                        .arg(id.right(1).toInt(nullptr, 16), 2, 10, QChar('0'))
                                        .arg(id.mid(14, 1).toInt(nullptr, 16), 2, 10, QChar('0'))
                                        .arg(id.mid(13, 1).toInt(nullptr, 16), 2, 10, QChar('0'));
            const QString itc = QString("%1/Album Artwork/Cache/%2/%3/%2-%4.itc")
                                    .arg(libraryFolder(), LIBRARY_ID, nibbles, id);
            const QByteArray layout = R"({"items": [{"width": 2, "height": 2, "format": "ARGb",
                "pixels": [[255, 255, 0, 0], [255, 0, 255, 0], [255, 0, 0, 255], [255, 9, 9, 9]]}]})";
            // Both ids get a file, so the second one would find a cover if the import took its "G"
            // for a 0.
            QCOMPARE(OrvaneTest::runPython("source/library/make_itc.py", {itc, layout}).exitCode, 0);
        }
        // Has no "covers" entry, so the tracks' folder offers no image and the cache is the next
        // place to look.
        QVERIFY(writeLibrary(QJsonObject {
            {"files", array({folder + "/1.mp3", folder + "/2.mp3"})},
            {"tracks", QJsonArray {fileTrack("Cached", ids[0], location(folder + "/1.mp3")),
                                   fileTrack("Odd id", ids[1], location(folder + "/2.mp3"))}}}));
        auto source = createSource();
        QVERIFY(source);
        QCOMPARE(runImport(source.get()).failures, QStringList());
        const auto tracks = tracksByPersistentId(dump(dbFile(source.get())));
        QVERIFY(tracks[ids[0]]["coverId"].toInt() > 0);
        QCOMPARE(tracks[ids[1]]["coverId"].toInt(), -1);
    }

    // Smart playlists whose rules are <data>, as iTunes writes them, or any
    // other element: none is handed off.
    void smartPlaylistsByData()
    {
        const QString folder = mediaFolder() + "/A";
        // The same value serves as info and as criteria: the keys make a playlist smart, and their
        // contents play no part.
        const QJsonObject data {{"data", "AQIDBA=="}};
        QJsonArray playlists;
        playlists << QJsonObject {{"Name", "Info"}, {"Smart Info", data},
                                  {"Playlist Persistent ID", "1000000000000001"},
                                  {"Playlist Items", QJsonArray {100}}};
        playlists << QJsonObject {{"Name", "Criteria"}, {"Smart Criteria", data},
                                  {"Playlist Persistent ID", "1000000000000002"},
                                  {"Playlist Items", QJsonArray {100}}};
        playlists << QJsonObject {{"Name", "Both"}, {"Smart Info", data}, {"Smart Criteria", data},
                                  {"Playlist Persistent ID", "1000000000000003"}};
        // An array has elements of its own, which the parser has to pass over as a whole to find
        // the keys after it.
        playlists << QJsonObject {{"Name", "Array"}, {"Smart Info", QJsonArray {1, 2}},
                                  {"Playlist Persistent ID", "1000000000000004"}};
        playlists << QJsonObject {{"Name", "Real"}, {"Smart Criteria", 1.5},
                                  {"Playlist Persistent ID", "1000000000000005"}};
        // Comes last, so it is read correctly only if the parser kept its place through the
        // unusual values before it.
        playlists << QJsonObject {{"Name", "Plain"},
                                  {"Playlist Persistent ID", "1000000000000006"},
                                  {"Playlist Items", QJsonArray {100}}};
        QVERIFY(writeLibrary(QJsonObject {
            {"files", array({folder + "/1.mp3"})},
            {"tracks", QJsonArray {fileTrack("One", "00000000000000A0", location(folder + "/1.mp3"))}},
            {"playlists", playlists}}));
        auto parse = parseFile(libraryFile(), LIBRARY_ID);
        QVERIFY(parse->ok);
        QCOMPARE(parse->recorder.playlists.size(), 1);
        QCOMPARE(parse->recorder.playlists[0].second.value("name").toString(), QString("Plain"));
    }

    // Tracks the database did not take are listed by no playlist.
    void refusedTrackStaysOut()
    {
        const QString folder = mediaFolder() + "/A";
        QVERIFY(writeLibrary(QJsonObject {
            {"files", array({folder + "/1.mp3", folder + "/2.mp3"})},
            {"tracks",
             QJsonArray {fileTrack("One", "00000000000000A0", location(folder + "/1.mp3")),
                         fileTrack("Two", "00000000000000A1", location(folder + "/2.mp3"))}},
            {"playlists",
             QJsonArray {QJsonObject {{"Name", "P"},
                                      {"Playlist Persistent ID", "1000000000000000"},
                                      {"Playlist Items", QJsonArray {101, 100, 101}}}}}}));
        // The last argument names the track that the recorder turns down, as a database might.
        auto parse = parseFile(libraryFile(), LIBRARY_ID, true, {"00000000000000A0"});
        QVERIFY(parse->ok);
        // The refused track was handed off like the other one; it is the answer that keeps it out
        // of the playlist.
        QCOMPARE(parse->recorder.tracks.size(), 2);
        QCOMPARE(parse->recorder.playlists.size(), 1);
        QCOMPARE(parse->recorder.playlists[0].first, QString("1000000000000000"));
        // Of the items 101, 100, 101 the refused 100 is gone, and 101 stays twice with its id 1: a
        // playlist may hold a track more than once, and that must survive.
        QCOMPARE(parse->recorder.playlists[0].second,
                 QVariantMap({{"name", "P"},
                              {"tag", "1000000000000000"},
                              {"tracks", QVariantList {1, 1}}}));
    }

    void libraryIds_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("handedOff");
        QTest::addColumn<QStringList>("failures");
        // Without a stored id, the one from the file is handed off to be kept. An equal one needs
        // no hand-off, and a different one ends the parse.
        QTest::newRow("none stored") << "" << QStringList {LIBRARY_ID} << QStringList();
        QTest::newRow("same") << LIBRARY_ID << QStringList() << QStringList();
        QTest::newRow("another") << "FEDCBA9876543210" << QStringList()
                                 << QStringList {"library ID mismatch"};
    }
    void libraryIds()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, handedOff);
        QFETCH(QStringList, failures);
        // An empty description still gives a valid library file with the usual id, which is all
        // this test needs.
        QVERIFY(writeLibrary(QJsonObject()));
        auto parse = parseFile(libraryFile(), stored);
        QCOMPARE(parse->ok, failures.isEmpty());
        QCOMPARE(parse->recorder.libraryIds, handedOff);
        QCOMPARE(parse->recorder.failures, failures);
    }

    // A failed import leaves the database as it was before it.
    void failuresRollBack_data()
    {
        QTest::addColumn<QString>("damage");
        // In the order in which they are reported: the particular cause first, then the general
        // message.
        QTest::addColumn<QStringList>("failures");
        const QStringList corrupted {CORRUPTED};
        const QStringList notFound {"iTunes library XML not found / not readable"};
        // "1" and "200" keep that many bytes from the start, "-12" leaves off the last twelve, and
        // "tracks" ends the file after the tracks and before the playlists, when much has already
        // been handed off.
        for (const char* cut : {"1", "200", "half", "tracks", "-12"})
            QTest::newRow(qPrintable(QString("cut at ") + cut)) << QString("cut:") + cut
                                                                  << corrupted;
        QTest::newRow("garbage") << "garbage" << corrupted;
        QTest::newRow("empty") << "empty" << corrupted;
        // The declaration of an entity is enough to stop the import, whether it is expanded from
        // the file itself or read from another one.
        QTest::newRow("entity bomb")
            << "bomb" << QStringList {"iTunes library XML declares entities", CORRUPTED};
        QTest::newRow("external entity")
            << "external" << QStringList {"iTunes library XML declares entities", CORRUPTED};
        QTest::newRow("another library id")
            << "id" << QStringList {"library ID mismatch", CORRUPTED};
        QTest::newRow("value over 1 MiB")
            << "long" << QStringList {"iTunes library XML value too long", CORRUPTED};
        QTest::newRow("key over 1 MiB")
            << "longkey" << QStringList {"iTunes library XML key too long", CORRUPTED};
        // These three share a message of their own: what lies at the path is no readable file, so
        // nothing is parsed and the general message does not follow.
        QTest::newRow("gone") << "gone" << notFound;
        QTest::newRow("FIFO") << "fifo" << notFound;
        QTest::newRow("folder") << "folder" << notFound;
    }
    void failuresRollBack()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, failures);
        QVERIFY(writeLibrary(smallLibrary()));
        auto source = createSource();
        QVERIFY(source);
        QCOMPARE(runImport(source.get()).failures, QStringList());
        // The state that each failed import has to leave behind, filled by a successful one so
        // that there is something to lose.
        const QString before = copyOf(source.get());
        QVERIFY(!before.isEmpty());

        // The next library differs in every row, so that whatever was
        // handed off before the failure would show.
        QJsonObject next = smallLibrary();
        QJsonArray tracks = next["tracks"].toArray();
        for (int i = 0; i < tracks.size(); ++i) {
            // Reading from a QJsonArray gives a copy, so the changed object has to be put back,
            // and so does the array afterwards.
            QJsonObject track = tracks[i].toObject();
            track["Name"] = "Changed " + track["Name"].toString();
            tracks[i] = track;
        }
        next["tracks"] = tracks;
        if (damage == "id")
            next["libraryId"] = "FEDCBA9876543210";
        QVERIFY(writeLibrary(next));
        QFile file(libraryFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray xml = file.readAll();
        file.close();
        // The DOCTYPE damages keep what comes before "<!DOCTYPE", insert their own declaration and
        // go on from this position.
        const int header = xml.indexOf("<plist");
        if (damage.startsWith("cut:")) {
            const QString at = damage.mid(4);
            int cut = at == "half"     ? xml.size() / 2
                : at == "tracks" ? xml.indexOf("<key>Playlists</key>")
                                 : at.toInt();
            // A negative position counts from the end: in a file of 1000 bytes, -12 becomes 988.
            if (cut < 0)
                cut += xml.size();
            xml.truncate(cut);
        } else if (damage == "garbage") {
            // The fixed seed gives the same bytes at each run, so a failure can be repeated.
            QRandomGenerator random(27);
            xml.resize(4096);
            for (char& c : xml)
                c = char(random.bounded(256));
        } else if (damage == "empty") {
            xml.clear();
        } else if (damage == "bomb") {
            // Each entity stands for ten of the one before it, so a9 would expand to a billion
            // times "lol", three billion characters from a few hundred bytes.
            QByteArray entities = "<!DOCTYPE plist [<!ENTITY a0 \"lol\">";
            for (int i = 1; i < 10; ++i)
                entities += QString("<!ENTITY a%1 \"%2\">")
                                .arg(i)
                                .arg(QString("&a%1;").arg(i - 1).repeated(10))
                                .toLatin1();
            entities += "]>";
            xml = xml.left(xml.indexOf("<!DOCTYPE")) + entities + xml.mid(header);
            // The declaration needs a use to be tested in earnest; the first track's title is
            // where the expansion would happen.
            xml.replace("<string>Changed Song 0</string>", "<string>&a9;</string>");
        } else if (damage == "external") {
            xml = xml.left(xml.indexOf("<!DOCTYPE"))
                + "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + xml.mid(header);
            xml.replace("<string>Changed Song 0</string>", "<string>&x;</string>");
        } else if (damage == "long") {
            // One byte over the limit of 1 MiB, in the second track, so the first one has already
            // been read when the import fails.
            xml.replace("<string>Changed Song 1</string>",
                        "<string>" + QByteArray(1024 * 1024 + 1, 'x') + "</string>");
        } else if (damage == "longkey") {
            // Replaces the key in all three tracks; the first one is enough to fail.
            xml.replace("<key>Genre</key>", "<key>" + QByteArray(1024 * 1024 + 1, 'k') + "</key>");
        }
        if (damage == "gone" || damage == "fifo" || damage == "folder") {
            // Both a pipe and a folder need the path to be free. Opening a pipe that has no writer
            // for reading would block, so the import has to look at the kind of file before it
            // opens it.
            QVERIFY(QFile::remove(libraryFile()));
            if (damage == "fifo")
                QVERIFY(mkfifo(libraryFile()));
            if (damage == "folder")
                QVERIFY(QDir().mkpath(libraryFile()));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(xml);
            file.close();
        }

        const ImportResult result = runImport(source.get());
        QCOMPARE(result.failures, failures);
        QCOMPARE(result.changedSignals, 0);
        QCOMPARE(diff(before, source.get()), QStringList());
        // Unlike diff(), this includes the stamp, so a failed import must not even count it up.
        QCOMPARE(sqldiff(before, dbFile(source.get())), QString());
    }

    // A library file naming a track or a playlist twice by its persistent
    // id: the first entry counts, and importing it again changes nothing.
    void unchangedWithDuplicates()
    {
        QJsonObject library = smallLibrary();
        QJsonArray tracks = library["tracks"].toArray();
        // Keeps the persistent id of the first track and takes a new title and genre, so it would
        // show if the second entry overwrote the first.
        QJsonObject twin = tracks[0].toObject();
        twin["Name"] = "Twin";
        twin["Genre"] = "Jazz";
        tracks << twin; // 103
        QJsonArray playlists = library["playlists"].toArray();
        // Has the persistent id of "Other". Its items would change that playlist if the second
        // entry counted.
        QJsonObject twinList = playlists[1].toObject();
        twinList["Name"] = "Twin list";
        twinList["Playlist Items"] = QJsonArray {103, 101};
        playlists << twinList;
        library["tracks"] = tracks;
        library["playlists"] = playlists;
        QVERIFY(writeLibrary(library));
        auto source = createSource();
        QVERIFY(source);
        ImportResult first = runImport(source.get());
        QCOMPARE(first.failures, QStringList());
        // The twins are not reported. The extra parentheses keep the commas within the braces from
        // being read as separate macro arguments.
        QCOMPARE(first.changes, (QMap<QString, int>({{"SyncTrack", 3}, {"SyncPlaylist", 2}})));
        const auto rows = tracksByPersistentId(dump(dbFile(source.get())));
        QCOMPARE(rows["00000000000000A0"]["title"].toString(), QString("Song 0"));
        const QString before = copyOf(source.get());
        const int stamp = source->db()->getStamp();

        // Two rounds, because an import that switched between the two entries could look right
        // after one of them.
        for (int round = 0; round < 2; ++round) {
            const ImportResult again = runImport(source.get());
            QCOMPARE(again.failures, QStringList());
            QCOMPARE(again.changes, (QMap<QString, int>()));
            QCOMPARE(again.changedSignals, 0);
            QCOMPARE(source->db()->getStamp(), stamp);
            // The plain sqldiff also covers the stamp and the other properties, so the import must
            // not have changed any row.
            QCOMPARE(sqldiff(before, dbFile(source.get())), QString());
        }
    }

    // An unchanged library writes nothing; each edit writes and reports
    // only itself.
    void reimport_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("statements");
        // The numbers that runImport() counts per kind of change, next to the SQL statements that
        // show what was really written.
        QTest::addColumn<int>("trackChanges");
        QTest::addColumn<int>("playlistChanges");
        QTest::newRow("unchanged") << "" << QStringList() << 0 << 0;
        // Database id 2 is the second track, "Song 1"; the others keep their rows untouched.
        QTest::newRow("title") << "title"
                               << QStringList {"UPDATE tracks SET title='New title' WHERE id=2;"}
                               << 1 << 0;
        // The image goes because no track uses it any more, and each of the three tracks that
        // shared it is written and reported.
        QTest::newRow("cover removed")
            << "cover"
            << QStringList {"DELETE FROM images WHERE id=1;",
                            "UPDATE tracks SET coverId=-1 WHERE id=1;",
                            "UPDATE tracks SET coverId=-1 WHERE id=2;",
                            "UPDATE tracks SET coverId=-1 WHERE id=3;"}
            << 3 << 0;
        QTest::newRow("playlist renamed")
            << "rename" << QStringList {"UPDATE playlists SET name='Renamed' WHERE id=1;"} << 0
            << 1;
        // A changed order replaces the playlist's entries instead of moving them: rows 1 to 3 go
        // and rows 5 to 7 come. The items 102, 100, 101 become track ids 3, 1, 2 at positions 0,
        // 1, 2.
        QTest::newRow("reordered")
            << "reorder"
            << QStringList {"DELETE FROM playlist_tracks WHERE rowid=1;",
                            "DELETE FROM playlist_tracks WHERE rowid=2;",
                            "DELETE FROM playlist_tracks WHERE rowid=3;",
                            "INSERT INTO playlist_tracks(rowid,playlist,track,position) VALUES(5,1,3,0);",
                            "INSERT INTO playlist_tracks(rowid,playlist,track,position) VALUES(6,1,1,1);",
                            "INSERT INTO playlist_tracks(rowid,playlist,track,position) VALUES(7,1,2,2);"}
            << 0 << 1;
        // The track goes at the end of the import, after every playlist.
        QTest::newRow("track dropped")
            << "drop"
            << QStringList {"DELETE FROM playlist_tracks WHERE rowid=1;",
                            "DELETE FROM playlist_tracks WHERE rowid=2;",
                            "DELETE FROM playlist_tracks WHERE rowid=3;",
                            "INSERT INTO playlist_tracks(rowid,playlist,track,position) VALUES(5,1,1,0);",
                            "INSERT INTO playlist_tracks(rowid,playlist,track,position) VALUES(6,1,3,1);",
                            "DELETE FROM tracks WHERE id=2;"}
            << 0 << 1;
    }
    void reimport()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, statements);
        QFETCH(int, trackChanges);
        QFETCH(int, playlistChanges);
        QVERIFY(writeLibrary(smallLibrary()));
        auto source = createSource();
        QVERIFY(source);
        ImportResult first = runImport(source.get());
        QCOMPARE(first.failures, QStringList());
        QCOMPARE(first.changes, (QMap<QString, int>({{"SyncTrack", 3}, {"SyncPlaylist", 2}})));
        // One signal for the whole import, however many tracks and playlists it brought.
        QCOMPARE(first.changedSignals, 1);
        const QString before = copyOf(source.get());
        const int stamp = source->db()->getStamp();

        QJsonObject library = smallLibrary();
        QJsonArray tracks = library["tracks"].toArray();
        QJsonArray playlists = library["playlists"].toArray();
        QJsonObject mix = playlists[0].toObject();
        if (edit == "title") {
            QJsonObject track = tracks[1].toObject();
            track["Name"] = "New title";
            tracks[1] = track;
        } else if (edit == "cover") {
            // Both steps are needed: without the entry the next writeLibrary() does not create the
            // image again, and the file from the first one is still on disk.
            library.remove("covers");
            QVERIFY(QFile::remove(mediaFolder() + "/Artist/Album/cover.png"));
        } else if (edit == "rename") {
            mix["Name"] = "Renamed";
        } else if (edit == "reorder") {
            mix["Playlist Items"] = QJsonArray {102, 100, 101};
        } else if (edit == "drop") {
            // The track keeps its number slot: the library lists it no more.
            QJsonObject track = tracks[1].toObject();
            // A URL track is not imported, so its row is dropped. Taking it out of the array
            // instead would turn number 102 into 101 and change what the playlists mean.
            track["Track Type"] = "URL";
            tracks[1] = track;
            // The two items become track ids 1 and 3 at positions 0 and 1. The playlist is
            // reported as changed, while the removed track adds nothing to the track changes.
            mix["Playlist Items"] = QJsonArray {100, 102};
        }
        playlists[0] = mix;
        library["tracks"] = tracks;
        library["playlists"] = playlists;
        QVERIFY(writeLibrary(library));

        const ImportResult again = runImport(source.get());
        QCOMPARE(again.failures, QStringList());
        // Kinds without a change are absent from the reported map, and a zero entry would make the
        // comparison fail.
        QMap<QString, int> changes;
        if (trackChanges)
            changes["SyncTrack"] = trackChanges;
        if (playlistChanges)
            changes["SyncPlaylist"] = playlistChanges;
        QCOMPARE(again.changes, changes);
        QCOMPARE(diff(before, source.get()), statements);
        if (statements.isEmpty()) {
            QCOMPARE(sqldiff(before, dbFile(source.get())), QString());
            QCOMPARE(again.changedSignals, 0);
            QCOMPARE(source->db()->getStamp(), stamp);
        } else {
            QCOMPARE(again.changedSignals, 1);
            // The stamp goes up by one per import that changes something, not by one per row.
            QCOMPARE(source->db()->getStamp(), stamp + 1);
        }
        if (edit == "cover") {
            setMasterSourceId(source->db(), 4);
            const QVariantMap map = source->db()->buildTrackAsMap(1);
            QCOMPARE(map["title"].toString(), QString("Song 0"));
            // A track whose cover id is -1 is described without the key, so users of the map can
            // go by its presence.
            QVERIFY(!map.contains("image_id"));
        }
    }

    // Deleting the importer at any point of a large import stops it soon,
    // and the aborted batch leaves nothing.
    void destroyDuringImport_data()
    {
        QTest::addColumn<int>("handOffs");
        // From right after the start, through the first hand-offs, to one short of the 2000 that
        // the library is written with, so that both ends of the import are covered.
        for (int n : {0, 1, 2, 25, 400, 1999})
            QTest::newRow(qPrintable(QString("after %1").arg(n))) << n;
    }
    void destroyDuringImport()
    {
        QFETCH(int, handOffs);
        QVERIFY(writeBigLibrary(2000, 40, 20));
        auto source = createSource();
        QVERIFY(source);
        // The database belongs to the source, which is declared before the importer and therefore
        // outlives it.
        ITunesSourceDb* db = source->db();
        // The test drives the importer directly instead of through runImport(), so it has to open
        // the batch itself and end it below.
        QVERIFY(db->beginTrackImport());
        auto importer = std::make_unique<ITMLImport>(source.get());
        QSignalSpy failed(importer.get(), &ITMLImport::failed);
        importer->start();
        // Handles events while it waits, so the import can proceed. With 0 there is no wait, and
        // the importer is destroyed while it may not have begun.
        if (handOffs > 0)
            QTRY_VERIFY_WITH_TIMEOUT(db->importProgress().second >= handOffs, 120000);
        QElapsedTimer timer;
        timer.start();
        // The destructor has to stop the import and return; the limit is generous for slow
        // machines but far below a hang.
        importer.reset();
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        // Delivers whatever was still queued, so a late failure signal would be counted before the
        // check. Being destroyed is not a failure and must not be reported as one.
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 0);
        // Comes after the importer is gone, so nothing can hand off further tracks to a batch that
        // is being undone.
        db->abortTrackImport();
        QCOMPARE(db->numTracks(), 0);
    }
};

ORVANE_TEST_MAIN(TestITMLImport)
#include "tst_itmlimport.moc"
