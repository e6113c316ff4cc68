#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QTableView>

// The table view of the library's lists. Stands in for the full list view
// (artwork overlay, header roles, drags) until it is built: it keeps what it
// is told about column 0 and reports right clicks.
class ListView : public QTableView
{
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    int publicVerticalOffset() const;
    // Whether column 0 is an image column, whether the playlist artwork
    // overlay shows, and the overlay's two label lines.
    void setColumn0IsImage(bool image, bool overlay, const QString& label1, const QString& label2);
    bool column0IsImage() const { return m_column0IsImage; }
    bool overlayShown() const { return m_overlayShown; }
    QStringList overlayLabels() const { return m_overlayLabels; }

signals:
    // Screen position and index of a right click.
    void contextMenuClick(QPoint pos, QModelIndex index);
    void dragging(bool dragging);
    void coverPlay(QModelIndex index, Qt::MouseButton button, QPoint pos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_column0IsImage = false;
    bool m_overlayShown = false;
    QStringList m_overlayLabels;
};
