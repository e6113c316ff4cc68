#pragma once

#include <QTabWidget>

// A tab widget whose tab bar ignores the mouse wheel, so scrolling a page
// past its end never flips to another tab; the pages still get the wheel.
class TabWidgetNoWheel : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabWidgetNoWheel(QWidget* parent = nullptr);
    ~TabWidgetNoWheel() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
