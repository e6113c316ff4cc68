#pragma once

#include <QObject>

// Watches a music library row's name edit: focusing the edit selects the row,
// and a right-click on it travels on to the row so that the row's own menu
// appears instead of the edit's. A child of the edit it watches.
class FocusObserver : public QObject
{
    Q_OBJECT
public:
    explicit FocusObserver(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void focus();
};
