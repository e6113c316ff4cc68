#pragma once

#include <QPushButton>

class StyleSheetUpdater;

// The button of one page of a PageStack, labelled with the page's name. Its
// depth is the page's distance from the top of the stack (0 for the top
// page); the style sheet draws the top crumb and the one below it apart from
// the others, and the crumb re-applies the sheet whenever its depth is
// written.
class BreadCrumb : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY depthChanged)
public:
    BreadCrumb(const QString& text, QWidget* parent = nullptr);
    ~BreadCrumb() override;

    int depth() const;
    // Emits depthChanged() also when the value stays the same.
    void setDepth(int depth);

signals:
    void depthChanged();

private:
    int m_depth = 0;
    StyleSheetUpdater* m_updater;
};
