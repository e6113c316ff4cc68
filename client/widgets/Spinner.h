#pragma once

#include <QWidget>

// A busy indicator laid over its parent (required) while something loads. It
// shows itself after a delay (10 ms unless set), then turns its picture in
// steps of 30 degrees until its owner deletes it; there is no stop. Opaque
// (the default), it veils the page with the style sheet's background. Its
// picture is the skin ":/icons/spinner", compiled into the client's resources.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent);

    void setOpaque(bool opaque);
    // Restarts the wait before the spinner shows itself.
    void setShowDelay(int ms);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class SpinnerPrivate;
    SpinnerPrivate* d;
};
