/*
 * Joins the numbers of dragged rows into one text payload; the rearrangement variant supplies each
 * row's own number.
 */
#include "TrackListMime.h"

#include <QSet>

const char* const OV_MIME_TRACKLIST = "application/orvane-tracklist";
const char* const OV_MIME_REARRANGEPLAYLIST = "application/orvane-rearrangeplaylist";

QByteArray trackListPayload(const QModelIndexList& indexes,
                            const std::function<QStringList(const QModelIndex&)>& numbersOfRow)
{
    QStringList numbers;
    QSet<int> seenRows;
    for (const QModelIndex& index : indexes) {
        // A selection lists one index per selected column; rows 4, 4 and 7 give "4,7". Parents are
        // not compared, so this suits flat lists.
        if (!index.isValid() || seenRows.contains(index.row()))
            continue;
        seenRows.insert(index.row());
        numbers += numbersOfRow(index);
    }
    return numbers.join(QLatin1Char(',')).toUtf8();
}

QByteArray rearrangementPayload(const QModelIndexList& indexes)
{
    return trackListPayload(indexes, [](const QModelIndex& index) {
        return QStringList(QString::number(index.row()));
    });
}
