#include "LogFinder.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

namespace {

// Whether the display text of a column of row holds text.
bool logFinderRowHolds(const QAbstractItemModel* model, int row, const QString& text)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->index(row, column).data().toString().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}

LogFinder::LogFinder(QTableView* view, QLineEdit* input, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_input(input)
    , m_normalStyleSheet(input->styleSheet())
{
    connect(m_input, &QLineEdit::textChanged, this, [this] { showNoMatch(false); });
}

QColor LogFinder::noMatchColour()
{
    return QColor(255, 170, 170);
}

bool LogFinder::findNext()
{
    return find(true);
}

bool LogFinder::findPrevious()
{
    return find(false);
}

int LogFinder::findRow(const QAbstractItemModel* model, const QString& text, int from,
                       bool forward)
{
    const int rows = model ? model->rowCount() : 0;
    if (rows == 0 || text.isEmpty())
        return -1;
    if (from < 0 || from >= rows)
        from = forward ? rows - 1 : 0;
    int row = from;
    for (int tried = 0; tried < rows; ++tried) {
        row = forward ? (row + 1) % rows : (row + rows - 1) % rows;
        if (logFinderRowHolds(model, row, text))
            return row;
    }
    return -1;
}

bool LogFinder::find(bool forward)
{
    const QString text = m_input->text();
    QAbstractItemModel* model = m_view->model();
    if (text.isEmpty() || !model) {
        showNoMatch(false);
        return false;
    }
    const int row = findRow(model, text, m_view->currentIndex().row(), forward);
    showNoMatch(row < 0);
    if (row < 0)
        return false;
    // The whole row is selected, and the view scrolls up or down to it. It
    // stays on the columns it shows (the current cell is the first of
    // them): the message column is wide, and scrolling to the cell that
    // holds the text would leave the others out of view.
    const QModelIndex found = model->index(row, qMax(0, m_view->columnAt(0)));
    m_view->selectionModel()->setCurrentIndex(
        found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(found);
    return true;
}

void LogFinder::showNoMatch(bool noMatch)
{
    if (noMatch == m_noMatch)
        return;
    m_noMatch = noMatch;
    // A style sheet of the field's own, so that the colour shows under any
    // style sheet of the application too; the shorthand also drops any
    // picture the application gives the field, which would hide the colour.
    m_input->setStyleSheet(noMatch ? QStringLiteral("QLineEdit { background: %1; }")
                                         .arg(noMatchColour().name())
                                   : m_normalStyleSheet);
}
