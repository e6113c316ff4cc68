/*
 * Paints a playing row's cell over what the delegate has drawn so far, so it has to run after the
 * stripe and before the text.
 */
#include "PaintNowPlaying.h"

#include "ListRowPainting.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QPen>
#include <QStyleOptionViewItem>

namespace {

const QColor BACK_COLOR(QStringLiteral("#D0D9E0"));
const QColor PEN_COLOR(QStringLiteral("#D4D4D4"));

}

void paintNowPlaying(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    if (!model || !model->data(index, ItemRoles::NowPlayingRole).toBool())
        return;
    const QRect r = option.rect;
    painter->fillRect(r, BACK_COLOR);
    // The pen stays set on return; a caller that draws lines afterwards sets its own.
    painter->setPen(ListRowPainting::solidPen(PEN_COLOR, 1));
    ListRowPainting::drawLine(painter, r.left(), r.top(), r.right(), r.top());
}
