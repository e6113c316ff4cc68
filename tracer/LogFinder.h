#pragma once

#include <QObject>
#include <QColor>
#include <QString>

class QAbstractItemModel;
class QLineEdit;
class QTableView;

// The search of the tracer's window. Finds the next or the previous row of
// the table (as the filters leave it) whose time, host, application or
// message holds the search field's text, whatever its case; selects it and
// scrolls to it, going round past either end. While the last search found
// nothing, the field is shown in red, until its text changes.
class LogFinder : public QObject
{
    Q_OBJECT
public:
    // Neither the view nor the field is owned.
    LogFinder(QTableView* view, QLineEdit* input, QObject* parent = nullptr);

    // Each searches from the current row on (from the first or last row
    // when there is none) and returns whether a row was found. An empty
    // field finds nothing and shows no sign.
    bool findNext();
    bool findPrevious();
    // Whether the field shows that the last search found nothing.
    bool showsNoMatch() const { return m_noMatch; }

    // The first row after `from` (forward) or before it, going round and
    // ending with `from` itself, that holds text in the display value of
    // any column; -1 when none does. With `from` outside the rows the
    // search starts at the first (forward) or last row.
    static int findRow(const QAbstractItemModel* model, const QString& text, int from,
                       bool forward);

    // The field's colour while nothing matches.
    static QColor noMatchColour();

private:
    bool find(bool forward);
    void showNoMatch(bool noMatch);

    QTableView* m_view;
    QLineEdit* m_input;
    QString m_normalStyleSheet;
    bool m_noMatch = false;
};
