#pragma once

#include <QPushButton>

// The label button of a side-bar entry. The style sheet draws it from its
// properties: open (0 closed, 1 open, 2 nothing to open: no disclosure
// arrow), selected and depth. Writing a property only stores it; the owner
// re-applies the style sheet. The 20 pixels at the left are the disclosure
// arrow: a click there opens or closes the entry, a click elsewhere is a
// click on the entry.
class SideBarLabel : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int open READ isOpen WRITE setOpen)
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
    Q_PROPERTY(int depth READ depth WRITE setDepth)
public:
    explicit SideBarLabel(const QString& text, QWidget* parent = nullptr);

    int isOpen() const;
    void setOpen(int open);
    bool isSelected() const;
    void setSelected(bool selected);
    int depth() const;
    void setDepth(int depth);
    bool clickOpens() const;
    // When on, a click anywhere on the label opens or closes the entry.
    void setClickOpens(bool on);

signals:
    void openCloseToggled();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_open = 2;
    bool m_selected = false;
    int m_depth = 0;
    bool m_clickOpens = false;
};
