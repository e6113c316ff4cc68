// Writes a library file until it is killed: 1,000 tracks committed in one
// batch, then (after a line on standard input) a batch of large rows that is
// never ended, so the kill leaves a hot journal behind.
#include "Settings.h"
#include "TestLibrary.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Settings::initWithIni(dir + "/writer.ini");
    Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, dir);

    TestSource* source = new TestSource;
    TestSourceDb* db = source->testDb();
    if (!db->init("crash.sourcedb"))
        return 1;
    db->setDbProperty("type", "test");
    if (!db->beginBatchUpdate())
        return 1;
    for (int i = 0; i < 1000; ++i)
        db->addTrack(QString("track %1").arg(i));
    if (!db->endBatchUpdate())
        return 1;
    std::printf("committed %s %d\n", qPrintable(db->getUuid().toString()), db->getStamp());
    std::fflush(stdout);

    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    db->beginBatchUpdate();
    const QString big(4096, QChar('x'));
    // Far more than the page cache holds, so pages reach the file itself.
    for (int i = 0; i < 20000; ++i) {
        db->addTrack(big + QString::number(i));
        if (i == 3000) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
    }
    // Wait to be killed.
    std::fgets(line, sizeof line, stdin);
    return 0;
}
