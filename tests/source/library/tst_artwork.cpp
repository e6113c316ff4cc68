/*
 * Checks where a track's artwork is taken from: a picture inside the audio file, an iTunes cache
 * file, the iTunes "Album Artwork" tree, or an image beside the track. Python scripts make the
 * input files: the covers once for the whole run in m_covers, the cache files as each test asks
 * for them in m_dir. Most tests are a table of rows plus one body that builds the row's files,
 * calls the reader and compares bytes. The fake pictures are runs of one byte value, so the bytes
 * that come back tell which file or item was chosen. One test carries raw pixels on through the
 * image store's JPEG encoder.
 */
#include "TestMain.h"

#include "EmbeddedArtwork.h"
#include "FolderArtwork.h"
#include "ITCFile.h"
#include "ITunesArtwork.h"
#include "ImageStoreBase.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

#include <unistd.h>

namespace {

// Gives empty bytes both for an empty file and for one that does not open, so a caller must check
// that what it expects is not empty before comparing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders first, so tests can name files in folders that do not exist
// yet. A short or failed write gives false, since write() then returns another count than the size
// asked for.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An entry that lists as a file but does not open for reading, also for root
// (who reads files whatever their mode): a link to a write-only kernel file.
bool makeUnreadable(const QString& path)
{
    if (geteuid() != 0)
        return writeFile(path, "secret") && QFile::setPermissions(path, QFile::WriteOwner);
    // Where this kernel file is absent, or the link cannot be made, the result is false and the
    // caller skips its test rather than failing it.
    const QString writeOnly = "/proc/sys/vm/compact_memory";
    return QFile::exists(writeOnly) && QFile::link(writeOnly, path);
}

// An item of an artwork cache file as make_itc.py takes it.
QJsonObject encodedItem(int width, int height, int fill, int bytes)
{
    // "fill" is a pair of byte value and count: encodedItem(600, 600, 2, 700) holds 700 bytes of
    // value 2, which is what filled(2, 700) expects back. Width and height are only claims in the
    // item's header; the bytes are no real picture.
    return {{"width", width}, {"height", height}, {"fill", QJsonArray {fill, bytes}}};
}

QByteArray filled(int fill, int bytes) { return QByteArray(bytes, char(fill)); }

}

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TestArtwork : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_covers;
    // Kept instead of failing in initTestCase(), because a failure there would stop all the tests,
    // also those that need no covers. Only embedded() reads it.
    QString m_coverError;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Returns the file's path, or an empty string when the script fails; a caller should check
    // this, as a parse of a file that was never made also gives empty bytes. The script must
    // create missing parent folders, since itunesLookup() passes nested names and makes only the
    // top folder itself.
    QString makeItc(const QString& name, const QJsonObject& layout)
    {
        const OrvaneTest::ProcessResult made = OrvaneTest::runPython(
            "source/library/make_itc.py",
            {path(name), QString::fromUtf8(QJsonDocument(layout).toJson(QJsonDocument::Compact))});
        return made.exitCode == 0 ? path(name) : QString();
    }

private slots:
    void initTestCase()
    {
        // The covers are made once: the tools take a few seconds.
        const OrvaneTest::ProcessResult made = OrvaneTest::runPython(
            "source/library/make_covers.py", {m_covers.path()}, QByteArray(), 240000);
        if (made.exitCode != 0)
            m_coverError = QString::fromUtf8(made.err + made.out);
    }
    // Runs before every test and every data row, so each starts in an empty folder; replacing the
    // pointer deletes the folder of the row before.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // An empty cover means that nothing may be found; otherwise it names a file in m_covers whose
    // bytes must come back exactly.
    void embedded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cover");
        QTest::newRow("MP3, eyeD3") << "eyed3.mp3"
                                    << "cover.jpg";
        QTest::newRow("MP3, two pictures: the first") << "two_pictures.mp3"
                                                      << "first_apic.bin";
        QTest::newRow("MP3, non-ASCII name") << "Ünïcødé ♪ – Nº 1.mp3"
                                             << "cover.jpg";
        QTest::newRow("MP3, ID3v1 only") << "id3v1.mp3" << QString();
        QTest::newRow("MP3, untagged") << "untagged.mp3" << QString();
        // A picture cut short must give nothing, not the part that is there. The FLAC and M4A rows
        // below hold their readers to the same.
        QTest::newRow("MP3, cut inside the picture") << "truncated.mp3" << QString();
        QTest::newRow("FLAC, metaflac") << "metaflac.flac"
                                        << "cover.png";
        QTest::newRow("FLAC, no picture") << "plain.flac" << QString();
        QTest::newRow("FLAC, cut inside the picture") << "truncated.flac" << QString();
        QTest::newRow("M4A AAC, AtomicParsley") << "aac.m4a"
                                                << "cover.jpg";
        QTest::newRow("M4A ALAC, AtomicParsley") << "alac.m4a"
                                                 << "cover.png";
        QTest::newRow("M4A, two covers: the first") << "two_covers.m4a"
                                                    << "first_covr.bin";
        QTest::newRow("M4A, cut inside the cover") << "truncated.m4a" << QString();
        QTest::newRow("AIFF, mutagen") << "mutagen.aiff"
                                       << "cover.gif";
        QTest::newRow("WAV, mutagen") << "mutagen.wav"
                                      << "cover.jpg";
        // The file has a picture, yet the expected result is empty: pictures in Ogg Vorbis files
        // are not returned.
        QTest::newRow("Ogg Vorbis with a picture") << "vorbis.ogg" << QString();
        QTest::newRow("an image, not audio") << "cover.png" << QString();
        QTest::newRow("missing") << "missing.mp3" << QString();
    }
    void embedded()
    {
        QFETCH(QString, file);
        QFETCH(QString, cover);
        if (!m_coverError.isEmpty())
            QFAIL(qPrintable("the tools could not make the covers: " + m_coverError));
        const QByteArray found = extractEmbeddedArtwork(m_covers.filePath(file));
        if (cover.isEmpty()) {
            QVERIFY(found.isEmpty());
        } else {
            const QByteArray expected = readFile(m_covers.filePath(cover));
            // Without this check, a cover file that is missing would read as empty and match a
            // reader that found nothing.
            QVERIFY(!expected.isEmpty());
            QVERIFY2(found == expected, qPrintable(QString("%1 bytes, expected %2")
                                                       .arg(found.size())
                                                       .arg(expected.size())));
        }
    }

    // The choice depends on order as well as size. With 128, 600, 1000 the 600 item wins although
    // the 1000 one after it holds more bytes (900 against 700); with 1000 first, the later 600 one
    // does not replace it. In the rows with a damaged section, that section holds 2000 bytes of
    // value 9, more than the 300 of the item before it, so a reader that wrongly took it would
    // show at once.
    void itcChoice_data()
    {
        QTest::addColumn<QJsonObject>("layout");
        QTest::addColumn<QByteArray>("expected");
        // Sizes grow with the pictures, as in the real files.
        const QJsonObject small = encodedItem(128, 128, 1, 300);
        const QJsonObject medium = encodedItem(600, 600, 2, 700);
        const QJsonObject large = encodedItem(1000, 1000, 3, 900);
        QTest::newRow("128, 600, 1000: the 600 one")
            << QJsonObject {{"items", QJsonArray {small, medium, large}}} << filled(2, 700);
        QTest::newRow("1000 first: the 1000 one")
            << QJsonObject {{"items", QJsonArray {large, small, medium}}} << filled(3, 900);
        QTest::newRow("128, 1000: the larger")
            << QJsonObject {{"items", QJsonArray {small, large}}} << filled(3, 900);
        QTest::newRow("a smaller 600 one after a larger one")
            << QJsonObject {{"items", QJsonArray {large, encodedItem(600, 600, 4, 100)}}}
            << filled(3, 900);
        // Both items are 600 by 600 with 700 bytes and differ only in their fill, 5 and 2, so the
        // result shows that the first one stays.
        QTest::newRow("an equal size does not replace")
            << QJsonObject {{"items", QJsonArray {encodedItem(600, 600, 5, 700), medium}}}
            << filled(5, 700);
        // A length of 0 would leave a walk through the sections on the same spot for ever, so it
        // must end the search and keep what was chosen before.
        QTest::newRow("a section length of 0 ends the search")
            << QJsonObject {{"items",
                             QJsonArray {small, QJsonObject {{"section_length", 0},
                                                             {"fill", QJsonArray {9, 2000}}}}}}
            << filled(1, 300);
        QTest::newRow("a section past the end keeps the choice")
            << QJsonObject {{"items", QJsonArray {small, QJsonObject {{"section_length", 99999},
                                                                      {"fill",
                                                                       QJsonArray {9, 2000}}}}}}
            << filled(1, 300);
        // The item says its header is 5000 bytes long, while the whole section is far shorter with
        // its 2000 bytes of data; the picture's start would lie beyond the section.
        QTest::newRow("a section shorter than its item header")
            << QJsonObject {{"items", QJsonArray {small, QJsonObject {{"header_field", 5000},
                                                                      {"fill",
                                                                       QJsonArray {9, 2000}}}}}}
            << filled(1, 300);
        QTest::newRow("a section shorter than its head")
            << QJsonObject {{"items", QJsonArray {small, QJsonObject {{"section_length", 40},
                                                                      {"fill",
                                                                       QJsonArray {9, 2000}}}}}}
            << filled(1, 300);
        QTest::newRow("a section not named item ends the search")
            << QJsonObject {{"items", QJsonArray {small, QJsonObject {{"name", "itex"},
                                                                      {"fill",
                                                                       QJsonArray {9, 2000}}}}}}
            << filled(1, 300);
        // 100 by 100 pixels of four bytes need 40000 bytes and the item has 2000. Unlike the
        // damaged sections above, this does not end the search: the 400-byte item after it is
        // still reached and beats the first one's 300.
        QTest::newRow("raw pixels not filling their picture are passed over")
            << QJsonObject {{"items", QJsonArray {small,
                                                  QJsonObject {{"format", "ARGb"},
                                                               {"width", 100},
                                                               {"height", 100},
                                                               {"fill", QJsonArray {9, 2000}}},
                                                  encodedItem(50, 50, 6, 400)}}}
            << filled(6, 400);
        // The picture must be found after a header of another length than the usual 208 bytes, so
        // its start has to come from the file and not from a constant.
        QTest::newRow("item header of 100 bytes")
            << QJsonObject {{"items", QJsonArray {QJsonObject {{"header_length", 100},
                                                               {"fill", QJsonArray {7, 33}}}}}}
            << filled(7, 33);
        // 4000000000 is above 2147483647, the largest signed 32-bit value, so a reader keeping it
        // in an int would see a negative length and might pass its bounds check. The qint64 keeps
        // the value whole on its way into the JSON.
        QTest::newRow("header length past the end")
            << QJsonObject {{"header_field", qint64(4000000000)}, {"items", QJsonArray {small}}}
            << QByteArray();
        QTest::newRow("no items") << QJsonObject {} << QByteArray();
        QTest::newRow("only empty items")
            << QJsonObject {{"items", QJsonArray {encodedItem(1, 1, 0, 0)}}} << QByteArray();
        QTest::newRow("not itch")
            << QJsonObject {{"magic", "itcx"}, {"items", QJsonArray {small}}} << QByteArray();
    }
    void itcChoice()
    {
        QFETCH(QJsonObject, layout);
        QFETCH(QByteArray, expected);
        const QString file = makeItc("a.itc", layout);
        QVERIFY(!file.isEmpty());
        // ignoreMessage() also fails the test when the message does not come, so an empty result
        // must be logged too. It has to be set before the call that logs.
        if (expected.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ITUNES ARTWORK\\] decode ITC: "));
        QCOMPARE(parseITC1File(file), expected);
    }

    // Pins the exact wording of the warnings. Because each expected message must arrive, a script
    // that failed to make its file would show as well: the missing file's message has an empty
    // name where "itcx" is expected.
    void itcLogLines()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             "[ITUNES ARTWORK] decode ITC: HEADER section name not 'itch', was (\"\")");
        QVERIFY(parseITC1File(path("missing.itc")).isEmpty());
        QTest::ignoreMessage(
            QtWarningMsg,
            "[ITUNES ARTWORK] decode ITC: HEADER section name not 'itch', was (\"itcx\")");
        QVERIFY(parseITC1File(makeItc("x.itc", {{"magic", "itcx"}})).isEmpty());
        // Two warnings come from one file: the wrongly named section ends the walk, and then no
        // picture has been chosen.
        QTest::ignoreMessage(QtWarningMsg,
                             "[ITUNES ARTWORK] decode ITC: section name not 'item', was (\"ite\")");
        QTest::ignoreMessage(QtWarningMsg,
                             "[ITUNES ARTWORK] decode ITC: failed to find any image data");
        QVERIFY(parseITC1File(makeItc("y.itc",
                                      {{"items", QJsonArray {QJsonObject {{"name", "ite"}}}}}))
                    .isEmpty());
    }

    // The 3x5 row is the one that can tell width from height in the tail; in the square ones a
    // swap would not show.
    void itcRawPixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("2x2") << 2 << 2;
        QTest::newRow("3x5") << 3 << 5;
        QTest::newRow("1x1") << 1 << 1;
    }
    void itcRawPixels()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QJsonArray pixels;
        QByteArray expected;
        for (int i = 0; i < width * height; ++i) {
            // With at most 15 pixels the four ranges stay apart: r 10 to 24, g 100 to 114, b 186
            // to 200, a 241 to 255. A swapped channel or pixel therefore changes the bytes. Pixels
            // are given to the script as A, R, G, B and expected back as B, G, R, A, so the first
            // one becomes 200, 100, 10, 255.
            const int a = 255 - i, r = 10 + i, g = 100 + i, b = 200 - i;
            pixels.append(QJsonArray {a, r, g, b});
            expected += char(b);
            expected += char(g);
            expected += char(r);
            expected += char(a);
        }
        // The tail is 12 bytes: width and height as big-endian 32-bit numbers, then "ARGB". For
        // 3x5 the whole result is 3 * 5 * 4 + 12 = 72 bytes.
        char tail[8];
        qToBigEndian(quint32(width), tail);
        qToBigEndian(quint32(height), tail + 4);
        expected += QByteArray(tail, 8) + "ARGB";
        const QJsonObject item {
            {"format", "ARGb"}, {"width", width}, {"height", height}, {"pixels", pixels}};
        const QByteArray raw = parseITC1File(makeItc("raw.itc", {{"items", QJsonArray {item}}}));
        QCOMPARE(raw.size(), width * height * 4 + 12);
        QVERIFY(raw.endsWith("ARGB"));
        QCOMPARE(raw.toHex(), expected.toHex());
    }

    // Raw pixels from a cache file reach the store with their colours: four
    // quadrants large enough for JPEG to keep each colour.
    void itcRawPixelsStored()
    {
        const QList<QColor> quadrants {Qt::red, Qt::green, Qt::blue, QColor(255, 128, 0)};
        QJsonArray pixels;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Integer division picks the quadrant, left to right and then down: x 20, y 5
                // gives 0 * 2 + 1 = 1, green; x 20, y 20 gives 3, orange.
                const QColor c = quadrants[(y / 16) * 2 + x / 16];
                pixels.append(QJsonArray {255, c.red(), c.green(), c.blue()});
            }
        }
        const QJsonObject item {
            {"format", "ARGb"}, {"width", 32}, {"height", 32}, {"pixels", pixels}};
        const QByteArray raw = parseITC1File(makeItc("raw.itc", {{"items", QJsonArray {item}}}));
        QByteArray jpeg;
        QVERIFY(ImageStoreBase::encodeImage(raw, jpeg));
        const QImage image = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(image.size(), QSize(32, 32));
        for (int q = 0; q < 4; ++q) {
            // Samples the middle of each quadrant, for example (8, 24) for q = 2, eight pixels
            // from its edges, where JPEG blurs neighbouring colours. JPEG is lossy, hence the
            // tolerance of 12 per channel; red and blue swapped would be far outside it.
            const QColor got = image.pixelColor((q % 2) * 16 + 8, (q / 2) * 16 + 8);
            QVERIFY2(qAbs(got.red() - quadrants[q].red()) <= 12
                         && qAbs(got.green() - quadrants[q].green()) <= 12
                         && qAbs(got.blue() - quadrants[q].blue()) <= 12,
                     qPrintable(QString("quadrant %1: %2").arg(q).arg(got.name())));
        }
    }

    // Below the library's folder, three folders are named after the id's last three hex digits,
    // last one first, as two-digit decimal numbers: an id ending in DEF lies in 15/14/13. Rows for
    // refused ids still put a file where a careless lookup would end up, so an empty result means
    // the id was refused and not merely that no file was there.
    void itunesLookup_data()
    {
        QTest::addColumn<QString>("persistentId");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("found");
        const QString lib = "0011223344556677";
        const QString abcdef = "0123456789ABCDEF";
        const QString inCache = "Cache/" + lib + "/15/14/13/" + lib + "-" + abcdef;
        const QString inDownload = "Download/" + lib + "/15/14/13/" + lib + "-" + abcdef;
        const QString inLocal = "Local/" + lib + "/15/14/13/" + lib + "-" + abcdef;
        const QString inCloud = "Cloud/" + lib + "/15/14/13/" + lib + "-" + abcdef;
        QTest::newRow("the last three digits, in Cache")
            << abcdef << QStringList {inCache + ".itc"} << inCache + ".itc";
        // The folder numbers are the same for either case of the digits, but the file name keeps
        // the id's letters as given.
        QTest::newRow("lower-case digits")
            << "0123456789abcdef"
            << QStringList {"Local/" + lib + "/15/14/13/" + lib + "-0123456789abcdef.itc"}
            << "Local/" + lib + "/15/14/13/" + lib + "-0123456789abcdef.itc";
        QTest::newRow("short id: missing digits are 00")
            << "F" << QStringList {"Cloud/" + lib + "/15/00/00/" + lib + "-F.itc"}
            << "Cloud/" + lib + "/15/00/00/" + lib + "-F.itc";
        // The files are listed in another order than the search, so neither the order in the row
        // nor that of creation can produce the right answer.
        QTest::newRow("Download before Local, Cache and Cloud")
            << abcdef
            << QStringList {inCache + ".itc", inCloud + ".itc", inLocal + ".itc",
                            inDownload + ".itc"}
            << inDownload + ".itc";
        QTest::newRow("Local before Cache and Cloud")
            << abcdef << QStringList {inCloud + ".itc", inCache + ".itc", inLocal + ".itc"}
            << inLocal + ".itc";
        QTest::newRow("Cache before Cloud")
            << abcdef << QStringList {inCloud + ".itc", inCache + ".itc"} << inCache + ".itc";
        QTest::newRow(".itc2 when no .itc")
            << abcdef << QStringList {inCloud + ".itc2"} << inCloud + ".itc2";
        // The file ending outranks the folder: Download comes first among the folders, but its
        // .itc2 loses to an .itc in Cloud, the last one.
        QTest::newRow(".itc anywhere before .itc2")
            << abcdef << QStringList {inDownload + ".itc2", inCloud + ".itc"}
            << inCloud + ".itc";
        QTest::newRow("none") << abcdef << QStringList {} << QString();
        // G is no hex digit; the file lies in 00/14/13, where a conversion that turns G into 0
        // would look.
        QTest::newRow("not hex")
            << "0123456789ABCDEG"
            << QStringList {"Cache/" + lib + "/00/14/13/" + lib + "-0123456789ABCDEG.itc"}
            << QString();
        // Read as a path, this id would lead to the file beside its folder.
        QTest::newRow("a path, not an id")
            << "1/../ABC"
            << QStringList {"Cache/" + lib + "/12/11/10/" + lib + "-1/placeholder",
                            "Cache/" + lib + "/12/11/10/ABC.itc"}
            << QString();
        QTest::newRow("empty") << QString() << QStringList {"00/00/00/" + lib + "-.itc"}
                               << QString();
        // All digits are valid here, and the last three, 0, F and E, lead to 00/15/14, where the
        // file is; the id is refused for its length.
        QTest::newRow("33 digits")
            << "0123456789ABCDEF0123456789ABCDEF0"
            << QStringList {"Cache/" + lib + "/00/15/14/" + lib
                            + "-0123456789ABCDEF0123456789ABCDEF0.itc"}
            << QString();
    }
    void itunesLookup()
    {
        QFETCH(QString, persistentId);
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        const QDir artwork(path("Album Artwork"));
        QVERIFY(artwork.mkpath("."));
        // Every file a picture of its own, told apart by its bytes.
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY(QFileInfo::exists(makeItc(
                "Album Artwork/" + files[i],
                {{"items", QJsonArray {encodedItem(600, 600, 'a' + i, 10 + i)}}})));
        }
        // The library file and the "Album Artwork" folder beside it must exist before the
        // ITunesArtwork is made, which otherwise warns of an invalid artwork folder.
        QVERIFY(writeFile(path("iTunes Library.xml"), "<plist/>"));
        ITunesArtwork itunes(path("iTunes Library.xml"), "0011223344556677");
        if (found.isEmpty()) {
            QVERIFY(itunes.artworkForPersistentId(persistentId).isEmpty());
            return;
        }
        // Each file has a single item, so its picture is all that follows the 284 bytes of file
        // header and the item's 208, that is from byte 492 on.
        QCOMPARE(itunes.artworkForPersistentId(persistentId),
                 readFile(artwork.filePath(found)).mid(284 + 208));
        // section('/', 2) drops the first two parts: "Cache/0011223344556677/15/14/13/..." becomes
        // "15/14/13/...", the path relative to the library's own folder.
        QCOMPARE(itunes.findPathInDirs(found.section('/', 2)), artwork.filePath(found));
    }

    // With no artwork folder, a lookup folder left empty would turn the cache path into one
    // relative to the working directory. The test puts a valid file at just that path and makes
    // m_dir the working directory.
    void itunesWithoutArtworkFolder()
    {
        // Lookup folders left unset must not read the working directory.
        const QString relative = "15/14/13/0011223344556677-0123456789ABCDEF.itc";
        QVERIFY(!makeItc(relative, {{"items", QJsonArray {encodedItem(600, 600, 1, 10)}}})
                     .isEmpty());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[ITUNES ARTWORK\\] Invalid artwork folder: "));
        ITunesArtwork itunes(path("iTunes Library.xml"), "0011223344556677");
        const QByteArray art = itunes.artworkForPersistentId("0123456789ABCDEF");
        const QString foundPath = itunes.findPathInDirs(relative);
        // The working directory belongs to the whole process and is put back before the checks: a
        // failing QVERIFY returns at once and would leave later tests in a folder that init()
        // deletes.
        QDir::setCurrent(before);
        QVERIFY(art.isEmpty());
        QVERIFY(foundPath.isNull());
    }

    // The file lies directly in Cache, where it would be found if the bad library id were merely
    // dropped and the folder still searched.
    void itunesBadLibraryId()
    {
        QVERIFY(QDir().mkpath(path("Album Artwork/Cache")));
        QVERIFY(!makeItc("Album Artwork/Cache/x-0123456789ABCDEF.itc",
                         {{"items", QJsonArray {encodedItem(600, 600, 1, 10)}}})
                     .isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid library persistent id"));
        ITunesArtwork itunes(path("iTunes Library.xml"), "../Cache/x");
        QVERIFY(itunes.findPathInDirs("x-0123456789ABCDEF.itc").isNull());
        QVERIFY(itunes.artworkForPersistentId("0123456789ABCDEF").isEmpty());
    }

    // Each row has at most one image that may be chosen, so no order among several images is
    // promised here. The track is in each row because a lookup for a track that does not exist
    // finds nothing.
    void folderChoice_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("jpg") << QStringList {"track.mp3", "folder.jpg"} << "folder.jpg";
        QTest::newRow("jpeg") << QStringList {"track.mp3", "cover.jpeg"} << "cover.jpeg";
        QTest::newRow("png") << QStringList {"track.mp3", "front.png"} << "front.png";
        QTest::newRow("gif") << QStringList {"track.mp3", "a.gif"} << "a.gif";
        QTest::newRow("upper case") << QStringList {"track.mp3", "FOLDER.JPG"} << "FOLDER.JPG";
        QTest::newRow("mixed case") << QStringList {"track.mp3", "Cover.PnG"} << "Cover.PnG";
        // The names test the ending: "jpg" has no dot, and in "cover.jpg.txt" the last ending is
        // what counts.
        QTest::newRow("other files only")
            << QStringList {"track.mp3", "cover.bmp", "cover.webp", "notes.txt", "jpg", "cover.jpg.txt"}
            << QString();
        QTest::newRow("hidden image") << QStringList {"track.mp3", ".cover.jpg"} << QString();
        QTest::newRow("a folder named like an image")
            << QStringList {"track.mp3", "art.jpg/inside.txt"} << QString();
        QTest::newRow("one image among others")
            << QStringList {"track.mp3", "b.txt", "c.png", "d.log"} << "c.png";
    }
    void folderChoice()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        for (const QString& name : files)
            QVERIFY(writeFile(path("album/" + name), "bytes of " + name.toUtf8()));
        FolderArtwork art;
        const QByteArray got = art.get(path("album/track.mp3"));
        QCOMPARE(got, chosen.isEmpty() ? QByteArray() : "bytes of " + chosen.toUtf8());
    }

    // The reader has to go on to the next image when one does not open, instead of giving up on
    // the folder.
    void folderUnreadableImagePassedOver()
    {
        QVERIFY(writeFile(path("album/track.mp3"), "audio"));
        QStringList unreadable;
        for (const QString name : {"a.jpg", "b.png", "c.gif", "d.jpeg"}) {
            if (!makeUnreadable(path("album/" + name)))
                QSKIP("no entry here that lists as a file and cannot be read");
            unreadable << name;
        }
        // The readable one must come after an unreadable one in the listing.
        for (int n = 0;; ++n) {
            // Listing order is up to the file system, so the readable file gets new names until an
            // unreadable one is listed ahead of it. Otherwise the reader could meet the readable
            // one first and the test would prove nothing. After 50 names the test fails instead of
            // looping on.
            QVERIFY(n < 50);
            const QString name = QString("readable%1.png").arg(n);
            QVERIFY(writeFile(path("album/" + name), "the readable one"));
            const QStringList listed = QDir(path("album"))
                                           .entryList(QDir::Files | QDir::NoDotAndDotDot,
                                                      QDir::Unsorted);
            const int readableAt = listed.indexOf(name);
            const bool unreadableFirst = std::any_of(
                unreadable.begin(), unreadable.end(),
                [&](const QString& u) { return listed.indexOf(u) < readableAt; });
            if (unreadableFirst)
                break;
            // The rejected name is removed, so that one readable image is left in the folder at
            // the end.
            QVERIFY(QFile::remove(path("album/" + name)));
        }
        FolderArtwork art;
        QCOMPARE(art.get(path("album/track.mp3")), QByteArray("the readable one"));
    }

    // The memory goes by folder, not by track, and covers folders without an image as well:
    // empty/two.mp3 is asked for the first time after a cover has appeared, and still gets
    // nothing. For "full" the old bytes come back, so the content is kept and not just the name.
    void folderRemembered()
    {
        QVERIFY(writeFile(path("empty/one.mp3"), "audio"));
        QVERIFY(writeFile(path("empty/two.mp3"), "audio"));
        QVERIFY(writeFile(path("full/one.mp3"), "audio"));
        QVERIFY(writeFile(path("full/cover.jpg"), "first"));
        FolderArtwork art;
        QVERIFY(art.get(path("empty/one.mp3")).isEmpty());
        QCOMPARE(art.get(path("full/one.mp3")), QByteArray("first"));
        // Listed once: later changes to the folders are not seen.
        QVERIFY(writeFile(path("empty/cover.jpg"), "late"));
        QVERIFY(writeFile(path("full/cover.jpg"), "changed"));
        QVERIFY(art.get(path("empty/two.mp3")).isEmpty());
        QCOMPARE(art.get(path("full/one.mp3")), QByteArray("first"));
        // A track that does not exist has nothing, and leaves nothing behind.
        QVERIFY(art.get(path("other/missing.mp3")).isEmpty());
        // The cover is written after the lookup of the missing track; had that lookup stored
        // "other" as a folder without images, the last check would find nothing.
        QVERIFY(writeFile(path("other/cover.png"), "other"));
        QVERIFY(writeFile(path("other/here.mp3"), "audio"));
        QCOMPARE(art.get(path("other/here.mp3")), QByteArray("other"));
    }

    void folderBudget()
    {
        // Room for about two folders' images: the least recently used goes.
        const QByteArray image(100000, 'x');
        // Each image starts with its folder's letter, so one byte tells whose it is, and is 100001
        // bytes long.
        for (const QString folder : {"a", "b", "c"}) {
            QVERIFY(writeFile(path(folder + "/t.mp3"), "audio"));
            QVERIFY(writeFile(path(folder + "/cover.jpg"), folder.toUtf8() + image));
        }
        FolderArtwork art(250000);
        QCOMPARE(art.get(path("a/t.mp3")).left(1), QByteArray("a"));
        QCOMPARE(art.get(path("b/t.mp3")).left(1), QByteArray("b"));
        // Asking for a again makes b the least recently used. Two images take 200002 bytes of the
        // 250000; c would bring them to 300003, so b is dropped.
        QCOMPARE(art.get(path("a/t.mp3")).left(1), QByteArray("a"));
        QCOMPARE(art.get(path("c/t.mp3")).left(1), QByteArray("c"));
        // Changing the files shows what is still in memory: a answers with its old lower-case "a",
        // while b, having been dropped, is read again and gives the new text.
        QVERIFY(writeFile(path("a/cover.jpg"), "A, kept"));
        QVERIFY(writeFile(path("b/cover.jpg"), "B, listed again"));
        QCOMPARE(art.get(path("a/t.mp3")).left(1), QByteArray("a"));
        QCOMPARE(art.get(path("b/t.mp3")), QByteArray("B, listed again"));
        // An image larger than the whole budget is still found.
        QVERIFY(writeFile(path("d/t.mp3"), "audio"));
        QVERIFY(writeFile(path("d/cover.png"), QByteArray(300000, 'd')));
        QCOMPARE(art.get(path("d/t.mp3")).size(), 300000);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included here
// for its meta-object code to be built.
ORVANE_TEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
