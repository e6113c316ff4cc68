#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceOnTestNetwork.h"
#include "SourceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString HUGE_SOURCE_IP = QStringLiteral("10.213.1.1");
const qint64 HUGE_SIZE = 10LL * 1024 * 1024 * 1024;

QByteArray hugeRpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

// A file of zeros of HUGE_SIZE: holes only, it takes no disk.
bool makeHuge(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(HUGE_SIZE);
}

bool runTool(const QString& program, const QStringList& arguments)
{
    const OrvaneTest::ProcessResult done = OrvaneTest::run(program, arguments, {}, 120000);
    if (done.exitCode != 0)
        qWarning() << program << arguments << done.err;
    return done.exitCode == 0;
}

QByteArray synchsafe(int n)
{
    const char bytes[] = {char((n >> 21) & 127), char((n >> 14) & 127), char((n >> 7) & 127),
                          char(n & 127)};
    return QByteArray(bytes, 4);
}

// An ID3v2.4 tag of UTF-8 text frames, each of `size` bytes of one letter.
QByteArray hugeTextTag(const QList<QByteArray>& ids, int size)
{
    QByteArray frames;
    for (const QByteArray& id : ids)
        frames += id + synchsafe(size + 1) + QByteArray(2, '\0') + '\3' + QByteArray(size, id[1]);
    return QByteArray("ID3\4\0\0", 6) + synchsafe(frames.size()) + frames;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QList<QByteArray>& parts, qint64 holesBefore = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        // Holes (zeros that take no disk) before the last part.
        if (i == parts.size() - 1 && holesBefore > 0 && !file.seek(file.pos() + holesBefore))
            return false;
        if (file.write(parts.at(i)) != parts.at(i).size())
            return false;
    }
    return true;
}

// The four texts of 60 MB (a FLAC block holds 16 MB: four of 4 MB there) in
// the tags of a copy of a short file of that format (a kind of
// make_big_tags.py).
bool makeBigTags(const QString& format, const QString& from, const QString& to)
{
    const qint64 size = format == QLatin1String("flac") ? 4000000 : 60LL * 1024 * 1024;
    if (!QFile::copy(from, to))
        return false;
    const OrvaneTest::ProcessResult made = OrvaneTest::runPython(
        "source/library/make_big_tags.py", {format, to, QString::number(size)}, {}, 300000);
    if (made.exitCode != 0)
        qWarning() << made.err;
    return made.exitCode == 0;
}

// Short files of each format, of 2 s, made from one sound.
bool makeShortFiles(const QString& dir)
{
    const QString wav = dir + "/short.wav";
    return runTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "2", "sine",
                           "440"})
        && runTool("lame", {"--quiet", "-b", "128", wav, dir + "/short.mp3"})
        && runTool("flac", {"-s", "-f", "-o", dir + "/short.flac", wav})
        && runTool("oggenc", {"-Q", "-o", dir + "/short.ogg", wav})
        && runTool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", dir + "/short.m4a"})
        && runTool("sox", {wav, dir + "/short.aiff"})
        && runTool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-ar", "16000", "-ac", "1", "-c:a",
                              "libspeex", dir + "/short.spx"});
}

// The layouts of the four 60 MB texts the tag reader read whole, beside
// those slim copies were first made of: the kind of make_big_tags.py, the
// short file it is made from and the name of the file in the library.
struct BigTagLayout
{
    const char* tag;
    const char* kind;
    const char* source;
    const char* name;
};

const BigTagLayout NEW_LAYOUTS[] = {
    {"ogg, 5 MB setup packet", "ogg-setup", "ogg", "Texts.ogg"},
    {"ogg, comment from the first page", "ogg-first-page", "ogg", "Texts.ogg"},
    {"wav, id3 chunk", "wav-id3", "wav", "Texts.wav"},
    {"aiff, ID3 chunk", "aiff-id3", "aiff", "Texts.aiff"},
    {"speex", "ogg", "spx", "Texts.spx"},
    {"wav, LIST INFO chunk", "wav-info", "wav", "Texts.wav"},
};

// The files the cases are made from, made once for the whole run: the
// short files of each format, and each kind of file with four 60 MB texts
// (some seconds and a gigabyte of memory to write). A case gets its own
// name for one (a link: the program only reads them).
class MadeFiles
{
public:
    // The file of `format` (a kind of make_big_tags.py) made from the
    // short file of format `source`, linked at `to`.
    bool bigTags(const QString& format, const QString& source, const QString& to)
    {
        const QString made = m_dir.filePath(format + "-texts." + source);
        if (!QFile::exists(made)
            && (shortFilePath(source).isEmpty()
                || !makeBigTags(format, shortFilePath(source), made)))
            return false;
        return linkOrCopy(made, to);
    }

    // A copy of the short file of format `source` (mp3, flac, ogg, m4a,
    // wav, aiff, spx) at `to`.
    bool shortFile(const QString& source, const QString& to)
    {
        return !shortFilePath(source).isEmpty() && QFile::copy(shortFilePath(source), to);
    }

private:
    // The path of the short file of format `source`; empty when they could
    // not be made.
    QString shortFilePath(const QString& source)
    {
        if (!m_haveShortFiles)
            m_haveShortFiles = makeShortFiles(m_dir.path());
        return m_haveShortFiles ? m_dir.filePath("short." + source) : QString();
    }

    static bool linkOrCopy(const QString& from, const QString& to)
    {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
            || QFile::copy(from, to);
    }

    QTemporaryDir m_dir;
    bool m_haveShortFiles = false;
};

// Whether the program is built with AddressSanitizer, which reserves
// terabytes of address space at its start.
bool programIsSanitized()
{
    QFile program(OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"));
    return program.open(QIODevice::ReadOnly) && program.readAll().contains("libasan.so");
}

// Whether the process holds one of the files open.
bool holdsOpen(qint64 pid, const QStringList& paths)
{
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (paths.contains(fd.symLinkTarget()))
            return true;
    }
    return false;
}

// The master stand-in on h2, and OrvaneSource on h1 following it with a
// music folder library.
struct HugeFileRun
{
    explicit HugeFileRun(const TestNetwork& net)
        : master(net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000", "--quiet"})
    {
    }

    // Starts the program and adds `folder` as its library; false when a
    // step failed (the program's log says which).
    bool start(const QString& folder)
    {
        uuid = startWithMusicFolder(source, master, HUGE_SOURCE_IP, folder);
        return !uuid.isEmpty();
    }

    // Takes the program's resident memory now as its normal, and counts
    // its peak from here.
    bool markNormalMemory()
    {
        normalKb = OrvaneTest::procStatusKb(source.pid(), "VmRSS:");
        return OrvaneTest::resetMemoryPeak(source.pid());
    }

    // The peak since markNormalMemory(), above the normal.
    qint64 peakMbAboveNormal() const
    {
        return (OrvaneTest::procStatusKb(source.pid(), "VmHWM:") - normalKb) / 1024;
    }

    // Asks for the library's import report, kept in `report`.
    const QJsonObject& readReport()
    {
        report = callResult(source, hugeRpcLine("sourceImportReport", {uuid})).toObject();
        return report;
    }

    // The titles of the library's tracks the master holds.
    QStringList masterTitles()
    {
        QStringList titles;
        const QJsonObject tracks = masterLibraryModel(master, uuid).value("tracks").toObject();
        for (const QJsonValue& track : tracks)
            titles << track.toObject().value("title").toString();
        return titles;
    }

    // Whether the walk is through `files` files: each imported or refused.
    bool walked(int files)
    {
        readReport();
        return report.value("tracks").toInt() + report.value("filtered").toArray().size() == files;
    }

    StandIn master;
    SourceProcess source;
    QString uuid;
    QJsonObject report;
    qint64 normalKb = 0;
};

}

// OrvaneSource on h1, following the master stand-in on h2, with a music
// folder that holds files of 10 GB named as MPEG audio, that are zeros. The
// walk refuses each within seconds, reports it and imports the real tracks
// beside it, a long one too; a stop while the walk reads one ends the
// program at once, with no thread left. Real files that such a bound must
// not refuse (fragmented MP4, frames after tens of megabytes of padding)
// are imported, a tag of huge texts is read within a bound of memory, and
// a stop in the longest readings (a search through a terabyte, a tag of
// 50 MB) is as prompt.
class TestSourceHugeFile : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    MadeFiles m_made;

    // Stops the program by SIGTERM, waiting up to timeoutMs: it exits with
    // 0, its walker stopped and no thread but the main one left running,
    // within floorMs of the signal or within five times its start, which a
    // loaded machine stretches as much (a moment's limit alone would
    // measure the machine's load, not the stop). `what` names the case in
    // the figure.
    static void stopPromptly(SourceProcess& source, int timeoutMs, qint64 floorMs,
                             const char* what)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(source.pid()), SIGTERM);
        const int exitCode = source.waitForExit(timeoutMs);
        const qint64 stopMs = clock.elapsed();
        const QByteArray log = source.errorOutput();
        // The test's messages are cut short: the log's end in full.
        if (exitCode != 0 || log.contains("walker did not stop")
            || !log.contains("OrvaneSource: threads running at exit: 1\n"))
            std::fprintf(stderr, "program log's end:\n%s\n", log.right(6000).constData());
        std::fprintf(stderr, "FIGURE %s: stopped %lld ms after SIGTERM (its start took %lld ms)\n",
                     what, stopMs, source.startMs());
        QVERIFY2(exitCode == 0, log.right(3000).constData());
        QVERIFY2(!log.contains("walker did not stop"), log.right(3000).constData());
        QVERIFY2(log.contains("OrvaneSource: threads running at exit: 1\n"),
                 log.right(3000).constData());
        const qint64 limitMs = std::max<qint64>(floorMs, 5 * source.startMs());
        QVERIFY2(stopMs < limitMs, qPrintable(QString("%1 ms, over %2").arg(stopMs).arg(limitMs)));
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void hugeFileRefusedWalkGoesOn()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib + "/Artist/Album"));
        const QString wav = dir.filePath("long.wav");
        QVERIFY(runTool("sox", {"-n", "-r", "22050", "-b", "16", "-c", "1", wav, "synth", "180",
                                "sine", "440"}));
        // Real tracks before and after the huge file in the walk, and a long one.
        QVERIFY(runTool("flac", {"-s", "-f", "-o", lib + "/Artist/Album/Long.flac", wav}));
        QVERIFY(runTool("sox", {wav, lib + "/Artist/Album/Short.wav", "trim", "0", "2"}));
        QVERIFY(runTool("lame", {"--quiet", "-b", "32", lib + "/Artist/Album/Short.wav",
                                 lib + "/First.mp3"}));
        QVERIFY(QFile::copy(lib + "/First.mp3", lib + "/Artist/Album/Last.mp3"));
        const QString huge = lib + "/Artist/Huge.mp3";
        QVERIFY(makeHuge(huge));

        HugeFileRun run(m_net);
        QVERIFY2(run.start(lib), run.source.errorOutput().constData());

        // The walk starts the initial interval after the library was added.
        QElapsedTimer clock;
        clock.start();
        const auto refused = [&] {
            return run.readReport().value("filtered").toArray().contains(
                QJsonArray {"unknown", 0, 0, false, huge});
        };
        // Before, the walk read the file for hours.
        QTRY_VERIFY_WITH_TIMEOUT(refused(), 240000);
        const qint64 refusedMs = clock.elapsed();
        std::fprintf(stderr, "FIGURE huge file refused %lld ms after the library was added\n",
                     refusedMs);
        const QJsonObject& report = run.report;
        QCOMPARE(report.value("tracks").toInt(), 4);
        QCOMPARE(report.value("filtered").toArray().size(), 1);
        // The long track's length was read.
        const QString dbFile = run.source.dataFolder() + "/musicfolder_0.sourcedb";
        const QString duration = QString::fromUtf8(
            OrvaneTest::runSqlite3({dbFile, "SELECT duration FROM tracks WHERE title='Long'"})
                .out).trimmed();
        QCOMPARE(duration, QString("180000"));

        // The whole log, once the program has ended.
        ::kill(pid_t(run.source.pid()), SIGTERM);
        QCOMPARE(run.source.waitForExit(), 0);
        const QByteArray log = run.source.errorOutput();
        QVERIFY2(log.contains("DirWalker: file is not what its name says, reading it given up:"),
                 log.right(12000).constData());
    }

    // Real files that the read bound used to refuse, and a file whose tag
    // holds four texts of 60 MB, read within a bound of memory.
    void realFilesImported()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        // An hour of AAC in one-second fragments.
        const QString fragmented = lib + "/Fragmented.m4a";
        QVERIFY(runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                   "anullsrc=r=8000:cl=mono", "-t", "3600", "-c:a", "aac", "-b:a",
                                   "8k", "-movflags", "frag_keyframe+empty_moov", "-frag_duration",
                                   "1000000", fragmented}));
        const QString wav = dir.filePath("short.wav");
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "2",
                                "sine", "440"}));
        const QString mp3 = dir.filePath("short.mp3");
        QVERIFY(runTool("lame", {"--quiet", "-b", "128", wav, mp3}));
        const QByteArray audio = fileBytes(mp3);
        // 20 MB of zeros between its tag and its frames.
        QVERIFY(writeFile(lib + "/Padded.mp3", {hugeTextTag({"TIT2"}, 6), audio},
                          20 * 1024 * 1024));
        QVERIFY(writeFile(lib + "/Texts.mp3",
                          {hugeTextTag({"TIT2", "TPE1", "TALB", "TCON"}, 60 * 1024 * 1024), audio}));

        HugeFileRun run(m_net);
        QVERIFY2(run.start(lib), run.source.errorOutput().constData());
        // The walk starts the initial interval after the library was added.
        QVERIFY(run.markNormalMemory());

        QTRY_VERIFY_WITH_TIMEOUT(run.walked(3), 240000);
        const qint64 peakMb = run.peakMbAboveNormal();
        const QJsonObject& report = run.report;
        std::fprintf(stderr, "FIGURE walk imported %d tracks, refused %d; peak %lld MB above normal\n",
                     report.value("tracks").toInt(), report.value("filtered").toArray().size(),
                     peakMb);
        QCOMPARE(report.value("filtered").toArray(), QJsonArray());
        QCOMPARE(report.value("tracks").toInt(), 3);
        // Before, 2.18 GB in a release build.
        QVERIFY2(peakMb < 300, qPrintable(QString::number(peakMb)));

        // The library and the master hold the texts' starts.
        const QString cut(1024, 'I');
        const QString dbFile = run.source.dataFolder() + "/musicfolder_0.sourcedb";
        const QString title = QString::fromUtf8(
            OrvaneTest::runSqlite3({dbFile, "SELECT title FROM tracks WHERE performer LIKE 'PPP%'"})
                .out).trimmed();
        QCOMPARE(title, cut);
        QStringList masterTitles;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                masterTitles = run.masterTitles();
                return masterTitles.size() == 3;
            }(),
            60000);
        QVERIFY(masterTitles.contains(cut));
        QVERIFY(masterTitles.contains(QString(6, 'I')));
    }

    // A file whose tags hold four texts of 60 MB in each format that keeps
    // its texts elsewhere than an ID3v2 tag: read within a bound of memory,
    // its texts cut as the library keeps them. An Ogg Vorbis file is read
    // and left out as Vorbis.
    void bigTagsImported_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("m4a") << "m4a" << "m4a" << "Texts.m4a";
        QTest::newRow("APE tag") << "ape" << "mp3" << "Texts.mp3";
        QTest::newRow("ogg") << "ogg" << "ogg" << "Texts.ogg";
        QTest::newRow("flac") << "flac" << "flac" << "Texts.flac";
        // Before, 271 MB to 2.18 GB and 9-111 s in a release build, and
        // each of the Ogg and Speex files given up.
        for (const BigTagLayout& layout : NEW_LAYOUTS)
            QTest::newRow(layout.tag) << layout.kind << layout.source << layout.name;
    }

    void bigTagsImported()
    {
        QFETCH(QString, format);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        const QString file = lib + "/" + name;
        QVERIFY(m_made.bigTags(format, source, file));

        HugeFileRun run(m_net);
        QVERIFY2(run.start(lib), run.source.errorOutput().constData());
        QVERIFY(run.markNormalMemory());
        // The time the walk holds the file open, as seen every 20 ms: a
        // figure only, what is asserted is the walk's end.
        QElapsedTimer clock;
        clock.start();
        qint64 firstOpen = -1;
        qint64 lastOpen = -1;
        bool done = false;
        for (int i = 0; !done && clock.elapsed() < 240000; ++i) {
            if (holdsOpen(run.source.pid(), {file})) {
                lastOpen = clock.elapsed();
                if (firstOpen < 0)
                    firstOpen = lastOpen;
            }
            if (i % 25 == 0)
                done = run.walked(1);
            QTest::qWait(20);
        }
        QVERIFY(done);
        const qint64 peakMb = run.peakMbAboveNormal();
        const QJsonObject& report = run.report;
        std::fprintf(stderr, "FIGURE %s: file seen open for %lld ms, peak %lld MB above normal\n",
                     QTest::currentDataTag(), firstOpen < 0 ? 0 : lastOpen - firstOpen, peakMb);
        // The tag reader's tag of a WAV file is its ID3v2 tag: the INFO
        // texts are read (as their starts) and left.
        const bool infoOnly = format == QLatin1String("wav-info");
        if (source == QLatin1String("ogg")) {
            // Before, given up as "not what its name says" and reported unknown.
            QCOMPARE(report.value("filtered").toArray(),
                     QJsonArray({QJsonArray {"Vorbis", 44100, 0, false, file}}));
        } else if (infoOnly) {
            QCOMPARE(report.value("filtered").toArray(), QJsonArray());
            QCOMPARE(report.value("tracks").toInt(), 1);
            QStringList titles;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    titles = run.masterTitles();
                    return !titles.isEmpty();
                }(),
                60000);
            QCOMPARE(titles, QStringList {"Texts"});
        } else {
            QCOMPARE(report.value("filtered").toArray(), QJsonArray());
            QCOMPARE(report.value("tracks").toInt(), 1);
            const QString dbFile = run.source.dataFolder() + "/musicfolder_0.sourcedb";
            const QString texts = QString::fromUtf8(
                OrvaneTest::runSqlite3({dbFile, "SELECT title, performer, album, genre FROM tracks"})
                    .out).trimmed();
            QCOMPARE(texts, QStringList({QString(1024, 'I'), QString(1024, 'P'),
                                         QString(1024, 'A'), QString(1024, 'C')})
                                .join('|'));
            QJsonObject track;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const QJsonObject tracks =
                        masterLibraryModel(run.master, run.uuid).value("tracks").toObject();
                    track = tracks.isEmpty() ? QJsonObject() : tracks.begin()->toObject();
                    return !track.isEmpty();
                }(),
                60000);
            QCOMPARE(track.value("title").toString(), QString(1024, 'I'));
        }
        // Before, 1.29-1.93 GB in a release build.
        QVERIFY2(peakMb < 300, qPrintable(QString::number(peakMb)));
    }

    // The M4A file beside eight tracks, the program's address space capped
    // at 1.2 GB: every track reaches the master and the program runs on.
    // Before, it died in the file at every start and no track was shared.
    // The same for the Ogg and WAV layouts: an Ogg Vorbis file is left out
    // as Vorbis, so 8 tracks reach the master. Before, the Ogg file with a
    // large setup packet and the WAV file with an ID3 chunk ended the
    // program at every start.
    void bigTagsUnderMemoryCap_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tracks");
        QTest::newRow("m4a") << "m4a" << "m4a" << "Texts.m4a" << 9;
        for (const BigTagLayout& layout : NEW_LAYOUTS) {
            if (QByteArray(layout.source) != "aiff")
                QTest::newRow(layout.tag)
                    << layout.kind << layout.source << layout.name
                    << (QByteArray(layout.source) == "ogg" ? 8 : 9);
        }
    }

    void bigTagsUnderMemoryCap()
    {
        QFETCH(QString, format);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(int, tracks);
        // A sanitizer build reserves terabytes of address space at its start:
        // no cap can be put on it. The release program is then measured by
        // running the test with ORVANE_SOURCE_PROGRAM naming it.
        if (programIsSanitized())
            QSKIP("a sanitizer build of the program can have no cap on its address space: run "
                  "with ORVANE_SOURCE_PROGRAM naming a release build");
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib + "/Artist/Album"));
        for (int i = 1; i <= 8; ++i)
            QVERIFY(m_made.shortFile("mp3", lib + QString("/Artist/Album/%1 Track.mp3").arg(i)));
        const QString file = lib + "/Artist/" + name;
        QVERIFY(m_made.bigTags(format, source, file));

        HugeFileRun run(m_net);
        QVERIFY2(run.start(lib), run.source.errorOutput().constData());
        const qint64 capKb = 1200LL * 1024;
        const qint64 sizeKb = OrvaneTest::procStatusKb(run.source.pid(), "VmSize:");
        if (sizeKb > capKb / 2)
            QSKIP(qPrintable(QString("the program holds %1 MB of address space already (a "
                                     "sanitizer build): run with ORVANE_SOURCE_PROGRAM naming a "
                                     "release build").arg(sizeKb / 1024)));
        QVERIFY(runTool("prlimit", {"--pid", QString::number(run.source.pid()),
                                    QString("--as=%1").arg(capKb * 1024)}));

        QStringList titles;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                titles = run.masterTitles();
                return (titles.size() == tracks && run.walked(9))
                    || run.source.process()->state() != QProcess::Running;
            }(),
            240000);
        std::fprintf(stderr, "FIGURE %s under a 1.2 GB cap: %d tracks at the master, program %s\n",
                     QTest::currentDataTag(), int(titles.size()),
                     run.source.process()->state() == QProcess::Running ? "running" : "ended");
        QVERIFY2(run.source.process()->state() == QProcess::Running,
                 run.source.errorOutput().right(3000).constData());
        QCOMPARE(titles.size(), tracks);
        if (format == QLatin1String("wav-info"))
            QVERIFY(titles.contains("Texts"));
        else if (tracks == 9)
            QVERIFY(titles.contains(QString(1024, 'I')));
        else
            QCOMPARE(run.report.value("filtered").toArray(),
                     QJsonArray({QJsonArray {"Vorbis", 44100, 0, false, file}}));
    }

    // A stop while the walk is in a file where it used to spend minutes:
    // the MPEG reader's backward search for the last frame of a file without
    // a Xing header, through a terabyte of zeros, and the reading of a tag
    // with a title of 50 MB, or of an APE tag of four texts of 60 MB.
    void stopInsideLongRead_data()
    {
        QTest::addColumn<bool>("terabyte");
        // The kind of make_big_tags.py, and the short file it is made from,
        // or "ape" and none for a title of 50 MB in an ID3v2 tag.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("source");
        // How long the walk is seen in the files before the stop.
        QTest::addColumn<int>("afterMs");
        QTest::newRow("frame search through 1 TB") << true << QString() << QString() << 0;
        QTest::newRow("50 MB title") << false << QString() << QString() << 0;
        QTest::newRow("APE tag of four 60 MB texts") << false << "ape" << "mp3" << 0;
        // Before, 4.4-20.4 s, and once the walker left running.
        for (const BigTagLayout& layout : NEW_LAYOUTS)
            QTest::newRow(layout.tag) << false << layout.kind << layout.source << 5000;
    }

    void stopInsideLongRead()
    {
        QFETCH(bool, terabyte);
        QFETCH(QString, format);
        QFETCH(QString, source);
        QFETCH(int, afterMs);
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        const QString wav = dir.filePath("long.wav");
        QVERIFY(runTool("sox", {"-n", "-r", "22050", "-b", "16", "-c", "1", wav, "synth", "60",
                                "sine", "440"}));
        // No Xing header: its length is found from its last frame.
        const QString mp3 = dir.filePath("long.mp3");
        QVERIFY(runTool("lame", {"--quiet", "-t", "-b", "32", wav, mp3}));
        const QByteArray audio = fileBytes(mp3);
        QStringList files;
        if (terabyte) {
            // Enough of them that the walk is seen in one.
            for (int i = 0; i < 16; ++i) {
                files << lib + QString("/Long %1.mp3").arg(i);
                QFile file(files.last());
                QVERIFY(writeFile(files.last(), {audio.left(8192)}));
                QVERIFY(file.resize(1024LL * 1024 * 1024 * 1024));
            }
        } else {
            const QString suffix = source.isEmpty() || source == QLatin1String("mp3")
                ? QString("mp3")
                : source;
            const QString first = lib + "/Title 0." + suffix;
            if (format == QLatin1String("ape")) {
                QVERIFY(makeBigTags("ape", mp3, first));
            } else if (!format.isEmpty()) {
                QVERIFY(m_made.bigTags(format, source, first));
            } else {
                QVERIFY(writeFile(first, {hugeTextTag({"TIT2"}, 50 * 1024 * 1024), audio}));
            }
            files << first;
            // Other names of the same file, each read as a track: enough
            // of them that the walk, a fraction of a second in each, is
            // seen in one between two looks however busy the machine, and
            // is still in them after a few seconds.
            const int names = afterMs > 0 ? 2048 : 128;
            for (int i = 1; i < names; ++i) {
                files << lib + QString("/Title %1.%2").arg(i).arg(suffix);
                QVERIFY(::link(QFile::encodeName(first).constData(),
                               QFile::encodeName(files.last()).constData()) == 0);
            }
        }

        HugeFileRun run(m_net);
        QVERIFY2(run.start(lib), run.source.errorOutput().constData());
        // Latched: the macro asks again after its loop, and a walk a moment
        // in each file has moved on by then.
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT(seen || (seen = holdsOpen(run.source.pid(), files)), 60000);
        if (afterMs > 0) {
            // Seen in one of them again once the time has passed, or once
            // half of them are walked (a release build may walk them all
            // within the time).
            QElapsedTimer inFiles;
            inFiles.start();
            bool late = false;
            for (int i = 0; !late && inFiles.elapsed() < afterMs; ++i) {
                late = i % 25 == 24
                    && run.readReport().value("tracks").toInt()
                            + run.report.value("filtered").toArray().size()
                        >= files.size() / 2;
                QTest::qWait(20);
            }
            bool walked = false;
            bool seenAgain = false;
            QTRY_VERIFY_WITH_TIMEOUT(seenAgain || walked
                                         || (seenAgain = holdsOpen(run.source.pid(), files))
                                         || (walked = run.walked(files.size())),
                                     120000);
            // A fast build may spend a millisecond in each file, and be
            // through them all between two looks.
            if (walked)
                QSKIP("the walk went through every file before it was seen in one again");
        }

        // Before, 4.4-20 s in a release build, and the walker left running.
        stopPromptly(run.source, 60000, 2000, QTest::currentDataTag());
    }

    void stopInsideHugeFile()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        // Enough of them that the walk is seen reading one.
        QStringList huge;
        for (int i = 0; i < 8; ++i) {
            huge << lib + QString("/Huge %1.mp3").arg(i);
            QVERIFY(makeHuge(huge.last()));
        }

        HugeFileRun run(m_net);
        QVERIFY2(run.start(lib), run.source.errorOutput().constData());
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT(seen || (seen = holdsOpen(run.source.pid(), huge)), 60000);

        // Before, the stop waited 20 s for the walker and left it running;
        // now a fraction of a second (the margin is for loaded machines).
        stopPromptly(run.source, 30000, 10000, "inside a huge file");
    }
};

ORVANE_TEST_MAIN(TestSourceHugeFile)
#include "tst_sourcehugefile.moc"
