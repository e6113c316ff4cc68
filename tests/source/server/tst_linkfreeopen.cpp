#include "TestMain.h"

#include "LinkFreeOpen.h"
#include "TrackFileCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opening a track's file with no link anywhere along its path: the kernel's
// openat2() and the walk by components that stands in where openat2() is
// refused give the same answers, case by case.
class TestLinkFreeOpen : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_root; // canonical

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // The open's outcome: the file's first bytes, or the errno's name.
    static QByteArray outcome(int fd)
    {
        if (fd < 0 && errno == ELOOP)
            return "ELOOP";
        if (fd < 0 && errno == ENOENT)
            return "ENOENT";
        if (fd < 0)
            return "errno " + QByteArray::number(errno);
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return got < 0 ? QByteArray("unreadable") : QByteArray(buffer, int(got));
    }

private slots:
    void initTestCase()
    {
        m_root = QDir(m_dir.path()).canonicalPath();
        QVERIFY(QDir(m_root).mkpath("lib/album/disc"));
        QVERIFY(QDir(m_root).mkpath("outside"));
        QVERIFY(writeFile(m_root + "/lib/album/disc/track.mp3", "TRACK"));
        QVERIFY(writeFile(m_root + "/outside/other.mp3", "OTHER"));
        // A link as the file, as a folder halfway, as the library's folder,
        // and one whose target lies inside the library.
        QVERIFY(QFile::link(m_root + "/outside/other.mp3", m_root + "/lib/album/disc/link.mp3"));
        QVERIFY(QFile::link("track.mp3", m_root + "/lib/album/disc/relative.mp3"));
        QVERIFY(QFile::link(m_root + "/lib/album", m_root + "/lib/linked-album"));
        QVERIFY(QFile::link(m_root + "/lib", m_root + "/linked-lib"));
        QVERIFY(::mkfifo(QFile::encodeName(m_root + "/lib/album/disc/fifo.mp3").constData(), 0600)
                == 0);
    }
    void cleanup() { LinkFreeOpen::forceComponentWalk(false); }

    void refusesLinksAnywhere_data()
    {
        QTest::addColumn<bool>("walk");
        QTest::addColumn<QString>("path"); // below the test's folder
        QTest::addColumn<QByteArray>("expected");
        for (const bool walk : {false, true}) {
            const char* how = walk ? "walk, " : "openat2, ";
            const auto row = [&](const char* name, const QString& path, const QByteArray& expected) {
                QTest::newRow(qPrintable(how + QString(name))) << walk << path << expected;
            };
            row("the file", "/lib/album/disc/track.mp3", "TRACK");
            row("doubled slashes", "//lib//album/disc/track.mp3", "TRACK");
            row("link as the file", "/lib/album/disc/link.mp3", "ELOOP");
            row("link inside as the file", "/lib/album/disc/relative.mp3", "ELOOP");
            row("link as a folder", "/lib/linked-album/disc/track.mp3", "ELOOP");
            row("link as the library", "/linked-lib/album/disc/track.mp3", "ELOOP");
            row("missing", "/lib/album/disc/none.mp3", "ENOENT");
            row("missing folder", "/lib/none/track.mp3", "ENOENT");
        }
    }
    void refusesLinksAnywhere()
    {
        QFETCH(bool, walk);
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        LinkFreeOpen::forceComponentWalk(walk);
        // (Where the kernel refuses openat2(), both rows take the walk.)
        QVERIFY(LinkFreeOpen::usesComponentWalk() || !walk);
        const QByteArray full = QFile::encodeName(m_root + path);
        QCOMPARE(outcome(LinkFreeOpen::open(full, O_RDONLY | O_NONBLOCK | O_CLOEXEC)), expected);
        // The walk itself, whichever way open() went.
        QCOMPARE(outcome(LinkFreeOpen::openByComponents(full, O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
                 expected);
    }

    // A system folder reached through /proc/self (a link) is refused both
    // ways; the track file cache opens through the walk when it is forced.
    void walkThroughTheTrackFileCache()
    {
        for (const bool walk : {false, true}) {
            LinkFreeOpen::forceComponentWalk(walk);
            QCOMPARE(outcome(LinkFreeOpen::open("/proc/self/status", O_RDONLY | O_CLOEXEC)),
                     QByteArray("ELOOP"));
            TrackFileIdentity identity;
            const char* refusal = nullptr;
            QVERIFY(TrackFileCache::openRegular(m_root + "/lib/album/disc/track.mp3", true,
                                                &identity, &refusal));
            QCOMPARE(identity.size, 5);
            QVERIFY(!refusal);
            QVERIFY(!TrackFileCache::openRegular(m_root + "/lib/linked-album/disc/track.mp3",
                                                 true, &identity, &refusal));
            QCOMPARE(QByteArray(refusal), QByteArray("a link on its path"));
            QVERIFY(!TrackFileCache::openRegular(m_root + "/lib/album/disc/fifo.mp3", true,
                                                 &identity, &refusal));
            QCOMPARE(QByteArray(refusal), QByteArray("not a regular file"));
        }
    }
};

ORVANE_TEST_MAIN(TestLinkFreeOpen)
#include "tst_linkfreeopen.moc"
