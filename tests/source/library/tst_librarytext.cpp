/*
 * Checks the length bound on library texts at three points: in the cutting functions themselves,
 * in the SQLite file after an import or a rename, and in the maps built from stored rows. hugeText
 * and keptOf work as a pair, the first making an input whose surrogate pair lies across the bound,
 * the second the result that keeps no half of it. The settings are shared by the whole run, while
 * init gives each test its own database folder, so a source has to be created and destroyed within
 * one test.
 */
#include "TestMain.h"

#include "FolderTestSupport.h"
#include "ITunesTestSupport.h"
#include "LibraryText.h"
#include "Settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

using FolderTest::folderData;
using FolderTest::scan;
using FolderTest::sqliteRows;

namespace {

// A character beyond the BMP: two UTF-16 units.
const QString CLEF = QString::fromUcs4(U"\U0001D11E");

// What make_sync_folder.py --huge writes: letter everywhere, CLEF at pairAt.
QString hugeText(QChar letter, int length, int pairAt)
{
    // The pair counts as one character of length but takes two units: length 10 with pairAt 3
    // gives 3 letters, the pair and 6 letters, 11 units in all. length must be greater than
    // pairAt, or the count of the tail goes negative.
    return QString(pairAt, letter) + CLEF + QString(length - pairAt - 1, letter);
}

// The start of such a text as the library keeps it: the pair straddles the
// bound, so the cut ends before it.
QString keptOf(QChar letter)
{
    // Holds only for texts made with pairAt at MAX_LENGTH - 1, as the tests here do. The pair then
    // takes the units at MAX_LENGTH - 1 and MAX_LENGTH, and a plain cut would keep its first half.
    return QString(LibraryText::MAX_LENGTH - 1, letter);
}

// Global because a Qt message handler is a plain function and can't capture a test's locals.
QStringList g_messages;
// Null until libraryNamesCut has installed recordMessage, hence the check before the call.
QtMessageHandler g_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    if (g_previous)
        g_previous(type, context, text);
}

}

// The texts a library takes from outside (tags of a folder's files, an
// iTunes library's tracks and playlists, a library's name) are kept, and
// handed to the master, cut to a bound, never splitting a character; log
// lines quote only part of them.
class TestLibraryText : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_settingsDir;
    // Made anew for each test, unlike m_settingsDir, which has to outlive them all because the ini
    // file is set once.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        // Scans run when the tests ask for them.
        Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INITIAL_INTERVAL,
                           3600000);
        Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL, 3600000);
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The folder has to be there before a test creates a library, since the database path set
        // next points to it.
        QVERIFY(QDir(m_dir->path()).mkdir("db"));
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->filePath("db"));
    }
    void cleanup()
    {
        // Checked before the folder goes: a connection still open means that a source outlived its
        // test and would lose its file while using it. On failure the reset below is skipped, and
        // the next init replaces the folder.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        m_dir.reset();
    }

    void cut_data()
    {
        const int max = LibraryText::MAX_LENGTH;
        // QVariant columns let strings, bytes, a number and an invalid value pass through the same
        // checks.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("short") << QVariant("Song") << QVariant("Song");
        QTest::newRow("empty") << QVariant(QString()) << QVariant(QString());
        QTest::newRow("at the bound") << QVariant(QString(max, 'x')) << QVariant(QString(max, 'x'));
        QTest::newRow("one over") << QVariant(QString(max + 1, 'x')) << QVariant(QString(max, 'x'));
        // Were the bound 5, this would be 4 letters and a pair, 6 units: cutting at 5 would split
        // the pair, so 4 units are left.
        QTest::newRow("pair across the bound")
            << QVariant(QString(max - 1, 'x') + CLEF) << QVariant(QString(max - 1, 'x'));
        // The opposite case: with a bound of 5, the pair fills the fourth and fifth units and is
        // kept, and only the "y" goes.
        QTest::newRow("pair ending at the bound") << QVariant(QString(max - 2, 'x') + CLEF + "y")
                                                  << QVariant(QString(max - 2, 'x') + CLEF);
        // Longer than the bound on purpose, so the row shows that bytes are left alone for their
        // type and not for their size.
        QTest::newRow("bytes left")
            << QVariant(QByteArray(max + 10, 'b')) << QVariant(QByteArray(max + 10, 'b'));
        QTest::newRow("number left") << QVariant(7) << QVariant(7);
        QTest::newRow("null left") << QVariant() << QVariant();
    }
    void cut()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QCOMPARE(LibraryText::cutValue(value), expected);
        // The same value goes through the function for whole tracks. The path beside it must come
        // out complete, because a shortened path would name another file.
        QVariantMap track {{"title", value}, {"path", QByteArray(3000, 'p')}, {"position", 3}};
        track = LibraryText::cutTrackTexts(track);
        QCOMPARE(track.value("title"), expected);
        QCOMPARE(track.value("path").toByteArray(), QByteArray(3000, 'p'));
    }

    // A file of a music folder whose tags are megabytes long: its track
    // holds them cut, in the database and in what the master is sent; a
    // track stored long before the cut is sent cut too.
    void folderTagsCutAtImport()
    {
        const QString lib = m_dir->filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        const int pairAt = LibraryText::MAX_LENGTH - 1;
        const OrvaneTest::ProcessResult made = OrvaneTest::runPython(
            "source/server/make_sync_folder.py",
            {m_dir->path(), "--huge", lib + "/huge.mp3", "2000000", QString::number(pairAt)},
            QByteArray(), 120000);
        QVERIFY2(made.exitCode == 0, made.err.constData());

        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(lib)));
        QVERIFY(scan(source));
        const QString file = SourceDb::databasePath(source.db()->fileName());
        // Read from the file itself, so this checks what was stored, apart from the cut that
        // buildTrackAsMap makes when it builds its map.
        const QJsonArray rows = sqliteRows(
            file, "SELECT id, title, performer, album, albumArtist, genre FROM tracks");
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        // The album artist is expected to equal the performer here; the iTunes test gives the two
        // different letters.
        const QVariantMap expected {{"title", keptOf('t')},
                                    {"performer", keptOf('p')},
                                    {"album", keptOf('a')},
                                    {"albumArtist", keptOf('p')},
                                    {"genre", keptOf('g')}};
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());

        const int id = row.value("id").toInt();
        QVariantMap sent = source.db()->buildTrackAsMap(id);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(sent.value(it.key()).toString(), it.value().toString());

        // Stored whole by an earlier version: sent cut all the same.
        const OrvaneTest::ProcessResult updated
            = OrvaneTest::run("sqlite3",
                              {file,
                               QString("UPDATE tracks SET title='%1' WHERE id=%2")
                                   .arg(hugeText('o', 100000, pairAt))
                                   .arg(id)});
        // The statement travels as one command argument, which Linux limits to 128 KiB. The title
        // of 100000 characters takes 100003 bytes in UTF-8 and fits; one of 300000 would not.
        QCOMPARE(updated.exitCode, 0);
        // The new letter shows that the title comes from the changed row and not from the import.
        sent = source.db()->buildTrackAsMap(id);
        QCOMPARE(sent.value("title").toString(), keptOf('o'));
    }

    // An iTunes library's track and playlist texts are kept cut as well.
    void itunesTextsCutAtImport()
    {
        const int pairAt = LibraryText::MAX_LENGTH - 1;
        const QString media = ITunesTest::mediaFolder() + "/Huge";
        // Each text has a letter of its own, so a value that lands in the wrong column fails the
        // comparison too.
        QJsonObject track {{"Name", hugeText('t', 300000, pairAt)},
                           {"Persistent ID", "00000000000000C0"},
                           {"Track Type", "File"},
                           {"Kind", "MPEG audio file"},
                           {"Artist", hugeText('p', 300000, pairAt)},
                           {"Album", hugeText('a', 300000, pairAt)},
                           {"Album Artist", hugeText('r', 300000, pairAt)},
                           {"Composer", hugeText('c', 300000, pairAt)},
                           {"Genre", hugeText('g', 300000, pairAt)},
                           {"Location", QJsonObject {{"path", media + "/huge.mp3"}}}};
        const QJsonObject playlist {{"Name", hugeText('l', 300000, pairAt)},
                                    {"Playlist Persistent ID", "00000000000000D0"},
                                    {"Playlist Items", QJsonArray {100}}};
        QVERIFY(ITunesTest::writeLibrary(QJsonObject {{"files", QJsonArray {media + "/huge.mp3"}},
                                                      {"tracks", QJsonArray {track}},
                                                      {"playlists", QJsonArray {playlist}}}));
        auto source = ITunesTest::createSource();
        QVERIFY(source);
        const ITunesTest::ImportResult result = ITunesTest::runImport(source.get());
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(", ")));

        const QJsonObject dumped
            = ITunesTest::dump(SourceDb::databasePath(source->db()->fileName()));
        const QJsonArray tracks = dumped.value("tracks").toArray();
        QCOMPARE(tracks.size(), 1);
        const QJsonObject row = tracks.at(0).toObject();
        const QVariantMap expected {{"title", keptOf('t')},    {"performer", keptOf('p')},
                                    {"album", keptOf('a')},    {"albumArtist", keptOf('r')},
                                    {"composer", keptOf('c')}, {"genre", keptOf('g')}};
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());
        const QJsonArray playlists = dumped.value("playlists").toArray();
        QCOMPARE(playlists.size(), 1);
        QCOMPARE(playlists.at(0).toObject().value("name").toString(), keptOf('l'));
        // The id comes from the dump, so the map checked next is built from the same row whose
        // stored name was just compared.
        const int playlistId = playlists.at(0).toObject().value("id").toInt();
        QCOMPARE(source->db()->buildPlaylistAsMap(playlistId).value("name").toString(),
                 keptOf('l'));
    }

    // A library's name, however long the caller made it, is kept cut, and
    // the lines that quote it stay short.
    void libraryNamesCut()
    {
        const QString lib = m_dir->filePath("named");
        QVERIFY(QDir().mkpath(lib));
        const int pairAt = LibraryText::MAX_LENGTH - 1;
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(lib, hugeText('n', 1000000, pairAt))));
        QCOMPARE(source.name(), keptOf('n'));
        QCOMPARE(source.db()->proposalData().value("name").toString(), keptOf('n'));
        const QString file = SourceDb::databasePath(source.db()->fileName());
        // Queries the file at each call, so it serves before and after the rename. SQLite's
        // length() counts a pair as one character: a name that kept the pair would give
        // MAX_LENGTH, one more than expected.
        const auto storedLength = [&] {
            return FolderTest::sqliteValue(file,
                                           "SELECT length(value) FROM properties WHERE key='name'");
        };
        QCOMPARE(storedLength(), QString::number(LibraryText::MAX_LENGTH - 1));

        // Renaming is a second way in for a name, and must cut it as creation does.
        source.rename(hugeText('m', 1000000, pairAt));
        QCOMPARE(source.name(), keptOf('m'));
        QCOMPARE(storedLength(), QString::number(LibraryText::MAX_LENGTH - 1));

        // Emptied right before the handler is swapped, so the count below covers just the one
        // setProperty call.
        g_messages.clear();
        g_previous = qInstallMessageHandler(recordMessage);
        source.setProperty("x", 1);
        // Restored before the checks, since a failing check returns from the test at once and
        // would leave recordMessage installed.
        qInstallMessageHandler(g_previous);
        QCOMPARE(g_messages.size(), 1);
        QVERIFY(g_messages.first().contains("AbstractSource::setProperty: un-handled key"));
        // The failure text is shortened as well, or an overlong line would flood the test's
        // output.
        QVERIFY2(g_messages.first().size() < 500, qPrintable(g_messages.first().left(200)));
    }
};

ORVANE_TEST_MAIN(TestLibraryText)
#include "tst_librarytext.moc"
