#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QWidget>

class BreadCrumb;
class QHBoxLayout;
class QVBoxLayout;

// Shows the top page of a stack of pages under a row of bread crumbs, one
// per page, the newest on the right. Drilling down pushes a page; a click on
// a crumb goes back to its page and discards the pages above it. Pushed pages
// become children of the stack; popped pages and their crumbs are deleted
// once control returns to the event loop. Pages below the top are taken out
// of the layout and hidden until they are the top again.
class PageStack : public QWidget
{
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // The crumb reads the page's "PageName" property, set by the caller
    // beforehand (empty without one).
    void pushPage(QWidget* page);
    // Pops every page above the crumb's page; nothing for a crumb not on the
    // stack.
    void popTo(BreadCrumb* crumb);
    // Pops every page above the bottom one.
    void popAll();

    int depth() const;
    // The page at position n from the bottom (0); n must exist.
    QWidget* nthItem(unsigned long n) const;
    // The top page; the stack must not be empty.
    QWidget* top() const;

public slots:
    // Pops the top page unless it is the only one.
    void pop();
    // popTo the crumb that was clicked.
    void onBreadCrumbClicked();

signals:
    // After every push and every pop that removed or refocused a page.
    void pageChanged();

private:
    typedef QPair<BreadCrumb*, QWidget*> Item;

    // Lays out and focuses the top page and renumbers the crumbs.
    void bringUpTop();
    // Takes the page out of the layout and hides it under a newer top.
    void cover(QWidget* page);
    void discard(const Item& item);

    QList<Item> m_items;
    // The pages the stack hid under a newer top: an owner's hidden page
    // stays hidden.
    QSet<QWidget*> m_covered;
    QHBoxLayout* m_crumbLayout;
    QVBoxLayout* m_pageLayout;
};
