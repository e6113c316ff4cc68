/*
 * Starts a shell through startDetachedProcess() and lets it describe itself in a file, since a
 * detached process can't be waited for or read from as a child. The file's four fields are then
 * held against the returned process id and this process's own id and session. Programs that cannot
 * be executed must give -1.
 */
#include "TestMain.h"

#include "DetachedProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

// A detached start: the process runs in a session of its own, not as this
// one's child, its channels on the null device; a program that cannot run
// is no start.
class TestDetachedProcess : public QObject
{
    Q_OBJECT

private slots:
    void runsDetached()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("started");
        // Fields 4 and 6 of the stat file are the parent and the session. The text is written
        // under another name and then moved, so a file called "started" is complete as soon as it
        // exists.
        const qint64 pid = startDetachedProcess(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("echo $$ $(cut -d' ' -f4,6 /proc/$$/stat) $(readlink /proc/$$/fd/1) > '%1.new'; "
                            "mv '%1.new' '%1'")
                 .arg(out)});
        QVERIFY(pid > 1);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(0).toLongLong(), pid);
        QVERIFY(fields.at(1).toLongLong() != qint64(getpid()));
        QVERIFY(fields.at(2).toLongLong() != qint64(getsid(0)));
        QCOMPARE(fields.at(3), QByteArray("/dev/null"));
    }

    void programThatCannotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/OrvaneSource");
        QTest::newRow("not executable") << QStringLiteral("/etc/hostname");
    }

    void programThatCannotRun()
    {
        QFETCH(QString, program);
        QCOMPARE(startDetachedProcess(program, {}), qint64(-1));
    }
};

ORVANE_TEST_MAIN(TestDetachedProcess)
#include "tst_detachedprocess.moc"
