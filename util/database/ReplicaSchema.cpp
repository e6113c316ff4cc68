/*
 * Compares an open database with a fixed list of tables and columns and reports what is absent.
 * missing() reads the table names once from sqlite_master, then asks for the columns of each
 * required table it found there. Names read from the database are lowercased for the comparison,
 * but a required table name is looked up as written, so a new entry in the list must have its
 * table name in lowercase.
 */
#include "ReplicaSchema.h"

#include "TableInfo.h"

#include <QSet>
#include <QSqlQuery>

const QList<ReplicaSchema::Table>& ReplicaSchema::required()
{
    // clang-format off
    static const QList<Table> tables {
        {"properties", {"key", "value"}},
        {"track", {"id", "title", "duration", "url", "image_id", "source", "sourceMask", "album",
                   "performer", "composer", "conductor", "position"}},
        {"album", {"id", "title", "performer", "composer", "conductor", "cover_id", "compilation",
                   "sourceMask"}},
        {"artist", {"id", "name"}},
        {"source", {"id", "name"}},
        {"user", {"id", "name"}},
        {"user_data", {"user_id", "key", "json"}},
        {"user_track", {"track", "user", "rating", "playCount", "skipCount"}},
        {"user_playlists", {"user", "playlist"}},
        {"playlist", {"id", "name", "type", "source"}},
        {"playlist_track_list", {"playlist_id", "track_id", "position"}},
        {"streamed", {"id", "user", "title", "type", "uuid", "json"}},
    };
    // clang-format on
    return tables;
}

QStringList ReplicaSchema::missing(const QSqlDatabase& db)
{
    QSet<QString> tables;
    {
        QSqlQuery list(db);
        list.setForwardOnly(true);
        // A failed query returns one entry, so an unreadable table list cannot pass for a complete
        // schema.
        if (!list.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
            return {QStringLiteral("sqlite_master")};
        while (list.next())
            tables.insert(list.value(0).toString().toLower());
    }
    QStringList lacking;
    for (const Table& table : required()) {
        const QString name = QLatin1String(table.name);
        // An absent table is reported once by its name, without its columns.
        if (!tables.contains(name)) {
            lacking << name;
            continue;
        }
        QSet<QString> columns;
        QSqlQuery info(db);
        info.setForwardOnly(true);
        if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(TableInfo::quoted(name)))) {
            while (info.next())
                columns.insert(info.value(1).toString().toLower());
        }
        for (const QString& column : table.columns) {
            if (!columns.contains(column.toLower()))
                lacking << name + QLatin1Char('.') + column;
        }
    }
    return lacking;
}
