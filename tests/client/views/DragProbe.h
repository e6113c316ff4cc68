#pragma once

#include "ListView.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>


// The list view with its drag start reachable from a test.
class DragProbeView : public ListView
{
public:
    using ListView::ListView;
    void drag() { startDrag(Qt::CopyAction | Qt::MoveAction); }
};

// What a drag looked like while it ran.
struct SeenDrag
{
    bool ran = false;
    QSize imageSize;
    QPoint hotSpot;
    QStringList formats;
};

// What the view's drag object shows.
inline void readDrag(DragProbeView& view, SeenDrag& seen)
{
    if (auto* drag = view.findChild<QDrag*>()) {
        seen.ran = true;
        seen.imageSize = drag->pixmap().size();
        seen.hotSpot = drag->hotSpot();
        seen.formats = drag->mimeData()->formats();
    }
}

// Runs a drag of the view's selection and tells what it looked like. A
// platform that runs the drag in an event loop has it cancelled by Escape
// once it runs; offscreen, the drag ends at once and its object stays with
// the view until deferred deletions run.
inline SeenDrag runDrag(DragProbeView& view)
{
    SeenDrag seen;
    // Gone with this call, so that it never fires after the drag.
    QTimer duringDrag;
    duringDrag.setSingleShot(true);
    QObject::connect(&duringDrag, &QTimer::timeout, &view, [&] {
        readDrag(view, seen);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&view, &escape);
    });
    duringDrag.start(0);
    view.drag();
    if (!seen.ran)
        readDrag(view, seen);
    return seen;
}
