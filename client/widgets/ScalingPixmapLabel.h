#pragma once

#include <QPixmap>
#include <QWidget>

// Shows a pixmap scaled down (or up) to fit the label less a margin on every
// side, keeping its aspect ratio and centred. Its background comes from the
// style sheet; the label itself is translucent.
class ScalingPixmapLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
    Q_PROPERTY(int margin READ margin WRITE setMargin)
    Q_PROPERTY(bool naturalSizeIsMaximum READ naturalSizeIsMaximum WRITE setNaturalSizeIsMaximum)
public:
    explicit ScalingPixmapLabel(QWidget* parent = nullptr);

    QPixmap pixmap() const;
    int margin() const;
    void setMargin(int margin);
    // When set, a pixmap smaller than the room it has is drawn at its own size.
    bool naturalSizeIsMaximum() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setPixmap(const QPixmap& pixmap);
    void setNaturalSizeIsMaximum(bool on);

signals:
    // On any mouse-button release over the label.
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class ScalingPixmapLabelPrivate;
    ScalingPixmapLabelPrivate* d;
};
