#pragma once

#include <QPoint>
#include <QScrollArea>

class QTimer;

// The scroll area that holds the side bar: while a drag hovers near its top
// or bottom edge it scrolls by itself, 10 pixels every quarter second, so
// that entries out of sight can be dropped on. It follows the drag events
// that reach it and the drag positions its entries forward to it (in its
// own coordinates).
class AutoScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit AutoScrollArea(QWidget* parent = nullptr);

    bool inUpperMargin(const QPoint& pos) const;
    bool inLowerMargin(const QPoint& pos) const;
    bool inMargin(const QPoint& pos) const;
    // Whether the area scrolls by itself now.
    bool isScrolling() const;

    // A drag at the position: scrolls while it lies in a margin, stops
    // otherwise.
    void onDrag(const QPoint& pos);
    void onEnter(const QPoint& pos);
    void onLeave();
    void onDrop(const QPoint& pos);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void onTimeout();

private:
    QPoint m_lastDrag;
    QTimer* m_timer;
};
