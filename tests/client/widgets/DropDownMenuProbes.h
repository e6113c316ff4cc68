#pragma once

#include "CardoButton.h"
#include "CardoSpacerItemLayout.h"
#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"

#include <QGraphicsScene>
#include <QPixmap>
#include <QRegion>
#include <QtTest>

// What the navigation bar tests look at: skins shown, the region a view
// should be masked to, and a view to show a menu in.
namespace DropDownMenuProbes {

// Whether the button paints this skin's middle piece now.
inline bool shows(CardoButton* button, const char* middle)
{
    return button->currentPixmaps()[1].toImage() == QPixmap(QString::fromLatin1(middle)).toImage();
}

inline QList<CardoButton*> buttons(CardoSpacerItemLayout* layout)
{
    return DropDownMenuScene::buttonsOf(layout);
}

// The region of the items shown: from the view's corner to the right and
// bottom edges of everything visible, with two pixels below.
inline QRegion shownRegion(QGraphicsScene* scene)
{
    int right = 0;
    int bottom = 0;
    for (QGraphicsItem* item : scene->items()) {
        if (!item->isVisible())
            continue;
        right = qMax(right, int(item->sceneBoundingRect().right()));
        bottom = qMax(bottom, int(item->sceneBoundingRect().bottom() + 2.0));
    }
    return QRegion(0, 0, right + 1, bottom + 1);
}

// A frameless view with the scene at its top-left corner, as the main
// window floats it.
inline DropDownMenuView* menuView(const QSize& size)
{
    auto* view = new DropDownMenuView;
    view->setFrameShape(QFrame::NoFrame);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->resize(size);
    return view;
}

// Shows the scene in the view, masked.
inline bool showMenu(DropDownMenuView* view, DropDownMenuScene* scene)
{
    view->setScene(scene);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return false;
    scene->setBounds();
    return true;
}

}
