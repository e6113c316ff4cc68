// Every read operation on tracks, albums, artists and genres, and each
// search kind (a page and a count, for a common and a rare term), on the
// generated 100,000-track library, beside the same SQL with the same
// parameters in the sqlite3 CLI (.parameter set, .timer on, output
// discarded) in the same run. Each operation runs N times in a row on both
// sides (the CLI gets the N statements on one line, which its timer measures
// as one); best of five rounds.
//
//   bench_db_queries [LIBRARY]
#include "BenchDbFile.h"
#include "DBase.h"
#include "DatabasePaths.h"
#include "TitleId.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

// One read operation as both sides run it: the SQL and parameters go to sqlite3, and ours makes
// the matching DBase call. oursMs and cliMs hold the best total for repeat calls, not the time of
// one call. They start at the largest double so that the first measured round always replaces
// them.
struct Operation
{
    QString name;
    QString sql;
    QList<QPair<QString, QString>> parameters; // name, SQL literal
    std::function<int()> ours;                 // returns something, so nothing is optimised away
    int repeat = 1;
    double oursMs = std::numeric_limits<double>::max();
    double cliMs = std::numeric_limits<double>::max();
};

// Quotes text as an SQL string literal, doubling each single quote inside it: it's becomes
// 'it''s'. The replacement works on a copy because QString::replace changes the string it is
// called on.
QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Picks the sample ids for the benchmark. It reads through the connection named "bench", so main
// must have opened the library first. A query that fails or gives no row ends the program, since
// later operations would have no valid id to use.
int firstInt(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench")));
    if (!q.exec(sql) || !q.next())
        qFatal("cannot read %s", qPrintable(sql));
    return q.value(0).toInt();
}

// Returns the total time in milliseconds of op.repeat calls in a row, so a caller that wants the
// time per call has to divide. It reads op.repeat afresh each time, which lets main first measure
// with one call and then with the sized count.
double timeOurs(Operation& op)
{
    QElapsedTimer timer;
    timer.start();
    int sink = 0;
    for (int i = 0; i < op.repeat; ++i)
        sink += op.ours();
    const double ms = timer.nsecsElapsed() / 1e6;
    // Testing the sum makes the results count for something, so the compiler cannot drop the calls
    // being timed.
    if (sink == -12345)
        std::printf(" ");
    return ms;
}

// One CLI run over every operation; the run times in operation order.
QList<double> timeCli(const QString& path, const QList<Operation>& ops)
{
    // Result rows go to /dev/null, so that the timer's lines are what the code picks out of
    // standard output below.
    QString script = QStringLiteral(".output /dev/null\n.parameter init\n");
    for (const Operation& op : ops) {
        // Values set for the operation before would otherwise stay bound, and names such as :id
        // and :mask recur with other values.
        script += QStringLiteral(".parameter clear\n");
        for (const auto& p : op.parameters)
            script += QStringLiteral(".parameter set %1 %2\n").arg(p.first, p.second);
        QString line;
        // All repeats must stay on one line. With repeat 3 the line is "S;S;S;" and gives a single
        // run time, to be compared with the total from timeOurs.
        for (int i = 0; i < op.repeat; ++i)
            line += op.sql + QLatin1Char(';');
        // The timer is on just around the measured line, so each operation leaves one "Run Time"
        // line.
        script += QStringLiteral(".timer on\n") + line + QStringLiteral("\n.timer off\n");
    }
    // Starting the process and opening the file do not count against the CLI, because the figures
    // come from its own timer and not from a clock here.
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    cli.write(script.toUtf8());
    // End of input is what makes sqlite3 exit. With the channel left open it would wait for more
    // commands, and the wait below, which has no time limit, would not return.
    cli.closeWriteChannel();
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
        qFatal("sqlite3 failed: %s", cli.readAllStandardError().constData());
    QList<double> times;
    // MultilineOption lets ^ match at the start of each line and not just at the start of the
    // whole output.
    const QRegularExpression runTime(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                     QRegularExpression::MultilineOption);
    auto it = runTime.globalMatch(QString::fromUtf8(cli.readAllStandardOutput()));
    // The timer prints seconds, so 0.152 becomes 152 ms, the unit timeOurs uses.
    while (it.hasNext())
        times.append(it.next().captured(1).toDouble() * 1000.0);
    // Times are matched to operations by position alone. One line too few or too many would shift
    // the later figures onto the wrong operations, so a mismatch ends the program.
    if (times.size() != ops.size())
        qFatal("sqlite3 gave %d run times for %d statements", int(times.size()), int(ops.size()));
    return times;
}

}

// Opens the library, picks sample ids from it, builds the operation list, sizes the repeats and
// then times both sides in turn. Opening comes first because firstInt and the DBase calls need the
// open connection.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchDbFile file(argc, argv, "tests/fixtures/make_library.py");
    const QString& path = file.path;
    DBase db(QStringLiteral("bench"));
    if (!db.init())
        qFatal("cannot open the library");

    // -1 has all bits set, so sourceMask&:mask is nonzero for every row whose sourceMask is
    // nonzero, and no source is filtered out.
    const qint64 all = -1;
    const QString mask = QString::number(all);
    // The sample track has an image, an album and a performer. The library needs at least 5001
    // such tracks, or the query gives no row and firstInt stops the program.
    const int track = firstInt("SELECT id FROM track WHERE image_id <> '' AND album IS NOT NULL "
                               "AND performer IS NOT NULL LIMIT 1 OFFSET 5000");
    // Album, performer and genre are the ones with the most tracks, so the per-album, per-artist
    // and per-genre reads face their largest sets. The IN test skips tracks whose album id has no
    // row in the album table.
    const int album = firstInt("SELECT album FROM track WHERE album IN (SELECT id FROM album) GROUP BY album ORDER BY count(*) DESC LIMIT 1");
    const int performer = firstInt("SELECT performer FROM track WHERE performer IS NOT NULL GROUP BY performer ORDER BY count(*) DESC LIMIT 1");
    const int genre = firstInt("SELECT genre FROM track WHERE genre IN (SELECT id FROM genre) GROUP BY genre ORDER BY count(*) DESC LIMIT 1");
    // A user with a user_track row for the sample track, so that the LEFT JOINs in the track info
    // queries find a rating and play counts to read.
    const int user = firstInt("SELECT user FROM user_track WHERE track=" + QString::number(track) + " LIMIT 1 ");
    // A deep page: SQLite has to step over 1000 matching rows before it returns 50. The genre list
    // and the per-genre and per-artist track lists use offsets 100, 10 and 0 instead.
    const int offset = 1000;
    const int limit = 50;
    const QString id = QString::number(track);
    // Parameter names must equal the placeholders in the SQL. getTrackAlbumPosition writes :tid,
    // so it cannot share this list.
    const QList<QPair<QString, QString>> byTrack = {{":id", id}};
    const QList<QPair<QString, QString>> byAlbum = {{":id", QString::number(album)}};
    const QList<QPair<QString, QString>> page = {{":mask", mask}, {":lim", QString::number(limit)},
                                                 {":off", QString::number(offset)}};
    const QString role = QStringLiteral("performer");

    // Both halves of an entry must ask for the same thing, or its ratio compares different work.
    // Some entries spell the limit as "50" while their lambda passes limit, so a change to limit
    // has to be made in both places. The lambdas hold main's locals by reference and may run only
    // while main does.
    QList<Operation> ops = {
        {"getGenre", "SELECT name FROM genre WHERE id=:id", {{":id", QString::number(genre)}},
         [&] { return db.getGenre(genre).size(); }},
        {"getTitleForTrack", "SELECT title FROM track WHERE id=:id", byTrack,
         [&] { return db.getTitleForTrack(track).size(); }},
        {"getTrackAlbumPosition", "SELECT position FROM track WHERE id=:tid", {{":tid", id}},
         [&] { return db.getTrackAlbumPosition(track); }},
        {"getImageIdForAlbum", "SELECT cover_id FROM album WHERE id=:id", byAlbum,
         [&] { return db.getImageIdForAlbum(album).size(); }},
        {"getUrlForTrack", "SELECT url FROM track WHERE id=:id", byTrack, [&] { return db.getUrlForTrack(track).size(); }},
        {"getDurationForTrack", "SELECT duration FROM track WHERE id=:id", byTrack,
         [&] { return db.getDurationForTrack(track); }},
        {"getTitleForAlbum", "SELECT title FROM album WHERE id=:id", byAlbum,
         [&] { return db.getTitleForAlbum(album).size(); }},
        {"getAlbumForTrack", "SELECT album FROM TRACK where id=:id", byTrack, [&] { return db.getAlbumForTrack(track); }},
        {"getArtist", "SELECT name FROM artist WHERE id=:id", {{":id", QString::number(performer)}},
         [&] { return db.getArtist(performer).size(); }},
        {"getArtistForTrack", "SELECT performer FROM track WHERE id=:id", byTrack,
         [&] { return db.getArtistForTrack(track); }},
        {"getImageIdForTrack", "SELECT image_id, album FROM track WHERE id=:id", byTrack,
         [&] { return db.getImageIdForTrack(track).size(); }},
        {"numTracks", "SELECT COUNT(*) FROM track WHERE sourceMask&:mask", {{":mask", mask}},
         [&] { return db.numTracks(all); }},
        {"numAlbums", "SELECT COUNT(*) FROM album WHERE sourceMask&:mask", {{":mask", mask}},
         [&] { return db.numAlbums(all); }},
        {"numTracksForAlbum", "SELECT COUNT(*) FROM track WHERE album=:id", byAlbum,
         [&] { return db.numTracksForAlbum(album); }},
        {"numTracksForArtist", "SELECT COUNT(*) FROM track WHERE performer=:id AND sourceMask&:mask",
         {{":id", QString::number(performer)}, {":mask", mask}},
         [&] { return db.numTracksForArtist(role, all, performer); }},
        {"numAlbumsForArtist", "SELECT COUNT(*) FROM album WHERE performer=:id AND sourceMask&:mask",
         {{":id", QString::number(performer)}, {":mask", mask}},
         [&] { return db.numAlbumsForArtist(role, all, performer); }},
        {"numArtistsWithRole", "SELECT COUNT( DISTINCT performer ) FROM track WHERE sourceMask&:mask",
         {{":mask", mask}}, [&] { return db.numArtistsWithRole(role, all); }},
        {"getTracks", "SELECT title, id, image_id FROM track WHERE sourceMask&:mask ORDER BY title ASC "
                      "LIMIT :lim OFFSET :off",
         page, [&] { return db.getTracks(all, offset, limit).size(); }},
        {"getAlbums", "SELECT title, id, cover_id FROM album WHERE sourceMask&:mask LIMIT :lim OFFSET :off", page,
         [&] { return db.getAlbums(all, offset, limit).size(); }},
        {"getGenres", "SELECT name, id FROM GENRE WHERE id IN (SELECT DISTINCT genre FROM track WHERE "
                      "sourceMask&:mask) LIMIT :lim OFFSET :off",
         {{":mask", mask}, {":lim", "50"}, {":off", "100"}}, [&] { return db.getGenres(all, 100, limit).size(); }},
        {"getAlbumsForArtist", "SELECT title, id, cover_id FROM album WHERE performer=:artistId AND sourceMask&:mask",
         {{":artistId", QString::number(performer)}, {":mask", mask}},
         [&] { return db.getAlbumsForArtist(role, all, performer).size(); }},
        {"getArtistsWithRole", "SELECT name, id FROM artist WHERE id IN (SELECT DISTINCT performer FROM track "
                               "WHERE sourceMask&:mask) LIMIT :lim OFFSET :off",
         page, [&] { return db.getArtistsWithRole(role, all, offset, limit).size(); }},
        {"getTracksForAlbum", "SELECT id FROM track WHERE album=:a ORDER BY position", {{":a", QString::number(album)}},
         [&] { return db.getTracksForAlbum(album).size(); }},
        {"getTracksForGenre", "SELECT id FROM track WHERE genre=:id AND sourceMask&:mask LIMIT :lim OFFSET :off",
         {{":id", QString::number(genre)}, {":mask", mask}, {":lim", "50"}, {":off", "10"}},
         [&] { return db.getTracksForGenre(all, genre, 10, limit).size(); }},
        {"getTracksForArtist", "SELECT id FROM track WHERE performer=:id AND sourceMask&:mask LIMIT :lim OFFSET :off",
         {{":id", QString::number(performer)}, {":mask", mask}, {":lim", "50"}, {":off", "0"}},
         [&] { return db.getTracksForArtist(role, all, performer, 0, limit).size(); }},
        {"getTrackInfo2",
         "SELECT t.id, t.title, t.url, t.image_id, t.duration, u.rating, t.album, t.performer, u.playCount, "
         "u.skipCount, al.title, pr.name FROM track t LEFT JOIN user_track u ON u.track=t.id AND u.user=:user "
         "LEFT JOIN album al ON t.album = al.id LEFT JOIN artist pr ON t.performer = pr.id WHERE t.id=:id",
         {{":user", QString::number(user)}, {":id", id}},
         [&] { return db.getTrackInfo2(user, track).toMap().size(); }},
        {"getAlbumInfo", "SELECT id, title, cover_id, performer, compilation FROM album WHERE id=:id ", byAlbum,
         [&] { return db.getAlbumInfo(album).toMap().size(); }},
        {"getTrackInfo",
         "SELECT t.id, t.title, t.duration, u.rating, t.album, t.performer, u.playCount, u.skipCount, t.position "
         "FROM track t LEFT JOIN user_track u ON u.track=t.id AND u.user=:user WHERE t.id=:id",
         {{":user", QString::number(user)}, {":id", id}}, [&] { return db.getTrackInfo(user, track).toList().size(); }},
        {"getTracksInfo",
         "SELECT t.id, t.title, t.duration, u.rating, t.album, t.performer, u.playCount, u.skipCount FROM track t "
         "LEFT JOIN user_track u ON u.track=t.id AND u.user=:user WHERE t.streamed=-1 AND t.sourceMask & :mask "
         "LIMIT :lim OFFSET :off",
         {{":user", QString::number(user)}, {":mask", mask}, {":lim", "50"}, {":off", QString::number(offset)}},
         [&] { return db.getTracksInfo(user, all, offset, limit).size(); }},
    };

    // For the term e this builds '%e%'. A pattern that starts with a wildcard cannot be looked up
    // in an index, so each candidate row is compared.
    const QString p = QStringLiteral("('%'||:t||'%')");
    // where, select and table run in parallel, indexed by the search kind passed to db.search: 0
    // tracks, 1 performers, 2 albums, 3 conductors, 4 composers. A new kind needs an entry in each
    // list and a higher loop bound.
    const QStringList where = {
        "title LIKE " + p + " OR performer in (SELECT id FROM artist WHERE name LIKE " + p
            + ") OR album in (SELECT id FROM album WHERE title LIKE " + p + ")",
        "performer=1 AND name LIKE " + p,
        "title LIKE " + p + " OR  performer IN (SELECT id FROM artist WHERE name LIKE " + p + ") ",
        "conductor=1 AND name LIKE " + p,
        "composer=1 AND name LIKE " + p,
    };
    // Artist searches select an empty third column, so every kind returns three columns.
    const QStringList select = {"SELECT title, id, image_id FROM track WHERE ", "SELECT name, id, '' FROM artist WHERE ",
                                "SELECT title, id, cover_id FROM album WHERE ", "SELECT name, id, '' FROM artist WHERE ",
                                "SELECT name, id, '' FROM artist WHERE "};
    const QStringList table = {"track", "artist", "album", "artist", "artist"};
    for (int kind = 0; kind < 5; ++kind) {
        // Two terms and two queries for each of five kinds add 20 operations, named like
        // search_kind2_common_page.
        for (const QString& term : {QStringLiteral("e"), QStringLiteral("zebra")}) {
            const QString name = QStringLiteral("search_kind%1_%2").arg(kind).arg(term == "e" ? "common" : "rare");
            // kind and term are captured by value because these lambdas run after the loop
            // variables are gone.
            ops.append({name + "_page", select.at(kind) + where.at(kind) + " LIMIT :lim OFFSET :off",
                        {{":t", literal(term)}, {":lim", "50"}, {":off", "0"}},
                        [&db, kind, term] { return db.search(term, kind, 0, 50).size(); }});
            ops.append({name + "_count", "SELECT COUNT(*) FROM " + table.at(kind) + " WHERE " + where.at(kind),
                        {{":t", literal(term)}}, [&db, kind, term] { return db.numResultsForSearch(term, kind); }});
        }
    }

    // Enough repetitions for about 300 ms of ours per operation (the CLI's
    // timer counts whole milliseconds), sized on the best of three calls.
    for (Operation& op : ops) {
        // timeOurs returns a total, so one repeat makes it the time of a single call.
        op.repeat = 1;
        double once = std::numeric_limits<double>::max();
        for (int i = 0; i < 3; ++i)
            once = qMin(once, timeOurs(op));
        // A call of 0.5 ms gets 600 repeats and one of 200 ms gets the minimum of 3. Anything
        // under 0.001 ms counts as 0.001, which also avoids a division by zero, and is then capped
        // at 50000.
        op.repeat = int(qBound(3.0, 300.0 / qMax(0.001, once), 50000.0));
    }
    // Each round times every operation on our side and then runs the CLI once over the whole list.
    // The best is kept for each operation and side separately, so the two figures of a ratio may
    // come from different rounds.
    for (int round = 0; round < 5; ++round) {
        for (Operation& op : ops)
            op.oursMs = qMin(op.oursMs, timeOurs(op));
        const QList<double> cli = timeCli(path, ops);
        for (int i = 0; i < ops.size(); ++i)
            ops[i].cliMs = qMin(ops[i].cliMs, cli.at(i));
    }
    std::printf("%-28s %7s %12s %12s\n", "operation", "calls", "ours ms/call", "CLI ms/call");
    for (const Operation& op : qAsConst(ops))
        std::printf("%-28s %7d %12.4f %12.4f\n", qPrintable(op.name), op.repeat, op.oursMs / op.repeat,
                    op.cliMs / op.repeat);
    std::printf("goal: each RATIO at least 0.33 (sqlite3 CLI time / ours)\n");
    // Both totals cover the same number of calls, so they are divided as they are: 100 ms for the
    // CLI against 50 ms for ours prints 2.000, and above 1 ours is faster. The lower bound of 1e-6
    // keeps the divisor from being zero.
    for (const Operation& op : qAsConst(ops))
        std::printf("RATIO db_%s %.3f\n", qPrintable(op.name), op.cliMs / qMax(op.oursMs, 1e-6));
    return 0;
}
