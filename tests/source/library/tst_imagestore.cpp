/*
 * Tests how the source database stores pictures: pictures made with ImageMagick, or put together
 * by hand, go in through addImage and come back through imageData. The results are judged by
 * outside programs, identify for the stored JPEG and sqlite3 for the rows. A test opens its own
 * library with openLibrary, naming a store type if it wants another than "DB". The directory is
 * made anew before each test and data row, so row and file counts start from nothing. The source
 * is closed after each, before the next directory replaces the one its database file is in.
 */
#include "TestMain.h"

#include "FSImageStore.h"
#include "Settings.h"
#include "TestLibrary.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace {

// ImageMagick's own programs, not the helper earlier on PATH.
const QString CONVERT = "/usr/bin/convert";
const QString IDENTIFY = "/usr/bin/identify";

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Raw picture bytes: the pixels, 4 bytes each, then width and height as big-endian 32-bit numbers,
// then the letters ARGB. The tail is thus 12 bytes, and a 2x2 picture is 16 + 12 = 28. The number
// of pixels is not held against width and height, which lets refusals_data build pictures whose
// sizes disagree.
QByteArray rawPixels(quint32 width, quint32 height, const QVector<quint32>& pixels)
{
    // The pixels are copied in the machine's own byte order, unlike the two sizes after them.
    QByteArray data(reinterpret_cast<const char*>(pixels.constData()), pixels.size() * 4);
    char tail[8];
    qToBigEndian(width, tail);
    qToBigEndian(height, tail + 4);
    // The length is given because the sizes hold zero bytes, at which a plain C string would end.
    return data + QByteArray(tail, 8) + "ARGB";
}

}

class TestImageStore : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_settingsDir;
    // A pointer, so that init() can swap in a new directory; the old one is deleted with its
    // files. It is declared before m_source, which is therefore destroyed first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestSource> m_source;

    // Valid only between openLibrary() and cleanup(); the source keeps ownership.
    TestSourceDb* db() const { return m_source->testDb(); }
    QString path(const QString& file) const { return m_dir->filePath(file); }
    void openLibrary(const QString& storeType = "DB")
    {
        m_source = std::make_unique<TestSource>();
        db()->storeType = storeType;
        // The bare name lands in the directory that init() put in the settings, which is why the
        // tests find the file at path("art.sourcedb").
        QVERIFY(db()->init("art.sourcedb"));
        QVERIFY(db()->getImageStore());
    }
    // Runs convert with its output in the test's directory and returns the bytes written, or an
    // empty array if the program failed. For "PNG24:p.png" the prefix is "PNG24:" and the name
    // "p.png", so the directory goes in between.
    QByteArray magick(const QStringList& arguments, const QString& file)
    {
        // An output format may be named in front of the file ("PNG24:p.png").
        const QString prefix = file.contains(':') ? file.section(':', 0, 0) + ":" : QString();
        // Without a colon the last section is the whole string, so a plain name passes unchanged.
        const QString name = file.section(':', -1);
        const OrvaneTest::ProcessResult made
            = OrvaneTest::run(CONVERT, arguments + QStringList {prefix + path(name)});
        return made.exitCode == 0 ? readFile(path(name)) : QByteArray();
    }
    // Gives format and size, such as "JPEG 600x150". The file stored.jpg stays behind, and
    // rawPixelColours() goes on to read it.
    QString identify(const QByteArray& bytes)
    {
        QFile file(path("stored.jpg"));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // Closing writes out what is still buffered, before another process reads the file.
        file.close();
        return QString::fromUtf8(
                   OrvaneTest::run(IDENTIFY, {"-format", "%m %wx%h", path("stored.jpg")}).out)
            .trimmed();
    }
    // The first number a query prints, be it a count or an id; output that is no number gives 0.
    // As a process of its own, sqlite3 sees only what has been committed.
    int count(const QString& sql)
    {
        return QString::fromUtf8(OrvaneTest::run("sqlite3", {path("art.sourcedb"), sql}).out)
            .trimmed()
            .toInt();
    }
    // A negative coverId is bound as an empty QVariant, which stores NULL: a track without a
    // cover.
    int addTrackWithCover(int coverId)
    {
        const int id = db()->addTrack("t");
        QSqlQuery query(db()->database());
        query.prepare("UPDATE tracks SET coverId=:c WHERE id=:id");
        query.bindValue(":c", coverId < 0 ? QVariant() : QVariant(coverId));
        query.bindValue(":id", id);
        query.exec();
        return id;
    }

private slots:
    // A skip here skips every test of the class.
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        if (!QFile::exists(CONVERT) || !QFile::exists(IDENTIFY))
            QSKIP("ImageMagick is not installed");
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
    }
    void cleanup() { m_source.reset(); }

    // The longer side is brought down to 600 and the other follows in proportion: 1200x300 is
    // halved to 600x150. 601x601 is one pixel over the limit, and 40x30 must not be enlarged. For
    // 4200x4100 the height is 600 * 4100 / 4200 = 585.7, stored as 585.
    void scaling_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("stored");
        for (const QString format : {"jpg", "png", "gif", "bmp"}) {
            const QList<QPair<QString, QString>> sizes {{"1200x300", "600x150"},
                                                        {"300x1200", "150x600"},
                                                        {"600x600", "600x600"},
                                                        {"601x601", "600x600"},
                                                        {"40x30", "40x30"}};
            for (const auto& size : sizes)
                QTest::addRow("%s %s", qPrintable(format), qPrintable(size.first))
                    << format << size.first << size.second;
        }
        // Decoded straight to its stored size.
        QTest::addRow("jpg 4200x4100") << "jpg" << "4200x4100" << "600x585";
    }
    void scaling()
    {
        QFETCH(QString, format);
        QFETCH(QString, size);
        QFETCH(QString, stored);
        openLibrary();
        const QByteArray input
            = magick({"-size", size, "gradient:red-blue"}, "input." + format);
        QVERIFY(!input.isEmpty());
        const int id = db()->addImage(input);
        QVERIFY(id > 0);
        QCOMPARE(identify(db()->imageData(id, 0)), "JPEG " + stored);
        // The same picture again: the same row.
        QCOMPARE(db()->addImage(input), id);
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 1);
    }

    // The two files differ in every respect but their pixels, so the same id shows that a picture
    // is matched by what it decodes to, not by its file's bytes.
    void oneRowForOnePicture()
    {
        openLibrary();
        // 8-bit colour without gamma or alpha, so both decode to the same pixels.
        const QByteArray png = magick({"-seed", "3", "-size", "64x48", "plasma:fractal", "-depth",
                                       "8", "-strip", "-type", "TrueColor"},
                                      "PNG24:" + QString("p.png"));
        QVERIFY(!png.isEmpty());
        QVERIFY(OrvaneTest::run(CONVERT, {path("p.png"), "BMP3:" + path("p.bmp")}).exitCode == 0);
        const int fromPng = db()->addImage(png);
        QVERIFY(fromPng > 0);
        QCOMPARE(db()->addImage(readFile(path("p.bmp"))), fromPng);
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 1);
    }

    // Full red and blue show up swapped channels; orange adds a middle value, 0x80 = 128 in green.
    void rawPixelColours_data()
    {
        QTest::addColumn<quint32>("argb");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << 0xffff0000u << QColor(255, 0, 0);
        QTest::newRow("green") << 0xff00ff00u << QColor(0, 255, 0);
        QTest::newRow("blue") << 0xff0000ffu << QColor(0, 0, 255);
        QTest::newRow("orange") << 0xffff8000u << QColor(255, 128, 0);
    }
    void rawPixelColours()
    {
        QFETCH(quint32, argb);
        QFETCH(QColor, colour);
        openLibrary();
        const int id = db()->addImage(rawPixels(2, 2, {argb, argb, argb, argb}));
        QVERIFY(id > 0);
        // This must come before the conversion below, as it writes the stored.jpg that is read
        // there.
        QCOMPARE(identify(db()->imageData(id, 0)), QString("JPEG 2x2"));
        // Each pixel as ImageMagick reads it, within what JPEG keeps.
        const QString text = QString::fromUtf8(
            OrvaneTest::run(CONVERT, {path("stored.jpg"), "-depth", "8", "txt:-"}).out);
        // Matches lines such as "0,0: (254,0,0)" and captures red, green and blue. The multiline
        // option lets ^ match at each line's start.
        const QRegularExpression pixel(R"(^\d+,\d+: \((\d+),(\d+),(\d+))",
                                       QRegularExpression::MultilineOption);
        int pixels = 0;
        for (auto it = pixel.globalMatch(text); it.hasNext(); ++pixels) {
            const auto m = it.next();
            QVERIFY2(qAbs(m.captured(1).toInt() - colour.red()) <= 12
                         && qAbs(m.captured(2).toInt() - colour.green()) <= 12
                         && qAbs(m.captured(3).toInt() - colour.blue()) <= 12,
                     qPrintable(m.captured(0)));
        }
        // Without this count, output that matched nowhere would pass with no pixel compared.
        QCOMPARE(pixels, 4);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an image") << QByteArray("not an image at all");
        // 2x2 needs 16 bytes of pixels and gets 12; the next row needs 4 and gets 8.
        QTest::newRow("raw, short") << rawPixels(2, 2, {1, 2, 3});
        QTest::newRow("raw, long") << rawPixels(1, 1, {1, 2});
        // No pixels needed and none given: the lengths agree, so the zero itself has to be
        // refused.
        QTest::newRow("raw, zero width") << rawPixels(0, 2, {});
        // 65536 x 65536 x 4 wraps to 0 in 32 bits: 12 bytes would "match".
        QTest::newRow("raw, wrapping size") << rawPixels(0x10000, 0x10000, {});
        QTest::newRow("pixel bomb") << readFile(OrvaneTest::testsPath("source/library/fuzz_imageencode_corpus/png_bomb"));
    }
    void refusals()
    {
        QFETCH(QByteArray, data);
        openLibrary();
        QCOMPARE(db()->addImage(data), -1);
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 0);
    }

    void orphans()
    {
        openLibrary();
        const QByteArray a = magick({"-size", "20x20", "xc:red"}, "a.png");
        const QByteArray b = magick({"-size", "20x20", "xc:blue"}, "b.png");
        QVERIFY(db()->beginBatchUpdate());
        // A NULL among the covers matters in SQL: "id NOT IN (1, NULL)" is never true, so a
        // cleanup written that way would delete nothing.
        addTrackWithCover(-1);
        const int idA = db()->addImage(a);
        const int idB = db()->addImage(b);
        const int track = addTrackWithCover(idA);
        QVERIFY(db()->endBatchUpdate());
        // The unused one went with the batch's end, despite the NULL cover.
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 1);
        QCOMPARE(count("SELECT id FROM images"), idA);
        QVERIFY(db()->imageData(idB, 0).isEmpty());

        db()->deleteTrack(track);
        // The batch changes nothing itself; its end is what must have cleared the image that lost
        // its track.
        QVERIFY(db()->beginBatchUpdate());
        QVERIFY(db()->endBatchUpdate());
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 0);
    }

    // A picture is known again by its bytes' digest, or comes encoded
    // already; either way its stored form is still looked up, so a row
    // deleted since is stored anew rather than named by a stale id.
    void knownBytesAfterTheirRowWent()
    {
        openLibrary();
        const QByteArray red = magick({"-size", "700x20", "xc:red"}, "red.png");
        const QByteArray blue = magick({"-size", "20x20", "xc:blue"}, "blue.png");
        const int first = db()->addImage(red);
        QVERIFY(first > 0);
        QCOMPARE(db()->addImage(red), first);
        QCOMPARE(db()->addImage(PreparedImage::prepare(red, true)), first);
        // The other way round: encoded first, then as plain bytes.
        const int other = db()->addImage(PreparedImage::prepare(blue, true));
        QVERIFY(other > first);
        QCOMPARE(db()->addImage(blue), other);

        // Deleted by plain SQL, so the store is not told that its rows are gone.
        QVERIFY(QSqlQuery(db()->database()).exec("DELETE FROM images"));
        const int again = db()->addImage(red);
        // AUTOINCREMENT does not hand out an old id again, even in an emptied table, so a larger
        // id proves a new row.
        QVERIFY(again > other);
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 1);
        // 20 * 600 / 700 = 17.1, stored as 17.
        QCOMPARE(identify(db()->imageData(again, 0)), QString("JPEG 600x17"));

        // Bytes that are no image stay refused, however they come.
        QCOMPARE(db()->addImage(QByteArray("no image")), -1);
        // Asked twice, so that bytes met before are refused as new ones are.
        QCOMPARE(db()->addImage(QByteArray("no image")), -1);
        QCOMPARE(db()->addImage(PreparedImage::prepare(QByteArray("no image"), true)), -1);
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 1);
    }

    // With the "FS" store each picture is a file in the cache directory as well as a row in
    // images, and the two must come and go together through commit and rollback.
    void fileStore()
    {
        openLibrary("FS");
        QDir library(path("library"));
        QVERIFY(library.mkpath("."));
        db()->setLibraryPath(library.path());
        const QByteArray a = magick({"-size", "20x20", "xc:red"}, "a.png");
        const QByteArray b = magick({"-size", "20x20", "xc:blue"}, "b.png");
        const QString cache = library.filePath(OV_ARTWORKCACHE_SUBDIR);

        QVERIFY(db()->beginBatchUpdate());
        const int idA = db()->addImage(a);
        addTrackWithCover(idA);
        addTrackWithCover(-1);
        QVERIFY(db()->endBatchUpdate());
        QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 1);
        QCOMPARE(identify(db()->imageData(idA, 0)), QString("JPEG 20x20"));

        // A new file goes with a rolled-back batch.
        QVERIFY(db()->beginBatchUpdate());
        QVERIFY(db()->addImage(b) > 0);
        QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 2);
        db()->abortBatchUpdate();
        QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 1);

        // An orphan's file goes when the batch commits.
        QVERIFY(db()->beginBatchUpdate());
        QVERIFY(db()->runQuery("UPDATE tracks SET coverId=NULL"));
        // Still there inside the batch: a rollback could restore the row, but not a deleted file.
        QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 1);
        QVERIFY(db()->endBatchUpdate());
        QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM images"), 0);
    }

    // This store takes bytes that are no image, answers with id 1 and gives nothing back.
    void nullStore()
    {
        openLibrary("none");
        QCOMPARE(db()->addImage(QByteArray("anything")), 1);
        QVERIFY(db()->imageData(1, 0).isEmpty());
    }

    // An old table gains the data column at its end, while a new one has it right after md5, so
    // the column order depends on a library's age. Both end up with the md5 index, which the old
    // table made here lacks.
    void tableSchemaAndOldFiles()
    {
        {
            QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "old");
            old.setDatabaseName(path("art.sourcedb"));
            QVERIFY(old.open());
            QSqlQuery query(old);
            QVERIFY(query.exec("CREATE TABLE images (id INTEGER PRIMARY KEY AUTOINCREMENT,md5 "
                               "VARCHAR(32), thumb1 BLOB, thumb2 BLOB)"));
            old.close();
        }
        // The connection may be removed only once the QSqlDatabase and QSqlQuery using it are
        // gone, hence the inner scope above.
        QSqlDatabase::removeDatabase("old");
        openLibrary();
        const QString schema = QString::fromUtf8(
            OrvaneTest::run("sqlite3", {path("art.sourcedb"), ".schema images"}).out).trimmed();
        QCOMPARE(schema, QString("CREATE TABLE images (id INTEGER PRIMARY KEY AUTOINCREMENT,md5 "
                                 "VARCHAR(32), thumb1 BLOB, thumb2 BLOB, data BLOB);\n"
                                 "CREATE INDEX image_hash ON images (md5);"));
        // Closed before its file is removed, so that the next opening creates the table from
        // nothing.
        m_source.reset();
        QFile::remove(path("art.sourcedb"));
        openLibrary();
        QCOMPARE(QString::fromUtf8(
                     OrvaneTest::run("sqlite3", {path("art.sourcedb"), ".schema images"}).out)
                     .trimmed(),
                 QString("CREATE TABLE images (id INTEGER PRIMARY KEY AUTOINCREMENT,md5 "
                         "VARCHAR(32), data BLOB, thumb1 BLOB, thumb2 BLOB);\n"
                         "CREATE INDEX image_hash ON images (md5);"));
        // Both warnings are expected from the lookup of an unknown id; the test fails if either
        // does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("returned no rows"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("load image SELECT failed"));
        QVERIFY(db()->imageData(99, 0).isEmpty());
    }
};

ORVANE_TEST_MAIN(TestImageStore)
#include "tst_imagestore.moc"
