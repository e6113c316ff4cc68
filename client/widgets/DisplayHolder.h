#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <QString>

// The cover-like frame of the playlist collage: a 160 x 160 square that the
// artwork covers, a white band under it with one or two lines of text (the
// first in bold) and a three-pixel shadow along the right and bottom edges.
class DisplayHolder : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    DisplayHolder(const QString& first, const QString& second, QGraphicsItem* parent = nullptr);

    void setText(const QString& first, const QString& second);
    QString firstLine() const { return m_first; }
    QString secondLine() const { return m_second; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString m_first;
    QString m_second;
};
