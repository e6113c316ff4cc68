#include "TestMain.h"

#include "BoundedFileStream.h"
#include "EmbeddedArtwork.h"
#include "TagSplice.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <tuple>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

// What the tag reader made of a file read through the bounded stream.
enum class Outcome { Audio, NoAudio, GivenUp, Stopped };

struct Reading
{
    Outcome outcome = Outcome::NoAudio;
    int seconds = 0;
    qint64 ms = 0;
    QString title;
    QByteArray cover;
    // The most memory the reading took above what the process held before.
    qint64 peakMb = 0;
    // A piece of the file was too large and handed as its start.
    bool piecesCut = false;
};

Reading readThroughBound(const QString& path, std::function<bool()> stop = {})
{
    OrvaneTest::resetMemoryPeak(0);
    const qint64 before = OrvaneTest::procStatusKb(0, "VmRSS:");
    QElapsedTimer timer;
    timer.start();
    BoundedFileStream stream(path, std::move(stop));
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    Reading reading;
    reading.ms = timer.elapsed();
    TagLib::AudioProperties* properties = ref.isNull() ? nullptr : ref.audioProperties();
    if (!ref.isNull() && ref.tag())
        reading.title = QString::fromUtf8(ref.tag()->title().toCString(true));
    if (!ref.isNull())
        reading.cover = extractEmbeddedArtwork(ref.file());
    reading.peakMb = (OrvaneTest::procStatusKb(0, "VmHWM:") - before) / 1024;
    reading.piecesCut = stream.piecesCut();
    if (stream.stopped())
        reading.outcome = Outcome::Stopped;
    else if (stream.spent())
        reading.outcome = Outcome::GivenUp;
    else if (properties && properties->sampleRate() > 0)
        reading.outcome = Outcome::Audio;
    if (properties)
        reading.seconds = properties->lengthInSeconds();
    return reading;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first bytes of a file, then holes (zeros that take no disk) up to size.
bool headThenHoles(const QString& from, int head, const QString& to, qint64 size)
{
    QFile file(to);
    return writeBytes(to, readBytes(from).left(head)) && file.resize(size);
}

QByteArray synchsafe(int n)
{
    const char bytes[] = {char((n >> 21) & 127), char((n >> 14) & 127), char((n >> 7) & 127),
                          char(n & 127)};
    return QByteArray(bytes, 4);
}

// An ID3v2.4 frame.
QByteArray id3Frame(const char* id, const QByteArray& data)
{
    return QByteArray(id) + synchsafe(data.size()) + QByteArray(2, '\0') + data;
}

// An ID3v2.4 tag of the frames, then the audio.
QByteArray taggedAudio(const QByteArray& frames, const QByteArray& audio)
{
    return QByteArray("ID3\4\0\0", 6) + synchsafe(frames.size()) + frames + audio;
}

// The title a huge text leaves: as the library keeps texts.
QString textStart(const QString& text)
{
    return text.left(1024);
}

const qint64 ONE_MB = 1024 * 1024;
const qint64 ONE_GB = 1024LL * 1024 * 1024;
const qint64 TEN_GB = 10 * ONE_GB;

}

// A file read by the tag reader through the bounded stream: real files of
// every kind, short and long, read whole; files that are not what their
// names say (zeros, random bytes, a header cut short, a header followed by
// gigabytes of nothing) refused within seconds; a stop ends the read.
class TestBoundedFileStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_utf8Title;
    QString m_utf16Title;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    bool tool(const QString& program, const QStringList& arguments)
    {
        const OrvaneTest::ProcessResult done = OrvaneTest::run(program, arguments, {}, 120000);
        if (done.exitCode != 0)
            qWarning() << program << arguments << done.err;
        return done.exitCode == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString wav = path("short.wav");
        QVERIFY(tool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "2.5",
                             "sine", "440"}));
        QVERIFY(tool("lame", {"--quiet", "-b", "128", wav, path("short.mp3")}));
        QVERIFY(tool("flac", {"-s", "-f", "-o", path("short.flac"), wav}));
        QVERIFY(tool("oggenc", {"-Q", "-o", path("short.ogg"), wav}));
        QVERIFY(tool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", path("short.m4a")}));
        QVERIFY(tool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "libopus",
                                path("short.opus")}));
        QVERIFY(tool("sox", {wav, path("short.aiff")}));
        QVERIFY(tool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-ar", "16000", "-ac", "1",
                                "-c:a", "libspeex", path("short.spx")}));

        // Long ones: the tag reader finds their length in their headers and
        // at their ends, not by reading them through.
        const QString longWav = path("long-source.wav");
        QVERIFY(tool("sox", {"-n", "-r", "22050", "-b", "16", "-c", "1", longWav, "synth", "240",
                             "sine", "440"}));
        QVERIFY(tool("flac", {"-s", "-f", "-o", path("long.flac"), longWav}));
        // No Xing header: its length is found from its last frame.
        QVERIFY(tool("lame", {"--quiet", "-t", "-b", "32", longWav, path("long.mp3")}));
        // Three hours of silence: a header saying so, then zeros.
        QByteArray header = readBytes(wav).left(44);
        QCOMPARE(header.mid(36, 4), QByteArray("data"));
        const quint32 dataSize = 3u * 3600 * 44100 * 4;
        qToLittleEndian(dataSize, header.data() + 40);
        qToLittleEndian(dataSize + 36, header.data() + 4);
        QVERIFY(writeBytes(path("silence.wav"), header));
        QVERIFY(QFile(path("silence.wav")).resize(44 + qint64(dataSize)));

        // A large tag is read in one piece: a 20 MB cover is no search.
        const QByteArray picture(20 * 1024 * 1024, 'p');
        const QByteArray apic = QByteArray("\0image/jpeg\0\3\0", 14) + picture;
        const QByteArray frame = "APIC" + synchsafe(apic.size()) + QByteArray(2, '\0') + apic;
        QVERIFY(writeBytes(path("big-cover.mp3"), QByteArray("ID3\4\0\0", 6) + synchsafe(frame.size()) + frame
                                                      + readBytes(path("short.mp3"))));

        // Fragmented MP4 of an hour: a fragment a second, and one every
        // quarter of a second (14,400 fragments, some 100,000 reads).
        for (const auto& fragments : {qMakePair(QString("1000000"), QString("frag-1s.m4a")),
                                      qMakePair(QString("250000"), QString("frag-quarter.m4a"))}) {
            QVERIFY(tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "anullsrc=r=8000:cl=mono", "-t", "3600", "-c:a", "aac", "-b:a",
                                    "8k", "-movflags", "frag_keyframe+empty_moov",
                                    "-frag_duration", fragments.first, path(fragments.second)}));
        }
        // Frames that start after tens of megabytes of zeros (holes), after
        // a tag and with none.
        const QByteArray smallTag = taggedAudio(id3Frame("TIT2", "\3Padded"), QByteArray());
        for (int mb : {20, 60}) {
            QFile padded(path(QString("padded-%1mb.mp3").arg(mb)));
            QVERIFY(padded.open(QIODevice::WriteOnly));
            QVERIFY(padded.write(smallTag) == smallTag.size());
            QVERIFY(padded.seek(smallTag.size() + mb * ONE_MB));
            QVERIFY(padded.write(readBytes(path("short.mp3"))) > 0);
        }
        {
            QFile padded(path("padded-20mb-no-tag.mp3"));
            QVERIFY(padded.open(QIODevice::WriteOnly) && padded.seek(20 * ONE_MB));
            QVERIFY(padded.write(readBytes(path("short.mp3"))) > 0);
        }
        // Huge texts: a title of 50 MB, texts cut where a character spans
        // the cut (UTF-8 of two-byte characters, UTF-16 of surrogate pairs),
        // and four texts of 60 MB.
        const QByteArray audio = readBytes(path("short.mp3"));
        QVERIFY(writeBytes(path("title-50mb.mp3"),
                           taggedAudio(id3Frame("TIT2", "\3" + QByteArray(50 * ONE_MB, 'a'))
                                           + id3Frame("TPE1", "\3Artist"),
                                       audio)));
        m_utf8Title = QString(20 * ONE_MB / 2, QChar(0xe9));
        QVERIFY(writeBytes(path("title-utf8.mp3"),
                           taggedAudio(id3Frame("TIT2", "\3" + m_utf8Title.toUtf8()), audio)));
        m_utf16Title = QString::fromUcs4(std::vector<uint>(5 * ONE_MB, 0x1d11e).data(),
                                         int(5 * ONE_MB));
        QByteArray utf16("\1\xff\xfe");
        utf16.append(reinterpret_cast<const char*>(m_utf16Title.utf16()), m_utf16Title.size() * 2);
        QVERIFY(writeBytes(path("title-utf16.mp3"), taggedAudio(id3Frame("TIT2", utf16), audio)));
        QByteArray four;
        for (const char* id : {"TIT2", "TPE1", "TALB", "TCON"})
            four += id3Frame(id, "\3" + QByteArray(60 * ONE_MB, id[1]));
        QVERIFY(writeBytes(path("four-texts.mp3"), taggedAudio(four, audio)));
        // The same four texts in the tags of the other formats: an MP4 file's
        // items, an APE tag (on an MP3 file), an Ogg Vorbis comment, and a
        // FLAC comment block as full as a block can be (16 MB). Texts a little
        // shorter than what a cut keeps, in a list made slim by a cover:
        // each item is over the cut's size, its text is not.
        const qint64 edge = qint64(SlimTag::TEXT_KEPT) - 10;
        for (const auto& big :
             {std::make_tuple("m4a", "short.m4a", "four-texts.m4a", 60 * ONE_MB, 0LL),
              std::make_tuple("ape", "short.mp3", "four-texts-ape.mp3", 60 * ONE_MB, 0LL),
              std::make_tuple("ogg", "short.ogg", "four-texts.ogg", 60 * ONE_MB, 0LL),
              std::make_tuple("ogg", "short.opus", "four-texts.opus", 60 * ONE_MB, 0LL),
              std::make_tuple("flac", "short.flac", "four-texts.flac", 4000000LL, 0LL),
              // A real cover: the item list is made slim, the cover kept.
              std::make_tuple("m4a-cover", "short.m4a", "cover.m4a", 3 * ONE_MB, 0LL),
              std::make_tuple("m4a", "short.m4a", "edge-texts.m4a", edge, 2 * ONE_MB),
              std::make_tuple("ape", "short.mp3", "edge-texts-ape.mp3", edge, 2 * ONE_MB),
              // Layouts the tag reader reads a tag of whole in: Ogg headers
              // after a setup packet of 5 MB, or from the first page on, a
              // Speex comment, ID3v2 in a WAV or AIFF chunk, WAV INFO texts.
              std::make_tuple("ogg-setup", "short.ogg", "four-texts-setup.ogg", 60 * ONE_MB, 0LL),
              std::make_tuple("ogg-first-page", "short.ogg", "four-texts-first-page.ogg",
                              60 * ONE_MB, 0LL),
              std::make_tuple("ogg", "short.spx", "four-texts.spx", 60 * ONE_MB, 0LL),
              std::make_tuple("wav-id3", "short.wav", "four-texts-id3.wav", 60 * ONE_MB, 0LL),
              std::make_tuple("aiff-id3", "short.aiff", "four-texts-id3.aiff", 60 * ONE_MB, 0LL),
              std::make_tuple("wav-info", "short.wav", "four-texts-info.wav", 60 * ONE_MB, 0LL),
              // No slim copy: a setup packet larger than any kept.
              std::make_tuple("ogg-setup", "short.ogg", "four-texts-setup-40mb.ogg", 60 * ONE_MB,
                              40 * ONE_MB)}) {
            QVERIFY(QFile::copy(path(std::get<1>(big)), path(std::get<2>(big))));
            const OrvaneTest::ProcessResult made = OrvaneTest::runPython(
                "source/library/make_big_tags.py",
                {std::get<0>(big), path(std::get<2>(big)), QString::number(std::get<3>(big)),
                 QString::number(std::get<4>(big))},
                {}, 300000);
            QVERIFY2(made.exitCode == 0, made.err.constData());
        }
        // The four texts in an ID3v2 tag after bytes that are no frame:
        // the tag reader finds it there, no slim copy is made of it.
        QVERIFY(writeBytes(path("four-texts-after-junk.mp3"),
                           QByteArray(100, 'x') + taggedAudio(four, audio)));
        // A large tag cut short: the file ends inside it.
        QVERIFY(writeBytes(path("tag-past-end.mp3"),
                           QByteArray("ID3\4\0\0", 6) + synchsafe(40 * ONE_MB) + "TIT2"
                               + synchsafe(40 * ONE_MB - 10) + QByteArray(2, '\0') + "\3"
                               + QByteArray(2 * ONE_MB, 'a')));
        // A tag of some 200 KB whose title, compressed, is 200 MB.
        const QByteArray text = "\3" + QByteArray(200 * ONE_MB, 'z');
        const QByteArray compressed = synchsafe(text.size()) + qCompress(text, 9).mid(4);
        QVERIFY(writeBytes(path("compressed-title.mp3"),
                           taggedAudio(QByteArray("TIT2") + synchsafe(compressed.size())
                                           + QByteArray("\0\x09", 2) + compressed
                                           + id3Frame("TPE1", "\3Artist"),
                                       audio)));

        // Not what their names say.
        for (const char* suffix : {"mp3", "flac", "ogg", "m4a", "wav", "aiff", "opus"}) {
            QFile zeros(path(QString("zeros.") + suffix));
            QVERIFY(zeros.open(QIODevice::WriteOnly) && zeros.resize(TEN_GB));
        }
        QRandomGenerator random(7);
        QByteArray noise(8 * 1024 * 1024, '\0');
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QVERIFY(writeBytes(path("random.mp3"), noise));
        QVERIFY(writeBytes(path("random.flac"), noise.left(1024 * 1024)));
        QVERIFY(writeBytes(path("random.m4a"), noise.left(1024 * 1024)));
        QVERIFY(writeBytes(path("cut-header.flac"), readBytes(path("short.flac")).left(30)));
        QVERIFY(writeBytes(path("cut-header.mp3"), QByteArray("ID3\4\0\0", 6) + synchsafe(1 << 20)));
        QVERIFY(writeBytes(path("cut-header.m4a"), readBytes(path("short.m4a")).left(20)));
        // Its last frame is searched for backward from the end: the search
        // once stepped on without reading to the file's start after the
        // reads were spent (a minute or more for a terabyte).
        QVERIFY(headThenHoles(path("long.mp3"), 8192, path("frames-then-zeros.mp3"),
                              ONE_GB / 4));
        QVERIFY(headThenHoles(path("long.mp3"), 8192, path("frames-then-1tb.mp3"),
                              1024 * ONE_GB));
        QVERIFY(headThenHoles(path("short.ogg"), 16384, path("pages-then-zeros.ogg"), TEN_GB));
    }

    void readsWithinBound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("seconds");
        const int audio = int(Outcome::Audio);
        const int noAudio = int(Outcome::NoAudio);
        const int givenUp = int(Outcome::GivenUp);
        for (const char* name : {"short.mp3", "short.flac", "short.ogg", "short.m4a",
                                    "short.opus", "short.aiff", "short.wav", "big-cover.mp3"})
            QTest::newRow(name) << QString(name) << audio << 2;
        QTest::newRow("long FLAC") << "long.flac" << audio << 240;
        QTest::newRow("long MP3 without Xing header") << "long.mp3" << audio << 240;
        QTest::newRow("three hours of WAV") << "silence.wav" << audio << 3 * 3600;
        // Were given up: the reads of 16,384 were spent by 1,499 fragments,
        // and by a search through 16 MB.
        QTest::newRow("an hour of 1-s fragments, m4a") << "frag-1s.m4a" << audio << 0;
        QTest::newRow("14,400 fragments, m4a") << "frag-quarter.m4a" << audio << 0;
        QTest::newRow("20 MB of zeros after the tag, mp3") << "padded-20mb.mp3" << audio << 2;
        QTest::newRow("60 MB of zeros after the tag, mp3") << "padded-60mb.mp3" << audio << 2;
        QTest::newRow("20 MB of zeros, no tag, mp3") << "padded-20mb-no-tag.mp3" << audio << 2;
        // Huge texts: read as their starts.
        QTest::newRow("50 MB title") << "title-50mb.mp3" << audio << 2;
        QTest::newRow("20 MB UTF-8 title") << "title-utf8.mp3" << audio << 2;
        QTest::newRow("20 MB UTF-16 title") << "title-utf16.mp3" << audio << 2;
        QTest::newRow("four 60 MB texts") << "four-texts.mp3" << audio << 2;
        QTest::newRow("four 60 MB texts, m4a") << "four-texts.m4a" << audio << 2;
        QTest::newRow("four 60 MB texts, APE tag") << "four-texts-ape.mp3" << audio << 2;
        QTest::newRow("four 60 MB texts, ogg") << "four-texts.ogg" << audio << 2;
        QTest::newRow("four 60 MB texts, opus") << "four-texts.opus" << audio << 2;
        QTest::newRow("four 4 MB texts, flac") << "four-texts.flac" << audio << 2;
        QTest::newRow("3 MB cover, m4a") << "cover.m4a" << audio << 2;
        QTest::newRow("texts just under the cut, m4a") << "edge-texts.m4a" << audio << 2;
        QTest::newRow("texts just under the cut, APE tag") << "edge-texts-ape.mp3" << audio << 2;
        QTest::newRow("200 MB title compressed") << "compressed-title.mp3" << audio << 2;
        // Were read whole (1.3-2.2 GB, 26-111 s in a release build).
        QTest::newRow("four 60 MB texts, ogg, 5 MB setup packet") << "four-texts-setup.ogg"
                                                                 << audio << 2;
        QTest::newRow("four 60 MB texts, ogg, comment on the first page")
            << "four-texts-first-page.ogg" << audio << 2;
        QTest::newRow("four 60 MB texts, speex") << "four-texts.spx" << audio << 2;
        QTest::newRow("four 60 MB texts, wav id3 chunk") << "four-texts-id3.wav" << audio << 2;
        QTest::newRow("four 60 MB texts, aiff ID3 chunk") << "four-texts-id3.aiff" << audio << 2;
        QTest::newRow("four 60 MB texts, wav INFO") << "four-texts-info.wav" << audio << 2;
        // No slim copy: the tag handed as its start (none of its frames), or
        // the comment's pages given up once they hold more than any tag.
        QTest::newRow("four 60 MB texts after junk, mp3") << "four-texts-after-junk.mp3" << audio
                                                          << 2;
        QTest::newRow("four 60 MB texts, ogg, 40 MB setup packet")
            << "four-texts-setup-40mb.ogg" << givenUp << 0;

        // The searches that used to read all of a file are given up; the
        // readers that stop at a bad header say no audio at once.
        QTest::newRow("10 GB of zeros, mp3") << "zeros.mp3" << givenUp << 0;
        QTest::newRow("10 GB of zeros, ogg") << "zeros.ogg" << givenUp << 0;
        QTest::newRow("10 GB of zeros, opus") << "zeros.opus" << givenUp << 0;
        QTest::newRow("10 GB of zeros, flac") << "zeros.flac" << givenUp << 0;
        QTest::newRow("10 GB of zeros, m4a") << "zeros.m4a" << noAudio << 0;
        QTest::newRow("10 GB of zeros, wav") << "zeros.wav" << noAudio << 0;
        QTest::newRow("10 GB of zeros, aiff") << "zeros.aiff" << noAudio << 0;
        // Searched through within the bounds, without a frame found.
        QTest::newRow("random bytes, mp3") << "random.mp3" << noAudio << 0;
        QTest::newRow("random bytes, flac") << "random.flac" << noAudio << 0;
        QTest::newRow("random bytes, m4a") << "random.m4a" << noAudio << 0;
        QTest::newRow("header cut short, flac") << "cut-header.flac" << noAudio << 0;
        QTest::newRow("header cut short, mp3") << "cut-header.mp3" << noAudio << 0;
        QTest::newRow("header cut short, m4a") << "cut-header.m4a" << noAudio << 0;
        QTest::newRow("large tag cut short, mp3") << "tag-past-end.mp3" << noAudio << 0;
        QTest::newRow("MPEG frames, then 256 MB of zeros") << "frames-then-zeros.mp3" << givenUp
                                                          << 0;
        QTest::newRow("MPEG frames, then 1 TB of zeros") << "frames-then-1tb.mp3" << givenUp << 0;
        QTest::newRow("Ogg pages, then 10 GB of zeros") << "pages-then-zeros.ogg" << givenUp << 0;
    }

    void readsWithinBound()
    {
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(int, seconds);
        const Reading reading = readThroughBound(path(name));
        qInfo("%s: read in %lld ms, %lld MB at most", qPrintable(name), reading.ms,
              reading.peakMb);
        QCOMPARE(int(reading.outcome), outcome);
        if (outcome == int(Outcome::Audio))
            QCOMPARE(reading.seconds, seconds);
        // Whatever the tags hold, within a bound no real file reaches (the
        // four texts took 1.7 GB, and 25 s).
        QVERIFY2(reading.peakMb < 300, qPrintable(QString::number(reading.peakMb)));
        // A huge text keeps its start, which is all the library keeps.
        if (name == "title-50mb.mp3")
            QCOMPARE(textStart(reading.title), QString(1024, 'a'));
        else if (name == "title-utf8.mp3")
            QCOMPARE(textStart(reading.title), textStart(m_utf8Title));
        else if (name == "title-utf16.mp3")
            QCOMPARE(textStart(reading.title), textStart(m_utf16Title));
        else if (name == "four-texts-after-junk.mp3") {
            QVERIFY(reading.piecesCut);
            QCOMPARE(reading.title, QString());
        }
        // The tag reader's tag of a WAV file is its ID3v2 tag.
        else if (name == "four-texts-info.wav")
            QCOMPARE(reading.title, QString());
        else if (name.startsWith("four-texts") && outcome == int(Outcome::Audio))
            QCOMPARE(textStart(reading.title), QString(1024, 'I'));
        // Whole, and nothing of the item after it.
        else if (name.startsWith("edge-texts"))
            QCOMPARE(reading.title, QString(SlimTag::TEXT_KEPT - 10, 'I'));
        else if (name == "cover.m4a") {
            QCOMPARE(reading.title, QString("Cover"));
            QCOMPARE(reading.cover.size(), int(3 * ONE_MB));
            QVERIFY(reading.cover.startsWith("\xff\xd8\xff\xe0JJJ"));
            QVERIFY(reading.cover.endsWith("JJJ"));
        }
        // Left out: a frame inflated whole is no start of a text.
        else if (name == "compressed-title.mp3")
            QCOMPARE(reading.title, QString());
        // The time is shown, not compared: the bound is on the reads, which
        // a loaded machine only makes slower (a few seconds at most on a
        // quiet one; minutes to hours before, for the files that are no audio).
    }

    // A stop asked for while the reader searches ends the read at once:
    // nothing more is read, and it is not taken for a file given up.
    void stopEndsTheRead_data()
    {
        QTest::addColumn<QString>("name");
        // Reads before the stop.
        QTest::addColumn<int>("after");
        QTest::newRow("forward search") << "zeros.mp3" << 100;
        QTest::newRow("backward search") << "frames-then-zeros.mp3" << 100;
        QTest::newRow("backward search, 1 TB") << "frames-then-1tb.mp3" << 100;
        // Inside the reading of the tag's frames.
        QTest::newRow("huge tag") << "four-texts.mp3" << 3;
    }

    void stopEndsTheRead()
    {
        QFETCH(QString, name);
        QFETCH(int, after);
        int asked = 0;
        int askedAfterStop = 0;
        const Reading reading = readThroughBound(path(name), [&] {
            if (asked >= after)
                ++askedAfterStop;
            return ++asked > after;
        });
        QCOMPARE(int(reading.outcome), int(Outcome::Stopped));
        // Asked once more, then no further read is tried.
        QCOMPARE(askedAfterStop, 1);
        qInfo("%s: stopped after %lld ms", qPrintable(name), reading.ms);
    }
};

ORVANE_TEST_MAIN(TestBoundedFileStream)
#include "tst_boundedfilestream.moc"
