#include "BuildPaths.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>

// The three programs of a build lie in one folder, bin/ under the build
// folder, where the README sends users and where each program finds the
// others.
class TestProgramFolder : public QObject
{
    Q_OBJECT
private slots:
    void oneFolder()
    {
        const QFileInfo client(OrvaneTest::buildPath("ORVANE_CLIENT_PROGRAM"));
        QCOMPARE(client.dir().dirName(), QStringLiteral("bin"));
        for (const char* variable : {"ORVANE_SOURCE_PROGRAM", "ORVANE_TRACER_PROGRAM"}) {
            const QFileInfo program(OrvaneTest::buildPath(variable));
            QCOMPARE(program.absolutePath(), client.absolutePath());
        }
        QCOMPARE(QFileInfo(OrvaneTest::buildPath("ORVANE_TRACER_PROGRAM")).fileName(), QStringLiteral("Tracer"));
    }
};

ORVANE_TEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
