#pragma once

#include <QWidget>

class DCController;

// The we7 page. Stands in for the full page until it is built: it keeps
// the last search it was asked to run.
class We7Widget : public QWidget
{
    Q_OBJECT
public:
    explicit We7Widget(DCController* controller, QWidget* parent = nullptr);

    QString lastSearch() const { return m_lastSearch; }

public slots:
    void onSearchStarted(QString text);

private:
    QString m_lastSearch;
};
