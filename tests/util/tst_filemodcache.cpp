#include "TestMain.h"

#include "FileModCache.h"

#include <QSignalSpy>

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

private:
    QString makeFile(const QString& name, const QDateTime& modified);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestFileModCache::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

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
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1300000000700LL);
    const QString path = makeFile("song.mp3", modified);
    QCOMPARE(QFileInfo(path).lastModified().toMSecsSinceEpoch(), modified.toMSecsSinceEpoch());
    // A file time with milliseconds against an entry saved in whole seconds,
    // as after a restart.
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(1300000000LL, Qt::UTC);
    FileModCache cache;
    QSignalSpy changes(&cache, &FileModCache::entryChanged);
    cache.restorePath(path, 17, saved);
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
    QCOMPARE(changes.at(0).at(2).toDateTime().toSecsSinceEpoch(), 1300000000LL);
    int id = 0;
    QVERIFY(cache.isPathCached(path, id));
    QCOMPARE(id, 9);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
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
    int id = 42;
    QVERIFY(!cache.isPathCached(path, id));
    QCOMPARE(id, 42);

    const QString missing = m_dir->filePath("gone.mp3");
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
    cache.setPathSkipped("/music/bad.mp3");
    cache.setPathSkipped("/music/bad.mp3");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(1).toInt(), -1);
    QVERIFY(changes.at(0).at(2).toDateTime().isNull());
    QVERIFY(cache.isPathSkipped("/music/bad.mp3"));
    QVERIFY(!cache.isPathSkipped("/music/good.mp3"));
    cache.dropAllSkipped();
    QVERIFY(!cache.isPathSkipped("/music/bad.mp3"));
    QCOMPARE(changes.count(), 1);
    cache.setPathSkipped("/music/bad.mp3");
    QCOMPARE(changes.count(), 2);
}

ORVANE_TEST_MAIN(TestFileModCache)
#include "tst_filemodcache.moc"
