#pragma once

#include <QMenu>

// A menu that writes the text of its sections (separators with a text, as
// addSection() makes them) at the left of their line. Under a style sheet Qt
// draws every separator as a bare line.
class SectionMenu : public QMenu
{
    Q_OBJECT
public:
    explicit SectionMenu(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
