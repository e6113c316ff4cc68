// Moves 1,000 entries spread over a 10,000-entry playlist to the middle,
// inside a batch, and the same move by python3's sqlite3 running the same
// statement sequence in one transaction on a copy of the same file. The
// final (track, position) lists must be equal.
#include "DBase.h"
#include "DatabasePaths.h"
#include "cmake/CheckoutDir.h"
#include "Playlist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>

// Gives the stored list as [track, position] pairs in position order, the shape the reference's
// JSON is compared in, so a wrong position shows as well as a wrong order.
static QJsonArray entries(const QString& connection, int playlist)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    q.prepare("SELECT track_id, position FROM playlist_track_list WHERE playlist_id=:id ORDER BY position");
    q.bindValue(":id", playlist);
    q.exec();
    QJsonArray rows;
    while (q.next())
        rows.append(QJsonArray{q.value(0).toInt(), q.value(1).toInt()});
    return rows;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    const QString connection = QStringLiteral("bench");
    DBase* db = new DBase(connection);
    if (!db->init()) {
        fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    Database::Playlist list;
    list.name = "bench";
    list.source = 1;
    list.tag = "bench";
    const int playlist = db->addPlaylist(1, list);
    QList<int> tracks;
    // Every track id is different, so any misplaced entry changes the final list.
    for (int i = 0; i < 10000; ++i)
        tracks.append(100000 + i);
    db->setPlaylistTracks(playlist, tracks);

    QList<int> positions;
    QStringList arguments;
    // Positions 3, 13, 23 up to 9993: 1,000 entries.
    for (int p = 3; p < 10000; p += 10) {
        positions.append(p);
        arguments.append(QString::number(p));
    }
    // 5000 is not among the moved positions, which all end in 3; 500 of them lie before it and 500
    // after.
    const int after = 5000;
    const QString copy = dir.filePath("copy.db");
    // Copied before the move, so that both sides start from the same list.
    QFile::copy(dbFilePath(), copy);

    QElapsedTimer timer;
    timer.start();
    db->beginBatch("move");
    db->moveTracksAfterInPlaylist(playlist, positions, after);
    // Ending the batch is part of the timed span, so work put off until then is counted.
    db->endBatch();
    const double ours = timer.nsecsElapsed() / 1e9;
    // Read after the time is taken, and while db still exists.
    const QJsonArray ourEntries = entries(connection, playlist);
    delete db;

    QProcess python;
    const QString script = QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/bench/playlist_move_reference.py");
    python.start("python3", QStringList{script, copy, QString::number(playlist), QString::number(after)} + arguments);
    // Waits up to ten minutes; a python3 that cannot be started also ends here.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        fprintf(stderr, "reference failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    // The first output line holds the seconds after eight leading characters, the second the final
    // list as JSON.
    const double reference = lines.value(0).mid(8).toDouble();
    const QJsonArray referenceEntries = QJsonDocument::fromJson(lines.value(1)).array();
    // The size check keeps two equally empty lists from passing as a match.
    if (referenceEntries != ourEntries || ourEntries.size() != 10000) {
        fprintf(stderr, "final lists differ (%d and %d entries)\n", int(ourEntries.size()),
                int(referenceEntries.size()));
        return 1;
    }
    printf("move of 1,000 of 10,000 entries: ours %.3f s, python3 sqlite3 %.3f s\n", ours, reference);
    // Above 1 means ours was faster: 0.2 s against our 0.1 s gives 2.000.
    printf("RATIO playlist_move %.3f\n", reference / ours);
    return 0;
}
