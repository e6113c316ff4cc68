#include "SourceOnTestNetwork.h"

#include "SourceProcess.h"
#include "TestNetwork.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// One object per row, keyed by column name. Output that is not a JSON array, including none at
// all, gives an empty array, so a failed query looks like one without rows.
QJsonArray sqliteRows(const QString& file, const QString& sql)
{
    return QJsonDocument::fromJson(OrvaneTest::runSqlite3({"-json", file, sql}).out).array();
}

}

QJsonObject masterLibraryModel(OrvaneTest::StandIn& master, const QString& uuid)
{
    // The event count is taken before the command is sent, so the wait can't be satisfied by an
    // earlier dump.
    const int from = master.events().size();
    master.command("dump");
    return master.waitFor("dump", {}, 20000, from).value("model").toObject().value(uuid).toObject();
}

QString startWithMusicFolder(SourceProcess& source, OrvaneTest::StandIn& master,
                             const QString& address, const QString& folder)
{
    if (!master.isReady() || !source.start())
        return QString();
    // The connection must be seen first, because the source refuses libraries until it follows a
    // master.
    if (master
            .waitFor("rpc-connected",
                     [&address](const QJsonObject& e) { return e.value("peer") == address; },
                     30000)
            .isEmpty())
        return QString();
    const QJsonArray call {"addSource", QJsonArray {QJsonObject {
        {"type", "musicfolder"}, {"name", "Music"}, {"path", folder}}}};
    return addLibrary(source, QJsonDocument(call).toJson(QJsonDocument::Compact));
}

QString masterDiffers(OrvaneTest::StandIn& master, const QString& uuid, const QString& dbFile)
{
    const QJsonObject model = masterLibraryModel(master, uuid);
    if (model.isEmpty())
        return "no model";
    if (model.value("resyncing").toBool())
        return "resyncing";
    const QJsonArray stamp = sqliteRows(dbFile, "SELECT value FROM properties WHERE key='stamp'");
    // Going through QVariant accepts a stamp stored as text or as a number. With no stamp row,
    // at(0) is undefined and the result is 0, the same value a model without a stamp gives.
    const int localStamp = stamp.at(0).toObject().value("value").toVariant().toInt();
    if (model.value("stamp").toInt() != localStamp)
        return QString("stamps %1 and %2").arg(model.value("stamp").toInt()).arg(localStamp);
    const QJsonObject tracks = model.value("tracks").toObject();
    const QJsonArray rows = sqliteRows(dbFile, "SELECT id, title, performer, album, albumArtist, "
                                               "genre, position, duration FROM tracks");
    int differ = 0;
    QString first;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const int id = row.value("id").toInt();
        // A track the master lacks yields an empty object, so its first non-null column already
        // differs and it is reported as missing.
        const QJsonObject sent = tracks.value(QString::number(id)).toObject();
        for (const QString& column : row.keys()) {
            if (column == "id" || sent.value(column) == row.value(column))
                continue;
            ++differ;
            if (first.isEmpty())
                first = sent.isEmpty() ? QString("track %1 missing").arg(id)
                                       : QString("track %1: %2 is %3, not %4")
                                             .arg(id)
                                             .arg(column, sent.value(column).toVariant().toString(),
                                                  row.value(column).toVariant().toString());
            // Stops at the first differing column, so differ counts tracks, not fields: one track
            // with a wrong title and a wrong genre adds 1.
            break;
        }
    }
    // The loop walks only the library's rows, so extra tracks on the master show up in the sizes
    // alone: 3 rows against 4 tracks fails even with differ at 0.
    if (rows.size() == tracks.size() && differ == 0)
        return QString();
    return QString("%1 tracks on the master, %2 in the library, %3 differ%4")
        .arg(tracks.size())
        .arg(rows.size())
        .arg(differ)
        .arg(first.isEmpty() ? QString() : " (" + first + ")");
}

bool waitForMasterCopy(OrvaneTest::StandIn& master, const QString& uuid, const QString& dbFile,
                       QString& why, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Compares at least once, and checks the clock only after a mismatch. A comparison in progress
    // is not cut short, so the call can last longer than timeoutMs.
    while (!(why = masterDiffers(master, uuid, dbFile)).isEmpty()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QTest::qWait(1000);
    }
    return true;
}
