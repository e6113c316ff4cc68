/*
 * Turns a list row or an artist id into the map a player needs to start a Deezer stream. Both
 * builders end in deezerDescription(), which adds the token last, and withoutToken() undoes just
 * that step for logging.
 */
#include "DeezerStream.h"

#include "client/model/ItemRoles.h"

#include <QVariantList>

namespace {

const QString DEEZER_STREAM_DATA = QStringLiteral("streamData");
const QString DEEZER_STREAM_TOKEN = QStringLiteral("token");

QVariantMap deezerDescription(QVariantMap streamData, const QString& token)
{
    // Signed out the token is empty: an empty text, never JSON null.
    streamData.insert(DEEZER_STREAM_TOKEN, token.isNull() ? QStringLiteral("") : token);
    return {{QStringLiteral("type"), QStringLiteral("deezer")}, {DEEZER_STREAM_DATA, streamData}};
}

QString deezerTrackId(const QModelIndex& row)
{
    return QStringLiteral("deezer:") + row.data(ItemRoles::IdRole).toString();
}

}

QVariantMap DeezerStream::forRow(const QModelIndex& row, const QString& token)
{
    const QString kind = row.data(ItemRoles::DeezerKindRole).toString();
    QVariantMap streamData;
    if (kind == QLatin1String("track")) {
        // A list, not a string list: the players read a JSON array.
        QVariantList ids {deezerTrackId(row)};
        const QAbstractItemModel* model = row.model();
        // Playing goes on down the list from the chosen row: with five rows and row 2 chosen, rows
        // 3 and 4 are tested and join if playable. Row 2 itself is already in, untested.
        for (int later = row.row() + 1; model && later < model->rowCount(row.parent()); ++later) {
            const QModelIndex next = model->index(later, 0, row.parent());
            if (next.data(ItemRoles::PlayableRole).toBool())
                ids << deezerTrackId(next);
        }
        streamData.insert(QStringLiteral("ids"), ids);
    } else if (kind == QLatin1String("album") || kind == QLatin1String("artist")
               || kind == QLatin1String("radio") || kind == QLatin1String("playlist")) {
        // The kind doubles as the key, so an album with id 42 gives "album": 42.
        streamData.insert(kind, row.data(ItemRoles::IdRole));
    }
    return deezerDescription(streamData, token);
}

QVariantMap DeezerStream::forArtistRadio(int artistId, const QString& token)
{
    return deezerDescription({{QStringLiteral("artist"), artistId}}, token);
}

QVariantMap DeezerStream::withoutToken(const QVariantMap& description)
{
    QVariantMap logged = description;
    // toMap() returns a copy, so the stripped map has to be put back below.
    QVariantMap streamData = logged.value(DEEZER_STREAM_DATA).toMap();
    streamData.remove(DEEZER_STREAM_TOKEN);
    logged.insert(DEEZER_STREAM_DATA, streamData);
    return logged;
}
