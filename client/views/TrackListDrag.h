#pragma once

#include <QModelIndexList>
#include <QPixmap>
#include <QStringList>

class QAbstractItemView;
class QDrag;
class QDropEvent;
class QMimeData;

// What the library's track tables share about drags: the rearrangement
// payload they accept, the badge image that counts the dragged tracks, and
// the drag itself.
namespace TrackListDrag {

// Whether the data carries rows of a playlist or the queue being rearranged.
bool carriesRearrangement(const QMimeData* data);

// Accepts a drag entering or moving over the view when it carries a
// rearrangement, else ignores it.
void acceptRearrangement(QDropEvent* event);

// The ids a rearrangement carries, in order.
QStringList rearrangedIds(const QMimeData* data);

// The indexes of the list the model lets be dragged.
QModelIndexList draggable(const QModelIndexList& indexes);

// The drag image: the playlist tile with a badge counting the tracks of the
// indexes' rows (a row without a track count counts one).
QPixmap badgeImage(const QModelIndexList& indexes);

// The drag of the indexes from the view, with their data and badge image;
// null when there is nothing to drag.
QDrag* prepare(QAbstractItemView* view, const QModelIndexList& indexes);

// Runs the drag with the view's default drop action where it allows one.
void exec(QAbstractItemView* view, QDrag* drag, Qt::DropActions supportedActions);

}
