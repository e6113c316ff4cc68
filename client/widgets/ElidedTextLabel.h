#pragma once

#include <QFrame>

// A one-line label that elides its text to the room it is given. Its minimum
// width does not depend on the text, so a layout may shrink it to 20 pixels
// of text.
class ElidedTextLabel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit ElidedTextLabel(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    explicit ElidedTextLabel(const QString& text, QWidget* parent = nullptr,
        Qt::WindowFlags f = Qt::WindowFlags());

    QString text() const;
    Qt::Alignment alignment() const;
    Qt::TextElideMode elideMode() const;

    QSize minimumSizeHint() const override;

public slots:
    void setText(const QString& text);
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);

signals:
    // On any mouse-button release over the label.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class ElidedTextLabelPrivate;
    ElidedTextLabelPrivate* d;
};
