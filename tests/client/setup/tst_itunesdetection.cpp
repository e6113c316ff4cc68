/*
 * Checks how an iTunes library file is found in a folder and how its persistent id is read,
 * including what is logged when that fails. The tests put a file, a FIFO, a folder or nothing at
 * the library's path, then call itmlPersistentId() or detectITunesLibrary() on it. Real files come
 * from a Python script through writeLibrary(), whose kind argument selects the content. A
 * LogCapture made after this set-up collects the warnings of the call under test.
 */
#include "TestMain.h"

#include "ITunesLibrary.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>


// Library files written by Python's plistlib (an independent writer of the
// format) and cut, doubled or replaced by things that are not files.
class TestITunesDetection : public QObject
{
    Q_OBJECT
private:
    void writeLibrary(const QString& kind, const QString& path)
    {
        const OrvaneTest::ProcessResult result
            = OrvaneTest::runPython("fixtures/make_itunes_library.py", {kind, path});
        // A failed check marks the test as failed but returns from this helper only, so the caller
        // runs on.
        QVERIFY2(result.exitCode == 0, result.err.constData());
    }

private slots:
    void persistentId_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("warning");
        QTest::newRow("string id") << "string" << "4F6C3A21B09D77E1" << QString();
        // The number does not fit in 32 bits and must come back as its plain decimal digits.
        QTest::newRow("integer id") << "integer" << "1234567890123" << QString();
        QTest::newRow("no key") << "nokey" << QString() << QString();
        QTest::newRow("key twice: the last wins") << "twice" << "LAST" << QString();
        QTest::newRow("cut before the key") << "cutBefore" << QString()
                                            << "iTunes library XML parsing failed";
        // The key has been read by the time the file breaks off, yet no id is expected: one counts
        // only if the whole file parses.
        QTest::newRow("cut after the key") << "cutAfter" << QString()
                                           << "iTunes library XML parsing failed";
        QTest::newRow("missing") << "missing" << QString()
                                 << "iTunes library XML not found / not readable:\n\t\"%1\"";
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test; it has to be turned down like a missing file.
        QTest::newRow("fifo") << "fifo" << QString()
                              << "iTunes library XML not found / not readable:\n\t\"%1\"";
        QTest::newRow("folder") << "folder" << QString()
                                << "iTunes library XML not found / not readable:\n\t\"%1\"";
    }
    void persistentId()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString path = dir.filePath("iTunes Library.xml");
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("iTunes Library.xml"));
        else if (kind != "missing")
            writeLibrary(kind, path);

        // Made only now, so that messages from creating the file do not count.
        LogCapture log;
        QCOMPARE(itmlPersistentId(path), id);
        if (warning.isEmpty())
            QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join('\n')));
        else
            QCOMPARE(log.warnings(), QStringList {QString(warning).replace("%1", path)});
    }

    // The default library file is found under the home folder; without one,
    // an empty path gives the warning and no id.
    void defaultLibrary()
    {
        const QString folder = QDir::homePath() + "/Music/iTunes";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/iTunes Library.xml";
        writeLibrary("string", path);
        QCOMPARE(itmlPersistentId(QString()), QString("4F6C3A21B09D77E1"));

        // Only the file goes, the folder stays: the second call finds no library in a folder that
        // exists. Its warning then quotes an empty path.
        QVERIFY(QFile::remove(path));
        LogCapture log;
        QCOMPARE(itmlPersistentId(QString()), QString());
        QCOMPARE(log.warnings(),
            QStringList {"iTunes library XML not found / not readable:\n\t\"\""});
    }

    // What the folder holds under each name: a file, a FIFO, a folder or
    // nothing; the path expected (relative to the folder).
    void detect_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("musicLibrary");
        QTest::addColumn<QString>("found");
        // An empty string in the first two columns means that nothing is created under that name.
        QTest::newRow("both: iTunes Library.xml wins") << "file" << "file" << "iTunes Library.xml";
        QTest::newRow("older name alone") << "" << "file" << "iTunes Music Library.xml";
        QTest::newRow("neither") << "" << "" << QString();
        // An entry of the preferred name that is not a regular file does not end the search; the
        // older name still gets its turn.
        QTest::newRow("fifo skipped") << "fifo" << "file" << "iTunes Music Library.xml";
        QTest::newRow("fifo alone") << "fifo" << "" << QString();
        QTest::newRow("folders only") << "folder" << "folder" << QString();
    }
    void detect()
    {
        QFETCH(QString, library);
        QFETCH(QString, musicLibrary);
        QFETCH(QString, found);
        QTemporaryDir dir;
        // Pairs each file name with what the row wants there, so one loop can set up both.
        const QList<QPair<QString, QString>> entries {{"iTunes Library.xml", library},
            {"iTunes Music Library.xml", musicLibrary}};
        for (const auto& entry : entries) {
            const QString path = dir.filePath(entry.first);
            if (entry.second == "file")
                writeLibrary("string", path);
            else if (entry.second == "fifo")
                QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else if (entry.second == "folder")
                QVERIFY(QDir(dir.path()).mkdir(entry.first));
        }
        // A relative folder name still gives an absolute path.
        const QString relative = QDir::current().relativeFilePath(dir.path());
        // The empty case is handled apart because filePath() of an empty name would give the
        // folder's own path, not an empty one.
        QCOMPARE(detectITunesLibrary(relative), found.isEmpty() ? QString() : dir.filePath(found));
    }
};

ORVANE_TEST_MAIN(TestITunesDetection)
#include "tst_itunesdetection.moc"
