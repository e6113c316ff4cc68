#pragma once

#include <QBrush>
#include <QGraphicsRectItem>
#include <QObject>
#include <QSize>

// One clickable strip behind a row of a table layout: it shows its pressed
// brush while pressed with the pointer on it and reports its id when the
// press ends on it.
class ClickableRow : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    ClickableRow(int id, QSize size, const QBrush& normal, const QBrush& pressed,
                 QGraphicsItem* parent = nullptr);

    int getId() const { return id; }

signals:
    void released(int id);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QBrush normalBrush;
    QBrush pressedBrush;
    int id;
};
