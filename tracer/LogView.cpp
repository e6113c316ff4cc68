/*
 * Sizes the log table's columns and turns the row under the mouse into new filter entries on the
 * proxy. The menu handler stores a candidate filter text as a property of each action; when an
 * action is triggered, its slot reads that text back through sender() and adds it to the matching
 * list of the proxy. setProxyModel() is needed besides setModel(), since the slots change nothing
 * while the pointer is null.
 */
#include "LogView.h"

#include "LogFilterProxyModel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QInputDialog>
#include <QMenu>
#include <QStyle>

namespace {

const char FILTER_PROPERTY[] = "filter";

// The widest texts the time and host columns are sized for: a time stamp
// in the nodes' layout, and an address with a host name.
const char WIDEST_TIME[] = "2026-12-14T09:12:44.250Z";
const char WIDEST_HOST[] = "255.255.255.255/living-room-player";

void addFilterAction(QMenu& menu, const QString& text, const QString& filter,
    LogView* view, void (LogView::*slot)())
{
    QAction* action = menu.addAction(text);
    action->setProperty(FILTER_PROPERTY, filter);
    QObject::connect(action, &QAction::triggered, view, slot);
}

}

LogView::LogView(QWidget* parent)
    : QTableView(parent)
{
}

void LogView::setProxyModel(LogFilterProxyModel* proxy)
{
    m_proxy = proxy;
}

void LogView::sizeColumns()
{
    setWordWrap(false);
    // Both widths are measured with the font in force now, so the view needs its model and its
    // final font before this call.
    setColumnWidth(0, cellWidth(QLatin1String(WIDEST_TIME)));
    setColumnWidth(1, cellWidth(QLatin1String(WIDEST_HOST)));
}

int LogView::cellWidth(const QString& text) const
{
    // As the delegate sizes a cell of that text, and the grid line.
    QStyleOptionViewItem option = viewOptions();
    // Without HasDisplay the style leaves the text out of its size calculation.
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width()
           + (showGrid() ? 1 : 0);
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const QString host = index.siblingAtColumn(1).data().toString();
    const QString app = index.siblingAtColumn(2).data().toString();
    const QString message = index.siblingAtColumn(3).data().toString();
    // The host entry shows the text of column 1 but filters on the cell's Qt::UserRole data, so
    // the two can differ.
    const QString address = index.data(Qt::UserRole).toString();

    QMenu menu;
    addFilterAction(menu, QStringLiteral("Filter on host: %1").arg(host), address, this,
        &LogView::onFilterOnHost);
    addFilterAction(menu, QStringLiteral("Filter on appname: %1").arg(app), app, this,
        &LogView::onFilterOnApp);
    addFilterAction(menu, QStringLiteral("Filter on message: '%1'").arg(message), message, this,
        &LogView::onFilterOnMessage);
    addFilterAction(menu, QStringLiteral("Filter on message..."), message, this,
        &LogView::onFilterOnInputMessage);
    menu.exec(event->globalPos());
}

QString LogView::senderFilter() const
{
    // sender() is only set while a slot runs from a signal, so calling a filter slot directly
    // would yield an empty text.
    const QObject* action = sender();
    return action ? action->property(FILTER_PROPERTY).toString() : QString();
}

void LogView::onFilterOnHost()
{
    // The setter takes the complete list, so the new text is appended to the current entries.
    if (m_proxy)
        m_proxy->setFilteredHosts(m_proxy->filteredHosts() << senderFilter());
}

void LogView::onFilterOnApp()
{
    if (m_proxy)
        m_proxy->setFilteredProcesses(m_proxy->filteredProcesses() << senderFilter());
}

void LogView::onFilterOnMessage()
{
    if (m_proxy)
        m_proxy->setFilteredMessages(m_proxy->filteredMessages() << senderFilter());
}

void LogView::onFilterOnInputMessage()
{
    bool accepted = false;
    // The row's message is only the starting text; the user can cut it down to the part that
    // should match.
    const QString text = QInputDialog::getText(nullptr, QString(),
        QStringLiteral("Enter the substring to filter messages upon"), QLineEdit::Normal,
        senderFilter(), &accepted);
    if (!accepted)
        return;
    if (text.isEmpty()) {
        qWarning() << "entered empty string for onFilterOnInputMessage";
        return;
    }
    if (m_proxy)
        m_proxy->setFilteredMessages(m_proxy->filteredMessages() << text);
}
