// Adds 10,000 tracks inside one batch, each with its artists and genre and
// its album found or added and attached, and the same rows written by
// python3's sqlite3 in one transaction (each track, artist, album and genre
// found by SELECT or else INSERTed), both on fresh files of the same schema.
// The track, artist, album and genre tables of the two files must be equal.
#include "Album.h"
#include "DBase.h"
#include "DatabasePaths.h"
#include "cmake/CheckoutDir.h"
#include "Track.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int TRACKS = 10000;

// The library written by both sides, one JSON object per track.
QJsonArray library()
{
    // Ten consecutive tracks share an album. Track 25, for example, is in album 2 at position 6,
    // from source 3, by Artist 2 with Composer 175, and has no conductor.
    QJsonArray tracks;
    for (int i = 0; i < TRACKS; ++i) {
        const int album = i / 10;
        QJsonObject t;
        t["title"] = QStringLiteral("Track %1 of album %2").arg(i % 10 + 1).arg(album);
        // Spreads the durations over 120000 to 359999; the largest product, 9999 * 7919, still
        // fits an int.
        t["duration"] = 120000 + (i * 7919) % 240000;
        t["url"] = QStringLiteral("file:///music/%1/%2.flac").arg(album).arg(i);
        t["source"] = 1 + album % 3;
        t["sourceId"] = i;
        t["position"] = i % 10 + 1;
        // With 1,000 albums and 600 names, albums 0 and 600 both get Artist 0, so artists recur
        // across albums as well as within one.
        t["performer"] = QStringLiteral("Artist %1").arg(album % 600);
        t["composer"] = i % 4 == 0 ? QString() : QStringLiteral("Composer %1").arg((i * 31) % 300);
        t["conductor"] = album % 10 == 0 ? QStringLiteral("Conductor %1").arg(album % 40) : QString();
        t["genre"] = QStringLiteral("Genre %1").arg(album % 90);
        t["album"] = QStringLiteral("Album %1").arg(album);
        // The day stops at 28, so the date exists in every month: album 59 gives 2019-12-04.
        t["year"] = QDate(1960 + album % 60, 1 + album % 12, 1 + album % 28).toString(Qt::ISODate);
        t["compilation"] = album % 17 == 0;
        tracks.append(t);
    }
    return tracks;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("ours");
    setDatabaseDir(dir.filePath("ours"));
    const QJsonArray tracks = library();
    const QString libraryPath = dir.filePath("library.json");
    {
        // The scope closes the file, which flushes it before python3 reads it by path.
        QFile file(libraryPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QJsonDocument(tracks).toJson(QJsonDocument::Compact));
    }

    // The values are made before the clock starts, as the reference's are.
    QList<Database::Track> records;
    // Runs parallel to records: entry i is the album of track i, so each album appears ten times.
    // Its performer stays unset until the timed loop, since that value comes from the database.
    QList<Database::Album> albums;
    for (const QJsonValue& value : tracks) {
        const QJsonObject t = value.toObject();
        Database::Track track;
        track.title = t["title"].toString();
        track.duration = t["duration"].toInt();
        track.url = t["url"].toString().toUtf8();
        track.source = t["source"].toInt();
        track.sourceId = t["sourceId"].toInt();
        track.position = t["position"].toInt();
        track.performer.setNames(t["performer"].toString());
        track.composer.setNames(t["composer"].toString());
        track.conductor.setNames(t["conductor"].toString());
        track.genre = t["genre"].toString();
        records.append(track);
        Database::Album album;
        album.title = t["album"].toString();
        album.source = track.source;
        album.year = QDate::fromString(t["year"].toString(), Qt::ISODate);
        album.compilation = t["compilation"].toBool();
        albums.append(album);
    }

    DBase* db = new DBase(QStringLiteral("bench"));
    if (!db->init()) {
        fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    // The clock covers the batch from before it begins until endBatch() has returned, so the
    // commit counts as well.
    db->beginBatch("import");
    for (int i = 0; i < records.size(); ++i) {
        const Database::Track& track = records.at(i);
        const int id = db->addTrack(track);
        Database::Album album = albums.at(i);
        album.performer = db->artistForName(track.performer.name, Performer);
        // A negative id means not found: the first track of an album adds it, and the other nine
        // are meant to find it within the still open batch.
        int albumId = db->albumByArtist(album.title, album.performer, album.source);
        if (albumId < 0)
            albumId = db->addAlbum(album);
        db->setTrackAlbum(id, albumId);
    }
    if (!db->endBatch()) {
        fprintf(stderr, "the batch did not commit\n");
        return 1;
    }
    const double ours = timer.nsecsElapsed() / 1e9;
    // The path is kept and the DBase deleted before python3 opens the file to compare it.
    const QString ourFile = dbFilePath();
    delete db;

    QProcess python;
    const QString script = QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/bench/track_writes_reference.py");
    python.start("python3", {script, dir.filePath("reference.db"), libraryPath, ourFile});
    // Ten minutes instead of QProcess's default 30 seconds; a python3 that cannot start also ends
    // here.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        fprintf(stderr, "reference failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    // The seconds follow the first eight characters of the first line; the second line holds the
    // verdict. A missing verdict reads as empty and so counts as a difference.
    const double reference = lines.value(0).mid(8).toDouble();
    if (lines.value(1) != "EQUAL") {
        fprintf(stderr, "the files differ: %s\n", lines.value(1).constData());
        return 1;
    }
    printf("10,000 tracks with artists, genres and albums: ours %.3f s, python3 sqlite3 %.3f s\n", ours, reference);
    // Above 1 means ours was faster: 0.3 s against a reference of 0.6 s prints 2.000.
    printf("RATIO track_writes %.3f\n", reference / ours);
    return 0;
}
