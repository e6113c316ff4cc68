#pragma once

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

// The mark of the row the current room plays now: the cell filled in the
// mark's colour with a line along its top. Nothing for a row whose model does
// not report it as playing (the now-playing role false or absent). The list
// delegates call it before they draw the cell's text.
void paintNowPlaying(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
