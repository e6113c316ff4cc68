#pragma once

#include <QWidget>

class AutoScrollArea;
class SideBarEntry;

// The vertical list of named rows beside the library area: top-level entries
// that may hold children, so a tree of headings that open and close and leaf
// rows that a click selects. The side bar knows nothing of what its rows
// stand for; its look comes from the style sheet, which selects on the
// properties of each entry's label. After those properties change the side
// bar re-applies its nearest ancestor's style sheet, at most once per burst
// of changes.
class SideBar : public QWidget
{
    Q_OBJECT
public:
    // The scroll area that shows the side bar (may be null) is handed to the
    // entries the side bar creates itself.
    explicit SideBar(AutoScrollArea* area);
    ~SideBar() override;

    // Adds a top-level entry at the bottom, unselected and at depth 0. The
    // position is not used: entries always go to the bottom.
    SideBarEntry* addEntry(SideBarEntry* entry, int position = -1);
    // Adds a section heading, closed.
    SideBarEntry* addMenu(SideBarEntry* entry, int position = -1);
    SideBarEntry* addTopLevelMenu(const QString& text, int position = -1);
    SideBarEntry* addTopLevelLabel(const QString& text, int position = -1);
    SideBarEntry* addChildLabel(SideBarEntry* parent, const QString& text, int index = -1);
    // Takes the entry out of the side bar; the caller deletes it.
    void removeEntry(SideBarEntry* entry);
    // The entry's index in the side bar's layout; -1 when it is not there.
    int indexOfEntry(SideBarEntry* entry) const;
    AutoScrollArea* scrollArea() const;

    // Selects the entry as a click on it would, even when it is not
    // selectable; selected(entry) is emitted twice.
    void select(SideBarEntry* entry);
    // Asks for the style sheet to be re-applied once the current burst of
    // changes is over.
    void forceStyleUpdate();

signals:
    void selected(SideBarEntry* entry);

public slots:
    // Unselects every entry; with refreshStyle the style sheet is re-applied
    // at once.
    void unselectAll(bool refreshStyle);
    void unselectAll();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onRefreshStyle();

private:
    class SideBarPrivate;
    SideBarPrivate* d;
};
