#pragma once

#include <QAbstractButton>
#include <QIcon>

// A button drawn as a pixmap (one per icon state: On while checked or held
// down, else Off), with an optional text over it, plain or rich, centred.
// Its size is that of the last pixmap set.
class PixmapButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PixmapButton(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public slots:
    void setPixmap(const QPixmap& pixmap, QIcon::State state);
    void setPixmap(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_pixmapSize;
};
