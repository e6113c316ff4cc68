// Screens of the table layout of scene items: a bordered zebra table.

#include "ScreenCatalogue.h"

#include "CardoTableItemLayout.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPen>

namespace {

// Builds a small table of text items in a graphics scene. tableText makes the cells, zebraTable
// appends them row by row, sets the borders, has the table rendered and only then adds it to the
// scene, which takes ownership; the scene in turn belongs to the view. The width of 420 is the
// table's 380 plus 20 on either side.
const QSize TABLE_SCREEN_SIZE(420, 170);

QGraphicsSimpleTextItem* tableText(const QString& text, bool bold)
{
    auto* item = new QGraphicsSimpleTextItem(text);
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(bold);
    item->setFont(font);
    item->setBrush(QColor(0x23, 0x1f, 0x20));
    return item;
}

QWidget* zebraTable()
{
    auto* view = new QGraphicsView;
    view->setWindowTitle(QStringLiteral("Table layout"));
    view->setFrameShape(QFrame::NoFrame);
    // A view centres a scene smaller than itself by default; this keeps the table at the top left.
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setBackgroundBrush(Qt::white);
    auto* scene = new QGraphicsScene(view);
    view->setScene(scene);

    auto* table = new CardoTableItemLayout(3, 0, QSizeF(380, 0), 24);
    table->setPos(20, 20);
    table->setAutoStretchHeights(false);
    table->setLeftPadding(6);
    table->setPen(QPen(QColor(0xb4, 0xb4, 0xb4)));
    table->setBrush(QBrush(QColor(0xf4, 0xf4, 0xf4)), QBrush(QColor(0xff, 0xff, 0xff)),
                    QBrush(QColor(0xd9, 0xe6, 0xee)), QBrush(Qt::NoBrush));
    const QList<QStringList> rows{{"Room", "Player", "Volume"},
                                  {"Kitchen", "Player One", "40"},
                                  {"Living Room", "Player Two", "65"},
                                  {"Study", "Player Three", "20"},
                                  {"Bedroom", "Player Four", "35"}};
    // append is given no row or column, so the order of the calls decides where a text goes, and
    // each list needs as many texts as the table has columns, three. Only row 0, the headings, is
    // bold.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            table->append(tableText(rows.at(r).at(c), r == 0),
                          Qt::AlignLeft | Qt::AlignVCenter);
    }
    table->setBorderFlags(TableBorders::Vertical | TableBorders::Horizontal
                          | TableBorders::Outline);
    // Comes after the cells, brushes and border flags, so that all of them are set when the table
    // is rendered.
    table->render();
    scene->addItem(table);
    return view;
}

const ScreenCatalogue::Registration zebra(
    QStringLiteral("widgets-table-zebra"), TABLE_SCREEN_SIZE, zebraTable);

}
