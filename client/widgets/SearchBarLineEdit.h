#pragma once

#include <QLineEdit>

// The main window's search field. While idle it holds the text "Search" (as
// its text, not a placeholder) and showsHint is true; the main window clears
// both when the user starts typing.
class SearchBarLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchBarLineEdit(QWidget* parent = nullptr);

    // Back to the idle text, the cursor at its start.
    void reset();

    bool showsHint = true;

signals:
    void searchHasFocus(bool hasFocus);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
