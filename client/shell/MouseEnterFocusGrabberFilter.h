#pragma once

#include <QObject>

// Gives a library view the keyboard focus when the pointer enters it, so
// that its keys work at once; never while the search field holds the focus,
// and not when no widget has it (another application is in front).
class MouseEnterFocusGrabberFilter : public QObject
{
    Q_OBJECT
public:
    explicit MouseEnterFocusGrabberFilter(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
