#pragma once

#include <QTableView>

class LogFilterProxyModel;

// The tracer's table; its context menu turns the row under the mouse into a
// new filter on the proxy it edits (which it does not own).
class LogView : public QTableView
{
    Q_OBJECT
public:
    explicit LogView(QWidget* parent);

    void setProxyModel(LogFilterProxyModel* proxy);
    // Cells on one line each, and widths (at the view's font) for the time
    // and host columns that hold a full time stamp and an address with a
    // host name; the user may still resize them.
    void sizeColumns();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void onFilterOnHost();
    void onFilterOnApp();
    void onFilterOnMessage();
    void onFilterOnInputMessage();

private:
    // The "filter" text of the action that sent the signal.
    QString senderFilter() const;
    // The width a cell needs to show text whole.
    int cellWidth(const QString& text) const;

    LogFilterProxyModel* m_proxy = nullptr;
};
