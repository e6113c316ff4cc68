/*
 * Checks FileModCache against real files whose modification times are set by hand. An entry ties a
 * path to an id and a time, and a path can instead be marked as skipped, tied to the identity of
 * the file found there. The tests restore or update entries, change the file, and then ask
 * isPathCached() or isPathSkipped() whether the entry still holds. A spy on entryChanged shows
 * which calls report a change.
 */
#include "TestMain.h"

#include "FileModCache.h"

#include <QSignalSpy>

#include <cstdio>

class TestFileModCache : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void restoredSecondsMatchFileTime();
    void changedFileStillGivesId();
    void updateReportsEntry();
    void unknownAndMissingPaths();
    void skipped();
    void skippedUntilTheFileChanges_data();
    void skippedUntilTheFileChanges();

private:
    QString makeFile(const QString& name, const QDateTime& modified);
    // Replaced by init() before each test function and each data row, so no file is left over from
    // the one before.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestFileModCache::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Makes a file of 4 bytes with the given modification time. A failure gives only a warning and the
// path is returned all the same, so the caller's own checks have to catch it.
QString TestFileModCache::makeFile(const QString& name, const QDateTime& modified)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // Flushed first: writing the data later would stamp the file again.
    if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4 || !file.flush()
        || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        qWarning() << "could not make" << path;
    return path;
}

void TestFileModCache::restoredSecondsMatchFileTime()
{
    // The 700 ms are there to be lost: the file's time is 1300000000.7 s, the saved one 1300000000
    // s, and the two must count as equal.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1300000000700LL);
    const QString path = makeFile("song.mp3", modified);
    QCOMPARE(QFileInfo(path).lastModified().toMSecsSinceEpoch(), modified.toMSecsSinceEpoch());
    // A file time with milliseconds against an entry saved in whole seconds,
    // as after a restart.
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(1300000000LL, Qt::UTC);
    FileModCache cache;
    QSignalSpy changes(&cache, &FileModCache::entryChanged);
    cache.restorePath(path, 17, saved);
    // Restoring is no change and must not be reported.
    QCOMPARE(changes.count(), 0);
    int id = -5;
    QVERIFY(cache.isPathCached(path, id));
    QCOMPARE(id, 17);
}

void TestFileModCache::changedFileStillGivesId()
{
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1300000000LL);
    const QString path = makeFile("song.flac", modified);
    FileModCache cache;
    // One second older than the file, so the entry is out of date. The call returns false but
    // still hands out the stored id, 3.
    cache.restorePath(path, 3, modified.addSecs(-1));
    int id = 0;
    QVERIFY(!cache.isPathCached(path, id));
    QCOMPARE(id, 3);

    // A saved entry without a time never matches.
    cache.restorePath(path, 4, QDateTime());
    QVERIFY(!cache.isPathCached(path, id));
    QCOMPARE(id, 4);
}

void TestFileModCache::updateReportsEntry()
{
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1300000000250LL);
    const QString path = makeFile("a.ogg", modified);
    FileModCache cache;
    QSignalSpy changes(&cache, &FileModCache::entryChanged);
    cache.updatePath(path, 9);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), path);
    QCOMPARE(changes.at(0).at(1).toInt(), 9);
    // The time reported is the file's own in whole seconds: the 250 ms are gone.
    QCOMPARE(changes.at(0).at(2).toDateTime().toSecsSinceEpoch(), 1300000000LL);
    int id = 0;
    QVERIFY(cache.isPathCached(path, id));
    QCOMPARE(id, 9);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Qt sets file times through an open file only, hence the open() before it. The entry for id 9
    // now lies 60 seconds behind the file.
    QVERIFY(file.setFileTime(modified.addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(!cache.isPathCached(path, id));
    cache.updatePath(path, 10);
    QVERIFY(cache.isPathCached(path, id));
    QCOMPARE(id, 10);
}

void TestFileModCache::unknownAndMissingPaths()
{
    FileModCache cache;
    const QString path = makeFile("new.mp3", QDateTime::currentDateTime());
    // A value no entry has, to show that id is left untouched when the path is unknown.
    int id = 42;
    QVERIFY(!cache.isPathCached(path, id));
    QCOMPARE(id, 42);

    const QString missing = m_dir->filePath("gone.mp3");
    // Here an entry exists but its file does not. Unlike with a changed file, the stored id 1 is
    // not handed out.
    cache.restorePath(missing, 1, QDateTime::currentDateTime());
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable("passed non-existant file to isPathCached: \"" + missing + "\""));
    QVERIFY(!cache.isPathCached(missing, id));
    QCOMPARE(id, 42);
}

void TestFileModCache::skipped()
{
    FileModCache cache;
    QSignalSpy changes(&cache, &FileModCache::entryChanged);
    const QString bad = makeFile("bad.mp3", QDateTime::fromSecsSinceEpoch(1300000000LL));
    const QString good = makeFile("good.mp3", QDateTime::fromSecsSinceEpoch(1300000000LL));
    cache.setPathSkipped(bad);
    // Marking the same unchanged file again reports nothing, so the count stays at one.
    cache.setPathSkipped(bad);
    QCOMPARE(changes.count(), 1);
    // A skipped path is reported with id -1, a null time and the identity of the file as the
    // fourth argument.
    QCOMPARE(changes.at(0).at(1).toInt(), -1);
    QVERIFY(changes.at(0).at(2).toDateTime().isNull());
    QCOMPARE(changes.at(0).at(3).toByteArray(), FileModCache::fileIdentity(bad));
    QVERIFY(cache.isPathSkipped(bad));
    QVERIFY(!cache.isPathSkipped(good));
    cache.dropAllSkipped();
    QVERIFY(!cache.isPathSkipped(bad));
    // Dropping the marks is not reported. They are really gone, though: the next setPathSkipped()
    // counts as new and is reported.
    QCOMPARE(changes.count(), 1);
    cache.setPathSkipped(bad);
    QCOMPARE(changes.count(), 2);

    // Imported after all: its entry replaces the mark.
    cache.updatePath(bad, 5);
    QVERIFY(!cache.isPathSkipped(bad));
    // The third report comes from updatePath(). Its empty identity shows that the entry is no
    // longer a skip mark.
    QCOMPARE(changes.at(2).at(3).toByteArray(), QByteArray());
}

// A path is left alone only while the file it was skipped for stays there:
// whatever changes at it is read again, and skipped again for what it is now.
void TestFileModCache::skippedUntilTheFileChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("written in place") << "append";
    QTest::newRow("touched") << "touch";
    QTest::newRow("another file renamed over it") << "rename";
    QTest::newRow("removed and made again, same size and time") << "recreate";
    QTest::newRow("removed") << "remove";
    QTest::newRow("mark saved without an identity") << "old mark";
}

// Marks a file as skipped, changes it in the way the row names, and expects the mark to have
// lapsed. A file that is still there can then be marked anew.
void TestFileModCache::skippedUntilTheFileChanges()
{
    QFETCH(QString, change);
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1300000000LL);
    const QString path = makeFile("download.mp3", time);
    FileModCache cache;
    cache.setPathSkipped(path);
    QVERIFY(cache.isPathSkipped(path));
    if (change == "append") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append) && file.write("more") == 4);
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The old time is put back, so the modification time can't give the change away; the size
        // has gone from 4 to 8 bytes.
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    } else if (change == "touch") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time.addSecs(1), QFileDevice::FileModificationTime));
    } else if (change == "rename") {
        const QString other = makeFile("other.mp3", time);
        // The system's rename() replaces an existing file, which QFile::rename() refuses to do.
        // The new file has the same size and time as the old one.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData())
                == 0);
    } else if (change == "recreate") {
        // Kept open, the old file's inode can't be handed to the new one.
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(QFile::remove(path));
        makeFile("download.mp3", time);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    } else {
        cache.restoreSkipped(path, QByteArray());
    }
    QVERIFY(!cache.isPathSkipped(path));
    if (change == "remove")
        return;
    // Created only now, so that it counts the second mark alone.
    QSignalSpy changes(&cache, &FileModCache::entryChanged);
    cache.setPathSkipped(path);
    QCOMPARE(changes.count(), 1);
    QVERIFY(cache.isPathSkipped(path));
}

ORVANE_TEST_MAIN(TestFileModCache)
#include "tst_filemodcache.moc"
