#pragma once

#include <QList>
#include <QWidget>

class AutoScrollArea;
class QMenu;
class QVBoxLayout;
class SideBar;
class SideBarLabel;

// One row of the side bar and, under it, its children. The row is a
// SideBarLabel whose properties (open, selected, depth, "has-add") the entry
// keeps in step for the style sheet. An entry with children is a heading
// that opens and closes; a click on a leaf row selects it. The entry reports
// clicks, double clicks and the opening of its context menu by signals.
class SideBarEntry : public QWidget
{
    Q_OBJECT
public:
    SideBarEntry(SideBar* bar, AutoScrollArea* area, const QString& text);
    ~SideBarEntry() override;

    QString text() const;
    void setText(const QString& text);
    void setSelectable(bool selectable);
    bool isSelectable() const;
    bool isSelected() const;
    void setDepth(int depth);
    int depth() const;
    // 2 while the entry has no children, else 0 closed or 1 open.
    int isOpen() const;
    void setIsOpen(int state);
    // Shows the small add icon at the row's right end.
    void setHasAdd();
    // Marks the entry, and when unselecting all its descendants; does not
    // refresh the style.
    void setIsSelected(bool selected);
    // Appends the child to the children and shows it at the index (an index
    // out of range appends).
    void addChild(SideBarEntry* child, int index = -1);
    // Moves a child in front of the row that stands at the index.
    void setChildIndex(SideBarEntry* child, int index);
    // Takes the child out; the caller deletes it.
    void removeChild(SideBarEntry* child);
    // The children in order of addition (not display order).
    QList<SideBarEntry*> childEntries() const;

    SideBar* sideBar() const;
    AutoScrollArea* scrollArea() const;
    SideBarLabel* label() const;

public slots:
    void toggleChildrenVisibility();
    void onClicked();

signals:
    void doubleClicked();
    void clicked();
    void clicked(SideBarEntry* entry);
    void willShowContextMenu(QMenu* menu);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QList<SideBarEntry*> m_children;
    SideBarLabel* m_label;
    // Made with the first child; holds the children in display order.
    QWidget* m_childContainer = nullptr;
    QVBoxLayout* m_childLayout = nullptr;
    int m_open = 2;
    bool m_selected = false;
    int m_depth = 0;
    bool m_selectable = true;
    SideBar* m_bar;
    AutoScrollArea* m_area;
};
